#pragma once
// The database schema as data: every table and view the server creates, with
// column kinds that each backend's dialect renders into DDL. The same
// description is the catalog the provider layer checks names against and
// takes field metadata from, so it always matches what the migrations built.

#include "platform/common/DataPacket.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace aq::server {

enum class ColKind {
    Code,     ///< a code: compared case-insensitively, written without trailing blanks
    Text,     ///< text of at most `size` characters
    Memo,     ///< unbounded text
    SmallInt,
    Int,
    BigInt,
    Bool,     ///< stored as 0/1 small integers on both backends
    Money,    ///< NUMERIC(19,4)
    Numeric,  ///< NUMERIC(precision, scale), scale <= 4 (5 only for the sanitation price per ton)
    Float,
    Date,
    DateTime,
    Time,
    Blob,
    AutoInc,  ///< integer key the database assigns
};

struct ColumnDef {
    QString name;
    ColKind kind = ColKind::Text;
    int size = 0;
    int precision = 0;
    int scale = 0;
    bool notNull = false;
    QString defaultSql; ///< portable literal: a number or a quoted text

    FieldType fieldType() const;
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    QStringList primaryKey;
    QList<QStringList> uniques;
    bool isView = false;
    QString viewSql; ///< for views: the portable SELECT

    const ColumnDef* column(const QString& name) const; ///< case-insensitive
    /// Field metadata of a column as the client sees it.
    FieldDef field(const ColumnDef& c) const;
};

/// Every table and view of the current schema, looked up case-insensitively.
class Catalog {
public:
    void add(const TableDef& t);
    const TableDef* table(const QString& name) const;
    QList<const TableDef*> tables() const;
    /// The process-wide catalog built from all migrations.
    static const Catalog& current();

private:
    QHash<QString, TableDef> m_tables; // lower-cased name -> table
    QStringList m_order;
};

class Dialect;

/// One versioned schema step: the tables and views it creates and the
/// statements it runs afterwards (seeds, portable functions, data fixes).
struct Migration {
    int version = 0;
    QString description;
    QList<TableDef> tables;
    std::function<void(class MigrationContext&)> after;
};

const QList<Migration>& migrations();
/// The highest schema version this build knows.
int currentSchemaVersion();

/// Built-in function list entries (code, caption, parent code).
struct FunctionSeed {
    int code;
    const char16_t* name;
    int top;
};
const QList<FunctionSeed>& functionSeeds();

inline constexpr auto kHeadCompany = "00";
inline constexpr auto kAdminCode = "admin";
inline constexpr auto kSystemCode = "system";
inline constexpr auto kRootGroup = "1";
inline constexpr auto kAdminGroup = "admin";

} // namespace aq::server
