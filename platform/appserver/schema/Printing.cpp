/*
 * Builds schema step 5: the bill row table, the report parameter catalogue, a view joining that
 * catalogue to the parameters of each report, and the rows that go with them. printingTables()
 * describes the tables, and seedPrinting() adds indexes, rights, template rows, catalogue entries
 * and reports. The seed takes its data from kParams, kReportTypes and reportSeeds(); a report
 * refers to its type by array position and to its parameters by name. The seed also writes to
 * tables that printingTables() does not describe, such as RP_Params, RP_Reports and SY_Reports, so
 * these have to exist beforehand.
 */
#include "platform/appserver/schema/Printing.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"
#include "platform/common/BillKinds.h"

#include <QDateTime>
#include <QSqlQuery>

namespace aq::server {
namespace {
namespace printing_cpp {

using namespace columns;

// Starts with the fixed columns and appends the numbered ones from name lists. The spelling
// "Totail" is part of the column names, so correcting it here alone would break any SQL that uses
// them.
TableDef billDetail() {
    QList<ColumnDef> c{autoinc("RecNo"),        integer("BillNo", "0"),   integer("BillType", "0"),
                       boolean("Printed"),      datetime("PrintDate"),    code("PrintUser"),
                       text("PrintUserName", 50), boolean("Added"),       boolean("Canceled"),
                       datetime("CancelDate"),  code("CancelUser"),       boolean("Checked"),
                       datetime("CheckedDate"), code("CheckedUser"),      code("ChargeID"),
                       datetime("ChargeDate"),  code("ChargeUser"),       code("ChargeUser2"),
                       code("AreaBook", 10),    code("CustID", 18),       text("CustName", 100),
                       text("CustAddress", 100)};
    // String8 also serves as the invoice code in the unique index that seedPrinting() creates, so
    // renaming it means changing that index too.
    static const char* const strings[] = {"String0", "String1", "String2", "String3", "String4",
                                           "String5", "String6", "String7", "String8", "String9"};
    for (const char* n : strings)
        c << text(n, 50);
    static const char* const totals[] = {"Totail0", "Totail1", "Totail2", "Totail3", "Totail4",  "Totail5",
                                         "Totail6", "Totail7", "Totail8", "Totail9", "Totail10"};
    for (const char* n : totals)
        c << money(n);
    // These stop at 9 while the Totail columns run to 10, so the two lists cannot share one loop.
    static const char* const advances[] = {"ATotail0", "ATotail1", "ATotail2", "ATotail3", "ATotail4",
                                           "ATotail5", "ATotail6", "ATotail7", "ATotail8", "ATotail9"};
    for (const char* n : advances)
        c << money(n);
    c << money("SumTotail") << text("BillDesc", 400) << code("CompCode", 10);
    // The water and sewage kinds of the charge: the first without a suffix,
    // then 1 to 5.
    for (const char* prefix : {"WR", "PR"}) {
        // Two prefixes, six suffixes and five parts give 60 columns: WRCode, WRRatio, WRTon,
        // WRPrice, WRTotail, then WRCode1 and so on up to PRTotail5.
        for (const char* suffix : {"", "1", "2", "3", "4", "5"}) {
            const auto name = [&](const char* part) { return QByteArray(prefix) + part + suffix; };
            // Each name is a temporary QByteArray that lives only to the end of this statement, so
            // the pointer from constData() must not be kept beyond it.
            c << code(name("Code").constData()) << numeric(name("Ratio").constData(), 18, 4)
              << numeric(name("Ton").constData(), 18, 4) << numeric(name("Price").constData(), 18, 4)
              << money(name("Totail").constData());
        }
    }
    return table("TM_BillDetail", c, k({"RecNo"}));
}

QList<TableDef> printingTables() {
    QList<TableDef> t;
    t << billDetail();
    // The unique key on pParamName also protects the view below: with at most one catalogue row
    // per name, the join cannot multiply a report's parameters.
    t << table("RP_ParamList",
               {autoinc("RecNo"), textNN("pParamName", 50), textNN("pParamTitle", 100), textNN("pParamType", 10),
                boolean("pParamSelect"), text("pParamDefault", 50), text("pParamFormula", 1000),
                text("pDesc", 1000)},
               k({"RecNo"}), {k({"pParamName"})});
    // The columns are listed in the order of the view's SELECT, so a column added to one has to be
    // added at the same place in the other. The report's name and the parameter's sequence number
    // identify a row.
    TableDef v = table("V_RP_Params",
                       {integer("rpParamSeq"), text("rpParamsName", 50), text("rpParamTitle", 100),
                        text("rpDefaultValue", 50), text("pParamType", 10), boolean("pParamSelect"),
                        text("pParamFormula", 1000), text("pDesc", 1000), boolean("rpMustAValue"),
                        text("rptName", 100)},
                       k({"rptName", "rpParamSeq"}));
    v.isView = true;
    // The LEFT JOIN keeps a report parameter that has no catalogue entry; its type, selection
    // flag, formula and description are then NULL. An inner join would drop it from the report
    // without notice.
    v.viewSql = QStringLiteral(
        "SELECT p.rpParamSeq, p.rpParamsName, p.rpParamTitle, p.rpDefaultValue, l.pParamType, l.pParamSelect, "
        "l.pParamFormula, l.pDesc, p.rpMustAValue, p.rpReportName AS rptName "
        "FROM RP_Params p LEFT JOIN RP_ParamList l ON l.pParamName = p.rpParamsName");
    t << v;
    return t;
}

// ---- seeds ----

struct ParamSeed {
    // Written to both pParamName and rpParamsName, the two columns V_RP_Params joins on, and
    // matched against the names in ReportSeed::params.
    const char* name;
    const char16_t* title;
    const char16_t* type;
    bool select;
    const char16_t* defaultValue;
    // Either empty or a SELECT of a code and a name, stored as text and not run here. It is read
    // as Latin-1, so Chinese text belongs in the char16_t fields.
    const char* formula;
    const char16_t* desc;
};

// The catalogue entries the shipped reports use.
const ParamSeed kParams[] = {
    {"CompCode", u"公司", u"字符型", true, u"",
     "SELECT coCompanyCode, coCompanyName FROM SY_Company WHERE COALESCE(coDel, 0) = 0", u"报表所属公司"},
    {"BeginDate", u"开始日期", u"日期型", true, u"", "", u"空为当前营业日期"},
    {"EndDate", u"结束日期", u"日期型", true, u"", "", u"空为当前营业日期"},
    {"BillType", u"票据类型", u"数值型", false, u"", "",
     u"0 水费发票,1 水费收据,2 增值税发票,3 预付款收据,4 行政事业票据,5 公用事业票据,6 工程收费票据,"
     u"7 其它收费票据;空为全部"},
    {"ChargeUser", u"收费员", u"字符型", true, u"",
     "SELECT suUserCode, suUserName FROM SY_Users WHERE suComanyCode = :compcode", u"空为全部收费员"},
    {"OnlyPrinted", u"只含已打印", u"布尔型", false, u"是", "", u"只列出已打印的票据"},
    {"AreaBook", u"表册", u"字符型", false, u"", "", u"片区或表册编号的开头,空为全部"},
};

struct ReportSeed {
    const char16_t* name;
    const char* procedure;
    // Used twice by the seed, to register the administrators' function and to fill rptFunCode, so
    // the two agree.
    int funCode;
    int type; ///< index into the shipped report types
    const char16_t* desc;
    // Names from kParams, in the order the report numbers them: for RP_CustList, CompCode becomes
    // 1 and AreaBook 2. A name listed twice would violate the unique index on RP_Params.
    QList<const char*> params;
};

// ReportSeed::type is a position in this array, so new types go at the end; one inserted at the
// front would move the shipped reports to another type.
const char16_t* const kReportTypes[] = {u"营业收费报表", u"用户档案报表"};

const QList<ReportSeed>& reportSeeds() {
    static const QList<ReportSeed> seeds = {
        {u"票据明细表", "RP_BillList", 9911, 0, u"按日期、票据类型和收费员列出票据",
         {"CompCode", "BeginDate", "EndDate", "BillType", "ChargeUser", "OnlyPrinted"}},
        {u"票据汇总表", "RP_BillSummary", 9912, 0, u"按收费员和票据类型汇总票据张数和金额",
         {"CompCode", "BeginDate", "EndDate"}},
        {u"用户档案清单", "RP_CustList", 9913, 1, u"用户档案及预存余额", {"CompCode", "AreaBook"}},
        {u"水表口径统计", "RP_MeterCaliberCount", 9914, 1, u"按口径统计在册水表数", {"CompCode"}},
        {u"公司用户统计", "RP_CompanyCustCount", 9915, 1, u"各公司在册用户数和预存余额", {}},
    };
    return seeds;
}

QString u16(const char16_t* s) { return QString::fromUtf16(s); }

// Creates the indexes before any rows, so the seeded parameters are already held to them. COALESCE
// in the bill index matters because a unique index treats NULLs as different: without it, two
// bills numbered 120 with a NULL company would both be accepted.
void seedPrinting(MigrationContext& ctx) {
    // A bill number belongs to one bill per company, bill type and invoice
    // code; unnumbered bills (0), advance receipts and VAT invoices (their
    // own range) stand apart. Two cashiers can never record the same number.
    // (DDL cannot be prepared on PostgreSQL: it runs as plain text.)
    runSql(ctx.db(), QStringLiteral("CREATE UNIQUE INDEX ") + QString::fromLatin1(kBillNumberIndex) +
                         QStringLiteral(" ON TM_BillDetail (COALESCE(CompCode, ''), BillType, COALESCE(String8, ''), "
                                        "BillNo) WHERE BillNo > 0 AND BillType <> 2"));
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_TM_BillDetail_Charge ON TM_BillDetail (ChargeID)"));
    // A parameter's name is its input's name in the runner: one per report.
    runSql(ctx.db(), QStringLiteral("CREATE UNIQUE INDEX UX_RP_Params_Name ON RP_Params (rpReportName, rpParamsName)"));

    // Rights the server checks: printing bills, and editing the catalogue
    // and the report definitions.
    const QList<std::tuple<int, const char16_t*, int>> codes = {
        {5003004, u"打印票据", 50},   {9901001, u"新增报表参数", 9901}, {9901002, u"修改报表参数", 9901},
        {9901003, u"删除报表参数", 9901}, {9902001, u"新增报表", 9902},   {9902002, u"修改报表", 9902},
        {9902003, u"删除报表", 9902}};
    for (const auto& [c, n, top] : codes)
        seedAdminFunction(ctx, c, n, top);

    // The bill templates: one shared row per kind, kept in the database and
    // never designed, so each kind prints with the template the program
    // ships until someone designs it.
    for (int kind = 0; kind < bills::kKindCount; ++kind) {
        const QString title = bills::templateTitle(kind);
        // A kind without a title gets no row and so has no stored template entry.
        if (title.isEmpty())
            continue;
        ctx.exec(QStringLiteral("INSERT INTO SY_Reports (FrmName, RepTitle, ReportPath, IsDefault, Preview, CompCode, "
                                "ShowProgress, ShowPrintDialog, IsSaveDB, UpdateTime) "
                                "VALUES (:f, :t, '', 0, 0, '', 0, 0, 1, :now)"),
                 {{QStringLiteral("f"), bills::templateForm()},
                  {QStringLiteral("t"), title},
                  {QStringLiteral("now"), QDateTime::currentDateTime()}});
    }

    // The shipped reports: their types below "all reports", the catalogue
    // entries they use, the definitions and their parameters.
    QList<int> typeIds;
    for (const char16_t* type : kReportTypes) {
        ctx.exec(QStringLiteral("INSERT INTO RP_Type (parentid, TypeName, TypeDesc) VALUES (1, :n, '')"),
                 {{QStringLiteral("n"), u16(type)}});
        // Reads back the id the database gave the new type, since the reports below need it. MAX
        // picks the latest if the name occurs more than once.
        QSqlQuery q = runStatement(ctx.db(), ctx.dialect(),
                                   QStringLiteral("SELECT MAX(id) FROM RP_Type WHERE TypeName = :n"),
                                   {{QStringLiteral("n"), u16(type)}});
        // Appends one entry per type even when no row can be read, so the positions keep matching
        // ReportSeed::type. The fallback 1 is the parent the types are inserted under.
        typeIds << (q.next() ? q.value(0).toInt() : 1);
    }
    for (const ParamSeed& p : kParams)
        ctx.exec(QStringLiteral("INSERT INTO RP_ParamList (pParamName, pParamTitle, pParamType, pParamSelect, "
                                "pParamDefault, pParamFormula, pDesc) VALUES (:n, :t, :ty, :s, :d, :f, :ds)"),
                 {{QStringLiteral("n"), QString::fromLatin1(p.name)},
                  {QStringLiteral("t"), u16(p.title)},
                  {QStringLiteral("ty"), u16(p.type)},
                  {QStringLiteral("s"), p.select ? 1 : 0},
                  {QStringLiteral("d"), u16(p.defaultValue)},
                  {QStringLiteral("f"), QString::fromLatin1(p.formula)},
                  {QStringLiteral("ds"), u16(p.desc)}});
    for (const ReportSeed& r : reportSeeds()) {
        seedAdminFunction(ctx, r.funCode, r.name, 99);
        ctx.exec(QStringLiteral("INSERT INTO RP_Reports (rptName, rptRunProcName, rptFile, rptCustomRpt, rptDesc, "
                                "rptFunCode, rptTypeid, rptType, rptGraph, rptXCds, rptYCds) "
                                "VALUES (:n, :p, '', 0, :d, :c, :t, '', 0, '', '')"),
                 {{QStringLiteral("n"), u16(r.name)},
                  {QStringLiteral("p"), QString::fromLatin1(r.procedure)},
                  {QStringLiteral("d"), u16(r.desc)},
                  {QStringLiteral("c"), r.funCode},
                  {QStringLiteral("t"), typeIds.value(r.type, 1)}});
        // Numbering restarts at 1 for each report, which keeps the pair of report name and
        // sequence number unique in the view. RP_CompanyCustCount has no parameters and gets no
        // rows.
        int seq = 1;
        for (const char* name : r.params) {
            const ParamSeed* p = nullptr;
            // Takes title and default from the catalogue, so they are written down once. The
            // comparison is case-sensitive; a name not found leaves p null, and the row is still
            // inserted, without title or default.
            for (const ParamSeed& s : kParams)
                if (qstrcmp(s.name, name) == 0)
                    p = &s;
            // Only CompCode is marked as requiring a value; the other parameters may stay empty.
            ctx.exec(QStringLiteral("INSERT INTO RP_Params (rpReportName, rpParamSeq, rpParamsName, rpParamTitle, "
                                    "rpMustAValue, rpDefaultValue) VALUES (:r, :s, :n, :t, :m, :d)"),
                     {{QStringLiteral("r"), u16(r.name)},
                      {QStringLiteral("s"), seq++},
                      {QStringLiteral("n"), QString::fromLatin1(name)},
                      {QStringLiteral("t"), p ? u16(p->title) : QString()},
                      {QStringLiteral("m"), qstrcmp(name, "CompCode") == 0 ? 1 : 0},
                      {QStringLiteral("d"), p ? u16(p->defaultValue) : QString()}});
        }
    }
}

} // namespace printing_cpp
} // namespace

Migration printingMigration() {
    using namespace printing_cpp;
    // Passes seedPrinting as a function, not its result. It must run after the tables are created,
    // since its first statement indexes TM_BillDetail.
    return Migration{5, QStringLiteral("bill rows, report parameter catalogue, shipped bill templates and reports"),
                     printingTables(), seedPrinting};
}

} // namespace aq::server
