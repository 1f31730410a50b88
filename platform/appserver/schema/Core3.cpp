#include "platform/appserver/schema/Core3.h"

#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {

// Texts without a stated width are 20 characters wide; descriptions 200.
constexpr int kDefaultText = 20;
constexpr int kDescText = 200;

ColumnDef col(const char* n, ColKind kind, int size = 0, int precision = 0, int scale = 0,
              bool notNull = false, const char* def = nullptr) {
    return {QString::fromLatin1(n),
            kind,
            size,
            precision,
            scale,
            notNull,
            def ? QString::fromLatin1(def) : QString()};
}
ColumnDef code(const char* n, int size = kDefaultText, const char* def = nullptr) {
    return col(n, ColKind::Code, size, 0, 0, false, def);
}
ColumnDef codeNN(const char* n, int size = kDefaultText) {
    return col(n, ColKind::Code, size, 0, 0, true);
}
ColumnDef text(const char* n, int size = kDefaultText) {
    return col(n, ColKind::Text, size);
}
ColumnDef textNN(const char* n, int size) {
    return col(n, ColKind::Text, size, 0, 0, true);
}
ColumnDef integer(const char* n, const char* def = nullptr) {
    return col(n, ColKind::Int, 0, 0, 0, false, def);
}
ColumnDef integerNN(const char* n) {
    return col(n, ColKind::Int, 0, 0, 0, true);
}
ColumnDef autoinc(const char* n) {
    return col(n, ColKind::AutoInc, 0, 0, 0, true);
}
ColumnDef boolean(const char* n) {
    return col(n, ColKind::Bool, 0, 0, 0, false, "0");
}
ColumnDef money(const char* n) {
    return col(n, ColKind::Money, 0, 19, 4);
}
ColumnDef numeric(const char* n, int p, int s, bool notNull = false) {
    return col(n, ColKind::Numeric, 0, p, s, notNull);
}
ColumnDef datetime(const char* n, bool notNull = false) {
    return col(n, ColKind::DateTime, 0, 0, 0, notNull);
}

TableDef table(const char* name, QList<ColumnDef> cols, QStringList primaryKey,
               QList<QStringList> uniques = {}) {
    TableDef t;
    t.name = QString::fromLatin1(name);
    t.columns = std::move(cols);
    t.primaryKey = std::move(primaryKey);
    t.uniques = std::move(uniques);
    return t;
}

QStringList k(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

TableDef customerFiles() {
    return table("CM_Files", {autoinc("RecNo"),         codeNN("CustID", 18),      code("AreaBook", 10),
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
    for (const char* n : {"WRKinds1", "WRKinds2", "WRKinds3"})
        c << code(n);
    for (const char* n : {"WRRate1", "WRRate2", "WRRate3"})
        c << numeric(n, 18, 2);
    c << codeNN("PRKinds") << numeric("PRRate", 18, 2, true);
    for (const char* n : {"PRKinds1", "PRKinds2", "PRKinds3"})
        c << code(n);
    for (const char* n : {"PRRate1", "PRRate2", "PRRate3"})
        c << numeric(n, 18, 2);
    for (const char* n :
         {"WRToll", "WRLFToll", "PRToll", "PRLFToll", "ARToll1", "ARToll2", "ARToll3", "ARToll4"})
        c << boolean(n);
    for (const char* n : {"ARPrice5", "ARPrice6", "ARPrice7", "ARPrice8", "ARPrice9", "ARPrice10"})
        c << money(n);
    c << boolean("IsDefault") << boolean("ReMove") << text("ReMoveDesc", kDescText) << datetime("ReMoveDate")
      << boolean("IsLoss") << boolean("IsBig") << code("LevelCode") << code("Sources") << integerNN("PNumber")
      << integer("MaxTon", "0")
      << boolean("WSToll")
      // Prices carry four decimals everywhere (the exact money type).
      << numeric("WSPrice1", 18, 4) << numeric("WSPrice2", 18, 4) << numeric("WSRate", 18, 2);
    return table("CM_Meters", c, k({"MeterNo"}));
}

QList<TableDef> coreTables() {
    QList<TableDef> t;
    t << customerFiles() << meters();
    t << table("RP_Type",
               {autoinc("id"), integer("parentid", "0"), text("TypeName", 100), text("TypeDesc", kDescText)},
               k({"id"}));
    t << table("RP_Reports",
               {autoinc("RecNo"), textNN("rptName", 100), text("rptRunProcName", 500), text("rptFile", 200),
                boolean("rptCustomRpt"), text("rptDesc", 1000), integer("rptFunCode", "0"),
                integer("rptTypeid", "0"), text("rptType", 10), boolean("rptGraph"),
                text("rptXCds", kDescText), text("rptYCds", kDescText)},
               k({"RecNo"}), {k({"rptName"})});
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
    for (const auto& [c, n, top] : codes) {
        const QVariantMap p{{QStringLiteral("c"), c},
                            {QStringLiteral("n"), QString::fromUtf16(n)},
                            {QStringLiteral("t"), top},
                            {QStringLiteral("g"), QString::fromLatin1(kAdminGroup)}};
        ctx.exec(
            QStringLiteral("INSERT INTO SY_Func (sfFunCode, sfFunName, sfTopFunCode, sfIsFunction, sfDesc) "
                           "SELECT CAST(:c AS INTEGER), CAST(:n AS VARCHAR(50)), CAST(:t AS INTEGER), 1, '' "
                           "WHERE NOT EXISTS (SELECT 1 FROM SY_Func WHERE sfFunCode = :c)"),
            p);
        ctx.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) "
                                "SELECT CAST(:g AS VARCHAR(10)), CAST(:c AS INTEGER) WHERE NOT EXISTS "
                                "(SELECT 1 FROM SY_GroupFunc WHERE sgfGroupCode = :g AND sgfFunCode = :c)"),
                 p);
    }
}

} // namespace

Migration coreTablesMigration() {
    return Migration{3, QStringLiteral("customer files and meters, report menus, log history"), coreTables(),
                     seedCore};
}

} // namespace aq::server
