#pragma once
// What travels between a client dataset and the application server: typed
// field metadata, rows, the change log of a dataset (its delta) and the
// per-row reconcile errors of an apply. Both sides and the wire codec share
// these types; nothing here knows about sockets or SQL.

#include "platform/common/Decimal.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace aq {

/// Field types a dataset column can have. The numeric values travel on the
/// wire and are stored in files: append, never renumber.
enum class FieldType : quint8 {
    String = 1,     ///< text with a size in characters (char/varchar)
    WideString = 2, ///< text with a size in characters (nchar/nvarchar)
    SmallInt = 3,
    Integer = 4,
    LargeInt = 5,
    Boolean = 6,
    Float = 7,      ///< binary double: measurements only, never money
    Decimal = 8,    ///< aq::Decimal, four places: money and quantities
    Date = 9,       ///< QDate
    Time = 10,      ///< QTime
    DateTime = 11,  ///< QDateTime, local time
    Blob = 12,      ///< QByteArray
    Memo = 13,      ///< long text
    AutoInc = 14,   ///< integer the database assigns on insert
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;          ///< characters for text fields, else 0
    bool required = false; ///< NOT NULL in the base table
    bool readOnly = false; ///< computed or joined: never written back
    bool inKey = false;    ///< part of the base table's key: finds the row on apply
    friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

/// One value per field, in field order. A null QVariant is SQL NULL.
/// Value types: String/WideString/Memo QString, SmallInt/Integer int,
/// LargeInt/AutoInc qlonglong, Boolean bool, Float double, Decimal
/// aq::Decimal, Date QDate, Time QTime, DateTime QDateTime, Blob QByteArray.
using Row = QList<QVariant>;

struct DataPacket {
    QList<FieldDef> fields;
    QList<Row> rows;
    qint64 cursor = 0; ///< non-zero while more rows wait on the server
    bool more() const { return cursor != 0; }
};

enum class RowState : quint8 { Unchanged = 0, Inserted = 1, Modified = 2, Deleted = 3 };

struct DeltaRow {
    RowState state = RowState::Unchanged;
    Row oldValues;        ///< Modified, Deleted: the values as fetched
    Row newValues;        ///< Inserted, Modified: the values to write
    QList<bool> changed;  ///< Modified: which fields the operator changed
};

/// The change log of one dataset against one base table. Details are the
/// nested datasets of the master (order lines of an order, say); the server
/// applies the master and all its details in one transaction.
struct Delta {
    QString table;
    QList<FieldDef> fields;
    QList<DeltaRow> rows;
    QList<Delta> details;
};

struct ReconcileError {
    QString table;   ///< which delta (master or a detail) the row belongs to
    int row = -1;    ///< index into that delta's rows
    QString message; ///< the database's own text, for TranslateDbMessage
};

struct ApplyResult {
    int applied = 0;
    QList<ReconcileError> errors;
    bool ok() const { return errors.isEmpty(); }
};

/// The answer of a stored procedure: its record set (possibly without
/// fields), its return value and its output parameters.
struct CallResult {
    DataPacket data;
    QVariant returnValue;
    QVariantList outputs;
};

} // namespace aq
