#pragma once
// Every statement a client may run, declared once: its name, its SQL (in the
// subset both database backends accept), its typed parameters, the right that
// runs it and, for a select whose rows are edited and applied, the tables it
// writes with their keys, writable columns and rights. The client and the
// server compile the same definitions; the client sends a name and bound
// values and the server runs only what is declared here.
//
// Definitions live in one file per area (CoreStatements.cpp, ...), each a
// function that adds its statements with the small builder below:
//
//     select(c, "SY_Company.one", "SELECT * FROM SY_Company WHERE coCompanyCode = :company")
//         .params("company:company");
//     command(c, "CM_Files.setCard", "UPDATE CM_Files SET CardNo = :cust WHERE CustID = :cust")
//         .params("cust").right(2009001);
//     select(c, "CM_Area", "SELECT * FROM CM_Area WHERE CompCode = :company")
//         .params("company:company").right(3001).order("AreaCode")
//         .writes("CM_Area", "AreaCode", "", 3001001, 3001002, 3001003, "CompCode");
//
// Rules: no ORDER BY in the SQL (declare it with order(), so a client's own
// order can replace it); never a column the server owns (password hashes,
// session state); unquoted identifiers only.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace aq::statements {

/// Rights: a function code, or one of these.
inline constexpr int kAnyOperator = 0; ///< any logged-in operator
inline constexpr int kNobody = -1;     ///< no client (the server's own use)

/// The refusal of an apply that would change or delete an audited order
/// (the order areas' write guards share it).
inline constexpr const char* kAuditedLocked = "该单据已经审核,不能修改或删除!";

enum class Kind : quint8 { Select, Command };

enum class ParamType : quint8 {
    Text,
    Int,
    Decimal,
    Date,
    DateTime,
    Bool,
    Float,
    Blob,
    Company, ///< a company code the session may work in (checked by the server)
};

struct Param {
    QString name;
    ParamType type = ParamType::Text;
};

/// A table a select's rows are written back to.
struct TableWrite {
    QString table;
    QStringList keys;    ///< fields that find a row; empty: the table's primary key
    QStringList columns; ///< writable columns; empty: every column the server does not own
    int insertRight = kNobody;
    int updateRight = kNobody;
    int deleteRight = kNobody;
    QString companyColumn; ///< when set, written rows must belong to one of the session's companies
    /// Rows without a company column of their own (meters) belong to the
    /// company of another table's row: `ownerColumn` of the written row is
    /// `ownerKey` of a row of `ownerTable` whose `ownerCompany` must be one
    /// of the session's companies (old and new values alike).
    QString ownerColumn, ownerTable, ownerKey, ownerCompany;
    /// Columns the server itself writes into every inserted row, as portable
    /// SQL literals; they are not writable by a client.
    QList<std::pair<QString, QString>> insertValues;
    /// A delete is refused (a reconcile error with `message`, %1 the count)
    /// while `countSql` counts more than 0; its :placeholders are the deleted
    /// row's old values by column name. Skipped while `table` is not yet in
    /// the schema.
    struct DeleteGuard {
        QString table;
        QString countSql;
        QString message;
    };
    QList<DeleteGuard> deleteGuards;
    /// Columns an update may change only with a further right (field rights).
    QList<std::pair<QString, int>> columnRights;
    /// Text columns that hold one line (names, addresses, accounts): a value
    /// with a line break or another control character is refused.
    QStringList singleLineColumns;
    /// A Boolean column that locks the stored row while true (an audited
    /// order): an update or delete finds only unlocked rows and is refused
    /// with `lockedMessage` otherwise.
    QString lockedColumn;
    QString lockedMessage;

    bool writes(const QString& column) const;
};

/// Columns of a select whose contains-matches a text index of their table
/// answers (a trigram index, schema migration 8): the result column `key`
/// holds the table's key, the `columns` are the table's own columns under
/// the same names.
struct TextIndex {
    QString table;
    QString key;
    QStringList columns;
};

struct Statement {
    QString name;
    Kind kind = Kind::Select;
    QString sql;
    QList<Param> params;
    int right = kAnyOperator;
    /// Further rights any one of which runs it as well (a read that several
    /// windows share needs the right of one of them).
    QList<int> orRights;
    QString order; ///< default order: "A;B DESC"
    /// When set, an operator who may not work in every company reads only
    /// the rows whose column holds one of the session's companies. On a
    /// command it is an SQL expression of the updated row's company: the
    /// server adds "AND <expression> IN (<the session's companies>)".
    QString companyScope;
    /// Why a statement over a table with a company column needs neither a
    /// company parameter nor a scope (see Catalogue::checkCompanyRules).
    QString companyFree;
    QList<TableWrite> writes;
    QList<TextIndex> textIndexes;

    const Param* param(const QString& name) const;
    const TableWrite* write(const QString& table) const;
};

class Catalogue {
public:
    /// The statements of the programs, defined on first use.
    static Catalogue& instance();

    /// nullptr for an unknown name (names compare exactly).
    const Statement* find(const QString& name) const;
    QList<const Statement*> all() const;
    /// Adds a definition; throws std::logic_error for a name used twice or a
    /// malformed definition (an undeclared placeholder, an ORDER BY in the SQL,
    /// a column the server owns).
    void add(Statement statement);

    /// The company rule, decided once for every statement: one that reads or
    /// writes a table with a company column (`companyColumnOf` answers the
    /// column, empty for none or for a table the schema does not hold yet)
    /// must bind a `company` parameter, declare companyScope() or be declared
    /// companyFree("reason"). Throws std::logic_error naming every offender.
    void checkCompanyRules(const std::function<QString(const QString& table)>& companyColumnOf) const;

private:
    std::vector<std::unique_ptr<Statement>> m_statements;
    QHash<QString, const Statement*> m_byName;
};

/// Names of the `:name` placeholders of a statement, in order of first use;
/// quoted texts, comments and `::` casts are skipped.
QStringList placeholderNames(const QString& sql);
/// The SQL with each placeholder replaced by what `replacement` gives for its name.
QString replacePlaceholders(const QString& sql, const std::function<QString(const QString& name)>& replacement);

/// The tables a statement names after FROM, JOIN, UPDATE and INTO.
QStringList tablesNamed(const QString& sql);

/// Columns no client may read or write, whatever the statement.
bool isServerOwned(const QString& table, const QString& column);
/// Tables no client statement may write.
bool isServerOwnedTable(const QString& table);

/// Builder used by the definition files; adds the statement when the
/// expression ends.
class Def {
public:
    Def(Catalogue& catalogue, const char* name, Kind kind, const char* sql);
    ~Def() noexcept(false);
    Def(const Def&) = delete;
    Def& operator=(const Def&) = delete;

    /// "name name:int company:company ..." (a bare name is text).
    Def& params(const char* spec);
    Def& right(int functionCode);
    /// Also runs with this right (see Statement::orRights).
    Def& orRight(int functionCode);
    /// Runs with any one of the rights: those of every window that reads it.
    Def& rights(std::initializer_list<int> functionCodes);
    Def& order(const char* fields);
    /// A result column naming each row's company (a select), or an SQL
    /// expression of the row's company (a command): see Statement::companyScope.
    Def& companyScope(const char* column);
    /// Declares that the statement shows or changes nothing that belongs to
    /// one company, and why (a statement over a table with a company column
    /// otherwise binds the session's company or declares a scope).
    Def& companyFree(const char* reason);
    /// Result columns (';'-separated) of `table` that its text index
    /// searches, the rows found by the result column `key`.
    Def& textIndex(const char* table, const char* key, const char* columns);
    /// A table the rows are written to; keys and columns are ';'-separated
    /// ("" for the defaults).
    Def& writes(const char* table, const char* keys, const char* columns, int insertRight, int updateRight,
                int deleteRight, const char* companyColumn = "");
    // The rules below apply to the last table given by writes().
    /// See TableWrite::ownerColumn.
    Def& ownedThrough(const char* column, const char* ownerTable, const char* ownerKey, const char* ownerCompany);
    /// See TableWrite::insertValues.
    Def& insertValue(const char* column, const char* sqlLiteral);
    /// See TableWrite::deleteGuards.
    Def& deleteGuard(const char* table, const char* countSql, const char* message);
    /// See TableWrite::columnRights.
    Def& columnRight(const char* column, int functionCode);
    /// See TableWrite::singleLineColumns (';'-separated).
    Def& singleLine(const char* columns);
    /// See TableWrite::lockedColumn.
    Def& lockedWhile(const char* column, const char* message);

private:
    Catalogue& m_catalogue;
    Statement m_statement;
};

inline Def select(Catalogue& c, const char* name, const char* sql) { return Def(c, name, Kind::Select, sql); }
inline Def command(Catalogue& c, const char* name, const char* sql) { return Def(c, name, Kind::Command, sql); }

/// The definition files, one per area.
void defineCore(Catalogue& c);
void definePrinting(Catalogue& c);
void defineCustomers(Catalogue& c);
/// The meter files manager (CustBatchStatements.cpp).
void defineCustBatch(Catalogue& c);
void defineAdmin(Catalogue& c);
void defineAdmin2(Catalogue& c);
void defineProjects(Catalogue& c);
void defineCustOrders(Catalogue& c);
/// Closing, transfer, change, removal and re-installation orders (MeterOrderStatements.cpp).
void defineMeterOrders(Catalogue& c);
void defineTariffs(Catalogue& c);
void defineReading(Catalogue& c);
void defineReadingBase(Catalogue& c);
void defineHandheld(Catalogue& c);
/// The adjustment documents and other charges (AdjustStatements.cpp).
void defineAdjustments(Catalogue& c);
/// Advance-payment accounts and other charges at the counter (AdvanceStatements.cpp).
void defineAdvance(Catalogue& c);
/// The bank-service requests and the consignment bills' tabs (BankRequestStatements.cpp).
void defineBankRequests(Catalogue& c);
/// Flow meters and the yearly statistic items (ReadingPeripheryStatements.cpp).
void defineReadingPeriphery(Catalogue& c);
void defineBank(Catalogue& c);
void defineBankRuns(Catalogue& c);
void defineMonthEnd(Catalogue& c);
/// The customer enquiry (CustEnquiryStatements.cpp).
void defineCustEnquiry(Catalogue& c);
/// Master meters (MasterMeterStatements.cpp).
void defineMasterMeters(Catalogue& c);
/// The late-fee run (LateFeeStatements.cpp).
void defineLateFees(Catalogue& c);
/// The counter's customer lookup (CounterStatements.cpp).
void defineCounter(Catalogue& c);
/// The materials, warehouses, stock on hand and stock bills (StockStatements.cpp).
void defineStock(Catalogue& c);
/// The project step records, budgets and settlements (ProjectsIIStatements.cpp).
void defineProjectsII(Catalogue& c);
/// The refund records (FollowUpStatements.cpp).
void defineFollowUps(Catalogue& c);
void defineSanitation(Catalogue& c);
/// The bill office and the void requests (BillMngStatements.cpp).
void defineBillMng(Catalogue& c);

} // namespace aq::statements
