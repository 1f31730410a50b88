/*
 * Describes three tables of change orders, which hold old and new values side by side, and seeds
 * the rights to work on them. Each table adds its own columns to the list from common(), and
 * custOrdersMigration() hands the tables and the seed to step 19.
 */
#include "platform/appserver/schema/CustOrders19.h"

#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace cust_orders19_cpp {

using namespace columns;

// The columns every order has. Audited, AuditDate, AuditUser and YearMonth
// are written by the audit procedures only.
QList<ColumnDef> common() {
    // Audited starts at 0 and YearMonth at 0, while the audit's date and user stay null until
    // written.
    return {datetime("CreateDate"), code("CreateUser", 20), boolean("Audited"), datetime("AuditDate"),
            code("AuditUser", 50),  integer("YearMonth", "0")};
}

TableDef editInfo() {
    // The old and new texts are as wide as the customer file's columns, for example 11 for the
    // mobile number and 6 for the postcode, so a value fits in both directions.
    QList<ColumnDef> c{autoinc("RecNo"),     codeNN("CustID", 18),  text("OldName", 100),  text("NewName", 100),
                       text("OldAddr", 100), text("NewAddr", 100),  text("OldPhone", 50),  text("NewPhone", 50),
                       text("OldMobile", 11), text("NewMobile", 11), text("OldZip", 6),     text("NewZip", 6),
                       code("OldType"),      code("NewType"),       money("EditRate"),     text("EditDesc", 50)};
    c << common() << codeNN("CompCode")
      // The customer's short name before the audit (the audit sets both
      // names), so that an unaudit gives it back.
      << text("OldCustName", 100);
    return table("CM_EditInfo", c, k({"RecNo"}));
}

TableDef billChanges() {
    QList<ColumnDef> c{autoinc("RecNo"),        codeNN("CustID", 18),    text("CustName", 100),
                       text("CustAddr", 100),   text("CustPhone", 50),   code("OldBillKind", 10),
                       code("NewBillKind", 10), text("mcDesc", 200)};
    c << common() << codeNN("CompCode");
    return table("CM_BillChanges", c, k({"RecNo"}));
}

TableDef kindChanges() {
    QList<ColumnDef> c{autoinc("RecNo"), codeNN("MeterNo", 18), code("CustID", 18), text("CustName", 100),
                       text("CustAddr", 100), text("CustPhone", 50)};
    // Kind codes as wide as the meter's columns they are copied into.
    for (const char* side : {"Old", "New"})
        for (const char* kind : {"WR", "PR"})
            for (const char* n : {"", "1", "2"}) {
                // Names are put together as kind, side, "Kind" or "Rate", and suffix: the first
                // pair is WROldKind and WROldRate, the last PRNewKind2 and PRNewRate2. Two sides,
                // two kinds and three suffixes make 12 pairs, or 24 columns. The temporary
                // QByteArray lives until the end of the statement, long enough for code() to copy
                // the name.
                c << code(QByteArray(kind).append(side).append("Kind").append(n).constData());
                c << numeric(QByteArray(kind).append(side).append("Rate").append(n).constData(), 18, 4);
            }
    for (const char* n : {"WROldToll", "WRNewToll", "WROldLF", "WRNewLF", "PROldToll", "PRNewToll", "PROldLF",
                          "PRNewLF"})
        c << boolean(n);
    c << code("OldCycle") << code("NewCycle") << code("OldLevelCode") << code("NewLevelCode")
      << integer("OldPNumber", "0") << integer("NewPNumber", "0") << code("OldSources") << code("NewSources");
    for (const char* n : {"bARToll1", "bARToll2", "bARToll3", "bARToll4", "aARToll1", "aARToll2", "aARToll3",
                          "aARToll4"})
        c << boolean(n);
    c << text("mcDesc", 200) << common() << codeNN("CompCode", 50);
    return table("CM_KindChanges", c, k({"RecNo"}));
}

void seedCustOrders(MigrationContext& ctx) {
    const QList<std::pair<int, const char16_t*>> kinds = {
        {2011, u"基本资料变更"}, {2012, u"用水性质变更"}, {2013, u"票据类型变更"}};
    const char16_t* actions[] = {u"增加", u"修改", u"删除", u"审核", u"反审"};
    for (const auto& [kind, name] : kinds)
        for (int a = 0; a < 5; ++a) {
            // The caption joins action and order name, so 2011 with the first action becomes
            // 2011001 "增加基本资料变更", and 2013 with the fifth becomes 2013005 "反审票据类型变更".
            const QString caption = QString::fromUtf16(actions[a]) + QString::fromUtf16(name);
            // utf16() points into caption, so caption must be a named variable that outlives the
            // call; seedAdminFunction makes its own copy of the text.
            seedAdminFunction(ctx, kind * 1000 + a + 1, reinterpret_cast<const char16_t*>(caption.utf16()), kind);
        }
}

} // namespace cust_orders19_cpp
} // namespace

Migration custOrdersMigration() {
    using namespace cust_orders19_cpp;
    return Migration{19, QStringLiteral("change orders: basic data, bill kind, water-use kinds"),
                     {editInfo(), billChanges(), kindChanges()}, seedCustOrders};
}

} // namespace aq::server
