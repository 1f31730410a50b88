/*
 * Describes the tables for customer files, meters, custom reports and carried-over log entries,
 * and seeds the report tree's root and a few rights. coreTables() collects the descriptions, and
 * coreTablesMigration() pairs them with seedCore as step 3. The seed writes into RP_Type, so the
 * tables have to be created before it runs. Customers and meters are linked by CustID, reports and
 * their parameters by report name; these links are plain columns with no foreign key described
 * here.
 */
#include "platform/appserver/schema/Core3.h"

#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace core3_cpp {

using namespace columns;

// Descriptions are 200 characters wide.
constexpr int kDescText = 200;

// RecNo is the primary key, but CustID is what meters and orders refer to, hence its own unique
// constraint. Of the name columns only FullName is mandatory. Advance has no default, so an insert
// that leaves it out stores null rather than 0.
TableDef customerFiles() {
    return table("CM_Files", {autoinc("RecNo"),         codeNN("CustID", 18),      code("AreaBook", 21),
                              integer("BookPage", "0"), text("CardNo", 20),        text("CustName", 100),
                              textNN("FullName", 100),  text("Address", 100),      text("Phone", 50),
                              text("Connecter", 50),    text("tMobile", 11),       text("EMail", 50),
                              text("Zip", 6),           code("PayKind"),           integer("BillKind", "0"),
                              code("DerateKind"),       code("BankCode"),          text("BankName", 100),
                              text("AccName", 100),     text("Accounts", 20),      integer("AccKinds", "0"),
                              money("Advance"),         integer("CurrPages", "0"), integer("CurrLines", "0"),
                              datetime("CreateDate"),   datetime("UpdateTime"),    code("UpdateUser"),
                              boolean("Enabled"),       boolean("DelFlag"),        code("SubArea"),
                              text("CustDesc", 200),    text("VerifyCode", 50),    boolean("IsVAT"),
                              code("CompCode"),         text("ProtocolNo", 50),    code("ChargeBankCode"),
                              code("Toller"),           text("IDNo", 20),          text("IDType", 50)},
                 k({"RecNo"}), {k({"CustID"})});
}

// The meter number itself is the key; there is no running number. CustID is neither unique nor
// mandatory, so one customer can have several meters and a meter can stand without a customer.
TableDef meters() {
    // A sub meter's ParentNo holds its master's customer number, so it is as
    // wide as CustID; "0" means none.
    QList<ColumnDef> c{codeNN("MeterNo", 18),       code("CustID", 18),
                       code("ParentNo", 18, "'0'"), codeNN("CaliberCode"),
                       text("ProductNo", 50),       code("Supplier"),
                       text("MeterName", 50),       datetime("FixDate", true),
                       text("FixAddr", 100),        numeric("Multiple", 18, 4),
                       datetime("ReadDate"),        numeric("ReadQty", 18, 4),
                       numeric("MinusQty", 18, 4),  code("CurrState"),
                       integer("CountKind", "0"),   codeNN("Cycle"),
                       codeNN("WRKinds"),           numeric("WRRate", 18, 2, true)};
    // The main kind and rate above are mandatory, while these three extra kinds and their rates
    // may stay null. The loops put all the kinds first and the rates after them: WRKinds1 to
    // WRKinds3, then WRRate1 to WRRate3. The PR columns below follow the same pattern.
    for (const char* n : {"WRKinds1", "WRKinds2", "WRKinds3"})
        c << code(n);
    for (const char* n : {"WRRate1", "WRRate2", "WRRate3"})
        c << numeric(n, 18, 2);
    c << codeNN("PRKinds") << numeric("PRRate", 18, 2, true);
    for (const char* n : {"PRKinds1", "PRKinds2", "PRKinds3"})
        c << code(n);
    for (const char* n : {"PRRate1", "PRRate2", "PRRate3"})
        c << numeric(n, 18, 2);
    // Each of these flags gets the default 0 from boolean(), so a meter inserted without them has
    // them all off.
    for (const char* n :
         {"WRToll", "WRLFToll", "PRToll", "PRLFToll", "ARToll1", "ARToll2", "ARToll3", "ARToll4"})
        c << boolean(n);
    for (const char* n : {"ARPrice5", "ARPrice6", "ARPrice7", "ARPrice8", "ARPrice9", "ARPrice10"})
        c << money(n);
    // PNumber is mandatory and has no default, so every insert must supply it, whereas MaxTon
    // falls back to 0.
    c << boolean("IsDefault") << boolean("ReMove") << text("ReMoveDesc", kDescText) << datetime("ReMoveDate")
      << boolean("IsLoss") << boolean("IsBig") << code("LevelCode") << code("Sources") << integerNN("PNumber")
      << integer("MaxTon", "0")
      << boolean("WSToll")
      // Prices carry four decimals (the exact money type), except the
      // sanitation price per ton, which carries five.
      << numeric("WSPrice1", 19, 5) << numeric("WSPrice2", 18, 4) << numeric("WSRate", 18, 2);
    // In the sanitation prices, (19, 5) and (18, 4) both leave 14 digits before the decimal point;
    // the extra digit of precision pays for the fifth decimal.
    return table("CM_Meters", c, k({"MeterNo"}));
}

QList<TableDef> coreTables() {
    QList<TableDef> t;
    t << customerFiles() << meters();
    t << table("RP_Type",
               {autoinc("id"), integer("parentid", "0"), text("TypeName", 100), text("TypeDesc", kDescText)},
               k({"id"}));
    // Report names are unique because RP_Params refers to a report by its name and not by RecNo.
    t << table("RP_Reports",
               {autoinc("RecNo"), textNN("rptName", 100), text("rptRunProcName", 500), text("rptFile", 200),
                boolean("rptCustomRpt"), text("rptDesc", 1000), integer("rptFunCode", "0"),
                integer("rptTypeid", "0"), text("rptType", 10), boolean("rptGraph"),
                text("rptXCds", kDescText), text("rptYCds", kDescText)},
               k({"RecNo"}), {k({"rptName"})});
    // One row per parameter, keyed by report name and sequence, so a sequence number can repeat
    // between reports but not within one. Renaming a report means changing rpReportName here too;
    // both name columns are 100 wide.
    t << table("RP_Params",
               {textNN("rpReportName", 100), integerNN("rpParamSeq"), text("rpParamsName", 50),
                text("rpParamTitle", 100), boolean("rpMustAValue"), text("rpDefaultValue", 50)},
               k({"rpReportName", "rpParamSeq"}));
    // Log entries carried forward out of the working log keep their number.
    t << table("SY_LogsHistory",
               {integerNN("slLogID"), integer("slType", "0"), datetime("slDate"), code("slUserCode"),
                integer("slFunCode", "0"), text("slSeteName", 50), text("slWorkIP", 50), text("slDesc", 300)},
               k({"slLogID"}));
    return t;
}

// The root row is inserted without an id and relies on the new, empty table handing out 1, so it
// must stay the first insert into RP_Type. It has no existence check, unlike the rights below:
// running it again would add a second root.
void seedCore(MigrationContext& ctx) {
    // Type 1 stands for all reports; the menus start below it.
    ctx.exec(QStringLiteral("INSERT INTO RP_Type (parentid, TypeName, TypeDesc) VALUES (0, :n, '')"),
             {{QStringLiteral("n"), QStringLiteral("全部报表")}});
    // Rights the server checks for print templates and stock bill deletion.
    const QList<std::tuple<int, const char16_t*, int>> codes = {{1008, u"打印管理", 10},
                                                                {8010003, u"删除入库单", 8010},
                                                                {8011003, u"删除出库单", 8011},
                                                                {8012003, u"删除调拨单", 8012},
                                                                {8013003, u"删除盘点单", 8013}};
    // The parent is listed with each code because it cannot be computed: 8010003 divided by 1000
    // gives its parent 8010, but 1008 sits below 10.
    for (const auto& [c, n, top] : codes)
        seedAdminFunction(ctx, c, n, top);
}

} // namespace core3_cpp
} // namespace

Migration coreTablesMigration() {
    using namespace core3_cpp;
    return Migration{3, QStringLiteral("customer files and meters, report menus, log history"), coreTables(),
                     seedCore};
}

} // namespace aq::server
