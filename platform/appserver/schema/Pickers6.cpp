#include "platform/appserver/schema/Pickers6.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace pickers6_cpp {

using namespace columns;

// The customer table the estimates describe: the pickers must answer at
// once over this many customers.
constexpr qint64 kPlannedCustomers = 100000;

TableDef meterFiles() {
    TableDef v = table("V_MeterFiles",
                       {code("MeterNo", 18),       code("CustID", 18),       text("SuppliersName", 50),
                        text("CaliberName", 50),   text("StateName", 50),    text("MeterName", 50),
                        text("FixAddr", 100),      datetime("FixDate"),      text("ProductNo", 50),
                        code("CaliberCode"),       code("Supplier"),         code("CurrState"),
                        text("FullName", 100),     text("Address", 100),     text("Phone", 50),
                        money("Advance"),          code("CompanyCode"),      boolean("Enabled"),
                        boolean("ReMove"),         boolean("IsBig"),         boolean("DelFlag"),
                        code("AreaCode", 10),      code("AreaBook", 21)},
                       k({"MeterNo"}));
    v.isView = true;
    // A book is "area-book" in the customers' AreaBook; its area comes from
    // the book list, so a customer of a book that is gone has no area.
    v.viewSql = QStringLiteral(
        "SELECT M.MeterNo, M.CustID, S.SuppliersName, K.CaliberName, T.StateName, M.MeterName, M.FixAddr, "
        "M.FixDate, M.ProductNo, M.CaliberCode, M.Supplier, M.CurrState, F.FullName, F.Address, F.Phone, "
        "F.Advance, F.CompCode AS CompanyCode, F.Enabled, M.ReMove, M.IsBig, F.DelFlag, B.AreaCode, F.AreaBook "
        "FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID "
        "LEFT JOIN CM_Suppliers S ON S.SupplierCode = M.Supplier "
        "LEFT JOIN CM_Caliber K ON K.CaliberCode = M.CaliberCode "
        "LEFT JOIN RE_States T ON T.StateCode = M.CurrState "
        "LEFT JOIN V_AreaBooks B ON B.AreaBook = F.AreaBook");
    return v;
}

void createIndexes(MigrationContext& ctx) {
    // DDL cannot be prepared on PostgreSQL: it runs as plain text.
    for (const PickerIndex& i : pickerIndexes()) {
        const QString name = QString::fromLatin1(i.name);
        const QString table = QString::fromLatin1(i.table);
        const QString column = QString::fromLatin1(i.column);
        runSql(ctx.db(), i.pattern ? ctx.dialect().patternIndexSql(name, table, column)
                                   : QStringLiteral("CREATE INDEX ") + name + QStringLiteral(" ON ") + table +
                                         u'(' + column + u')');
    }
    QSqlDatabase db = ctx.db();
    Dialect::PlannerEstimate files;
    files.table = QStringLiteral("CM_Files");
    files.rows = kPlannedCustomers;
    files.rowsPerKey = {{QStringLiteral("IX_CM_Files_CustIDPat"), 1},   {QStringLiteral("IX_CM_Files_FullNamePat"), 2},
                        {QStringLiteral("IX_CM_Files_AddressPat"), 2},  {QStringLiteral("IX_CM_Files_PhonePat"), 1},
                        {QStringLiteral("IX_CM_Files_AreaBookPat"), 200}, {QStringLiteral("IX_CM_Files_AreaBook"), 200}};
    ctx.dialect().ensurePlannerEstimates(db, files);
    Dialect::PlannerEstimate meters;
    meters.table = QStringLiteral("CM_Meters");
    meters.rows = kPlannedCustomers;
    meters.rowsPerKey = {{QStringLiteral("IX_CM_Meters_CustID"), 1}, {QStringLiteral("IX_CM_Meters_MeterNoPat"), 1}};
    ctx.dialect().ensurePlannerEstimates(db, meters);
}

} // namespace pickers6_cpp
} // namespace

const QList<PickerIndex>& pickerIndexes() {
    static const QList<PickerIndex> list = {
        // The customer of a meter, and the meters of a customer.
        {"IX_CM_Meters_CustID", "CM_Meters", "CustID", false},
        // The books of the tree: a book by its code, an area by the books' common beginning.
        {"IX_CM_Files_AreaBook", "CM_Files", "AreaBook", false},
        {"IX_CM_Files_AreaBookPat", "CM_Files", "AreaBook", true},
        // The quick searches: what the operator typed matches the beginning.
        {"IX_CM_Files_CustIDPat", "CM_Files", "CustID", true},
        {"IX_CM_Files_FullNamePat", "CM_Files", "FullName", true},
        {"IX_CM_Files_AddressPat", "CM_Files", "Address", true},
        {"IX_CM_Files_PhonePat", "CM_Files", "Phone", true},
        {"IX_CM_Meters_MeterNoPat", "CM_Meters", "MeterNo", true},
    };
    return list;
}

Migration pickersMigration() {
    using namespace pickers6_cpp;
    return Migration{6, QStringLiteral("the pickers' meter view and the indexes of their searches"), {meterFiles()},
                     createIndexes};
}

} // namespace aq::server
