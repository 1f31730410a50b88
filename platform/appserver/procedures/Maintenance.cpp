// Procedures that change administration data: the data dictionary's
// synchronisation, print templates, stock bill deletion and moving log
// entries to their history. Each checks the session's right first and runs
// in the registry's transaction. Rules: docs/server.md.

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/appserver/schema/Schema.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlRecord>

namespace aq::server {
namespace {
namespace maintenance_cpp {

using namespace proc;

// These numbers are rights given to requireRight. Stock bill deletion has no constant here because
// its right depends on the bill's table and is kept in the list inside delData.
constexpr int kDataDictionary = 1002;  // 数据字典
constexpr int kPrintManagement = 1008; // 打印管理
constexpr int kCarryForward = 1011;    // 数据结转

// A flag as the client sends it: 0/1 (also -1, true/false).
int argFlag(const QVariantList& args, int index) {
    // The text is trimmed and lower-cased first, so " TRUE " and "-1" both give 1. Callers can
    // bind the result directly as a 0/1 column value.
    const QString v = argText(args, index).trimmed().toLower();
    if (v == QLatin1String("1") || v == QLatin1String("-1") || v == QLatin1String("true"))
        return 1;
    if (v == QLatin1String("0") || v == QLatin1String("false"))
        return 0;
    // Anything else, empty text included, is refused rather than read as 0. The message counts
    // arguments from 1, so index 4 is reported as argument 5.
    throw Error(err::kArgs, QStringLiteral("argument %1 is not a flag").arg(index + 1));
}

// ---- data dictionary ----

QString typeName(const ColumnDef& c) {
    // Money and Numeric must both stay "numeric" here, because getTables stores a precision and
    // scale for exactly these two kinds.
    switch (c.kind) {
    case ColKind::Code:
    case ColKind::Text:
        return QStringLiteral("varchar");
    case ColKind::Memo:
        return QStringLiteral("text");
    case ColKind::SmallInt:
    case ColKind::Bool:
        return QStringLiteral("smallint");
    case ColKind::Int:
        return QStringLiteral("int");
    case ColKind::BigInt:
        return QStringLiteral("bigint");
    case ColKind::Money:
    case ColKind::Numeric:
        return QStringLiteral("numeric");
    case ColKind::Float:
        return QStringLiteral("float");
    case ColKind::Date:
        return QStringLiteral("date");
    case ColKind::DateTime:
        return QStringLiteral("datetime");
    case ColKind::Time:
        return QStringLiteral("time");
    case ColKind::Blob:
        return QStringLiteral("blob");
    case ColKind::AutoInc:
        return QStringLiteral("int identity");
    }
    // Reached only for a kind without a case above; getTables would then store an empty stcType. A
    // new ColKind therefore needs its own case.
    return QString();
}

// Brings SY_Tables and SY_TableColumns in line with the current catalog in three steps: load the
// stored ids by name, insert or update a row for each catalog table and column while marking the
// ids that matched, then delete the loaded ids left unmarked. Running it again on an unchanged
// catalog inserts and deletes nothing.
CallResult getTables(ProcContext& ctx, const QVariantList&) {
    ctx.requireRight(kDataDictionary);
    QHash<QString, int> tableIds; // lower-cased name -> stID
    for (const QVariantList& t : rows(ctx, QStringLiteral("SELECT stID, stTableName FROM SY_Tables")))
        tableIds.insert(t[1].toString().trimmed().toLower(), t[0].toInt());
    // The line break keeps the two names apart. Without it, table "ab" with column "c" and table
    // "a" with column "bc" would share the key "abc".
    QHash<QString, int> columnIds; // "table\ncolumn" lower-cased -> stcID
    for (const QVariantList& c :
         rows(ctx, QStringLiteral("SELECT stcID, stcTableName, stcColumnName FROM SY_TableColumns")))
        columnIds.insert(c[1].toString().trimmed().toLower() + u'\n' + c[2].toString().trimmed().toLower(),
                         c[0].toInt());

    // These sets hold ids of rows to spare in the deletion loops at the end. A newly inserted
    // table or column need not be added, since its id is not in the maps those loops walk.
    QSet<int> keptTables;
    QSet<int> keptColumns;
    // The tree's root "AllTable" stands for every table: it is kept, made
    // when missing, and new tables are placed below it.
    int allTables = tableIds.value(QStringLiteral("alltable"), 0);
    if (allTables == 0) {
        ctx.exec(QStringLiteral("INSERT INTO SY_Tables (stParentID, stTableName, stTableDesc, stDesc) "
                                "VALUES (0, 'AllTable', :d, '')"),
                 p({{"d", QStringLiteral("全部数据表")}}));
        // Reads back the id the database gave the root, because new tables need it as their
        // stParentID.
        allTables = ctx.scalar(QStringLiteral("SELECT MAX(stID) FROM SY_Tables WHERE stTableName = 'AllTable'")).toInt();
    }
    // The root has to be marked by hand: the loop below marks only names found in the catalog, so
    // a root already stored would otherwise be deleted at the end.
    keptTables.insert(allTables);
    for (const TableDef* t : Catalog::current().tables()) {
        // A table already listed is only marked, not updated, so its place in the tree and its
        // descriptions survive the synchronisation.
        const auto tableIt = tableIds.constFind(t->name.toLower());
        if (tableIt != tableIds.cend())
            keptTables.insert(tableIt.value());
        else
            ctx.exec(QStringLiteral("INSERT INTO SY_Tables (stParentID, stTableName, stTableDesc, stDesc) "
                                    "VALUES (:parent, :n, '', '')"),
                     p({{"parent", allTables}, {"n", t->name}}));
        // Positions start at 1 and are assigned afresh on each run. If A and C were stored as 1
        // and 2 and the catalog now has B between them, the result is A 1, B 2, C 3.
        int seq = 0;
        for (const ColumnDef& c : t->columns) {
            ++seq;
            // Only these kinds carry a precision and scale. A Money column of precision 18 and
            // scale 2 stores 18 and 2, while an Int column stores 0 and 0.
            const bool numeric = c.kind == ColKind::Money || c.kind == ColKind::Numeric;
            // One set of values serves both the UPDATE and the INSERT below; the update only adds
            // the id. A placeholder added to either statement needs its value here.
            QVariantMap v = p({{"t", t->name},
                               {"seq", seq},
                               {"c", c.name},
                               {"pk", t->primaryKey.contains(c.name, Qt::CaseInsensitive) ? 1 : 0},
                               {"type", typeName(c)},
                               {"len", c.size},
                               {"prec", numeric ? c.precision : 0},
                               {"scale", numeric ? c.scale : 0},
                               {"null", c.notNull ? 0 : 1},
                               {"def", c.defaultSql}});
            // The key must be built exactly as in columnIds, lower-cased with the line break.
            // Otherwise each column would look new, and its old row would be deleted along with
            // its descriptions.
            const auto colIt = columnIds.constFind(t->name.toLower() + u'\n' + c.name.toLower());
            if (colIt != columnIds.cend()) {
                keptColumns.insert(colIt.value());
                v.insert(QStringLiteral("id"), colIt.value());
                // The names are written again so that their upper and lower case follows the
                // catalog. stcColumnDesc and stcDesc are left out on purpose of the statement's
                // column list, which keeps descriptions entered for the column.
                ctx.exec(QStringLiteral(
                             "UPDATE SY_TableColumns SET stcTableName = :t, stcColSequence = :seq, "
                             "stcColumnName = :c, stcPK = :pk, stcType = :type, stcLength = :len, "
                             "stcPrec = :prec, stcScale = :scale, stcIsNullable = :null, stcDefault = :def "
                             "WHERE stcID = :id"),
                         v);
            } else {
                ctx.exec(QStringLiteral(
                             "INSERT INTO SY_TableColumns (stcTableName, stcColSequence, stcColumnName, "
                             "stcColumnDesc, stcDesc, stcPK, stcType, stcLength, stcPrec, stcScale, "
                             "stcIsNullable, stcDefault) VALUES (:t, :seq, :c, '', '', :pk, :type, :len, "
                             ":prec, :scale, :null, :def)"),
                         v);
            }
        }
    }
    // Iterating a QHash this way yields its values, here the stored ids. Columns of a table that
    // left the catalog go in the second loop, as their keys no longer match anything.
    for (int id : std::as_const(tableIds))
        if (!keptTables.contains(id))
            ctx.exec(QStringLiteral("DELETE FROM SY_Tables WHERE stID = :id"), p({{"id", id}}));
    for (int id : std::as_const(columnIds))
        if (!keptColumns.contains(id))
            ctx.exec(QStringLiteral("DELETE FROM SY_TableColumns WHERE stcID = :id"), p({{"id", id}}));
    return done();
}

// ---- print templates ----

// "null" or nothing is the shared company, stored as an empty code.
QString templateCompany(const QString& company) {
    const QString c = company.trimmed();
    return c.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 ? QString() : c;
}

// Keeps one default per form and company by clearing the flag on the others. exceptId is the
// template about to become the default; 0 spares none, since argId accepts only ids above 0. If
// templates 3 and 5 share a form and company and 5 becomes the default, 3 loses its flag.
void clearDefaults(ProcContext& ctx, const QString& form, const QString& company, int exceptId) {
    // Shared templates may be stored with NULL or an empty code, and an SQL comparison with "="
    // does not match NULL, so they need a condition of their own.
    const QString sameCompany = company.isEmpty() ? QStringLiteral("(CompCode IS NULL OR CompCode = '')")
                                                  : QStringLiteral("CompCode = :c");
    ctx.exec(QStringLiteral("UPDATE SY_Reports SET IsDefault = 0 WHERE FrmName = :f AND ID <> :id AND ") +
                 sameCompany,
             p({{"f", form}, {"id", exceptId}, {"c", company}}));
}

int argId(const QVariantList& args, int index) {
    const int id = argInt(args, index);
    if (id <= 0)
        throw Error(err::kArgs, QStringLiteral("样式编号 %1 无效").arg(id));
    return id;
}

// Returns the trimmed title, so a name of blanks alone is refused and surrounding spaces are not
// stored.
QString requireTitle(const QVariantList& args, int index) {
    const QString title = argText(args, index).trimmed();
    if (title.isEmpty())
        throw Error(err::kProc, QStringLiteral("样式名称不能为空!"));
    return title;
}

// A template belongs to its company: the session changes only templates of
// its companies, and the shared ones (no company) only when it works in
// every company (the head company's operators).
void requireTemplateCompany(ProcContext& ctx, const QString& company) {
    // A stored NULL or a code of blanks counts as shared too, so it needs the wider permission
    // instead of passing to requireCompany.
    if (company.trimmed().isEmpty()) {
        if (!ctx.worksInEveryCompany())
            throw Error(err::kAuth, QStringLiteral("共用的打印样式只有总公司的操作员可以修改!"));
        return;
    }
    ctx.requireCompany(company);
}

// The form of an existing template whose company the session may change;
// refuses an unknown id.
QString templateForm(ProcContext& ctx, int id) {
    // Serves as lookup and permission check at once. Callers must run it before they write, even
    // when they have no use for the form name.
    const auto found =
        rows(ctx, QStringLiteral("SELECT FrmName, CompCode FROM SY_Reports WHERE ID = :id"), p({{"id", id}}));
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("打印样式 %1 不存在!").arg(id));
    requireTemplateCompany(ctx, found[0][1].toString());
    return found[0][0].toString();
}

CallResult newReports(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kPrintManagement);
    const QString company = templateCompany(argText(args, 0));
    requireTemplateCompany(ctx, company);
    const QString form = argText(args, 1).trimmed();
    if (form.isEmpty())
        throw Error(err::kProc, QStringLiteral("窗体名称不能为空!"));
    const QString title = requireTitle(args, 2);
    const int isDefault = argFlag(args, 4);
    // This has to come before the INSERT. With exceptId 0 it spares no row, so running it
    // afterwards would also clear the flag of the template just added.
    if (isDefault)
        clearDefaults(ctx, form, company, 0);
    // COALESCE stores a shared company as an empty code even if the value is bound as NULL. The
    // new row starts with IsSaveDB 0 and without a Report body.
    ctx.exec(
        QStringLiteral("INSERT INTO SY_Reports (FrmName, RepTitle, ReportPath, IsDefault, Preview, CompCode, "
                       "ShowProgress, ShowPrintDialog, IsSaveDB, UpdateTime) "
                       "VALUES (:f, :t, :path, :d, :pv, COALESCE(:c, ''), :sp, :sd, 0, :now)"),
        p({{"f", form},
           {"t", title},
           {"path", argText(args, 3).trimmed()},
           {"d", isDefault},
           {"pv", argFlag(args, 5)},
           {"c", company},
           {"sp", argFlag(args, 6)},
           {"sd", argFlag(args, 7)},
           {"now", QDateTime::currentDateTime()}}));
    return done();
}

CallResult renameReports(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kPrintManagement);
    const int id = argId(args, 0);
    const QString title = requireTitle(args, 1);
    const QString company = templateCompany(argText(args, 2));
    const int isDefault = argFlag(args, 3);
    const QVariantMap v = p({{"id", id},
                             {"t", title},
                             {"c", company},
                             {"d", isDefault},
                             {"pv", argFlag(args, 4)},
                             {"sp", argFlag(args, 5)},
                             {"sd", argFlag(args, 6)},
                             {"db", argFlag(args, 7)}});
    // The form comes from the stored row because the client does not send it. This call also
    // checks the company the template belongs to now, so moving a template needs permission at
    // both ends.
    const QString form = templateForm(ctx, id);
    requireTemplateCompany(ctx, company); // where it goes, too
    // Defaults are cleared in the company the template moves to. If template 5 goes from company
    // 01 to 02 as default, the flags in 02 are cleared and those in 01 stay as they are.
    if (isDefault)
        clearDefaults(ctx, form, company, id);
    ctx.exec(QStringLiteral("UPDATE SY_Reports SET RepTitle = :t, CompCode = COALESCE(:c, ''), IsDefault = "
                            ":d, Preview = :pv, "
                            "ShowProgress = :sp, ShowPrintDialog = :sd, IsSaveDB = :db WHERE ID = :id"),
             v);
    return done();
}

CallResult copyReports(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kPrintManagement);
    const int id = argId(args, 0);
    const QString title = requireTitle(args, 1);
    const QString company = templateCompany(argText(args, 2));
    requireTemplateCompany(ctx, company);
    const auto found =
        rows(ctx,
             QStringLiteral("SELECT FrmName, ReportPath, Preview, ShowProgress, ShowPrintDialog, "
                            "IsSaveDB, Report FROM SY_Reports WHERE ID = :id"),
             p({{"id", id}}));
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("打印样式 %1 不存在!").arg(id));
    const QVariantList& src = found[0];
    // The copy is stored with IsDefault 0, so it cannot compete with an existing default and
    // clearDefaults is not needed. It takes over the source's path and Report body; title and
    // company come from the arguments.
    ctx.exec(
        QStringLiteral("INSERT INTO SY_Reports (FrmName, RepTitle, ReportPath, IsDefault, Preview, CompCode, "
                       "ShowProgress, ShowPrintDialog, IsSaveDB, UpdateTime, Report) "
                       "VALUES (:f, :t, :path, 0, :pv, COALESCE(:c, ''), :sp, :sd, :db, :now, :body)"),
        p({{"f", src[0].toString()},
           {"t", title},
           {"path", src[1]},
           {"pv", src[2].toInt()},
           {"c", company},
           {"sp", src[3].toInt()},
           {"sd", src[4].toInt()},
           {"db", src[5].toInt()},
           {"now", QDateTime::currentDateTime()},
           {"body", Dialect::fromDb(src[6], FieldType::Blob)}}));
    return done();
}

CallResult delReports(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kPrintManagement);
    const int id = argId(args, 0);
    // Called only for its checks: an unknown id or a company the session may not change throws
    // before the DELETE.
    templateForm(ctx, id);
    ctx.exec(QStringLiteral("DELETE FROM SY_Reports WHERE ID = :id"), p({{"id", id}}));
    return done();
}

// ---- stock bills ----

struct DeletableBill {
    const char* table;
    // The column must end in "No", because delData cuts two characters to form the company
    // column's name. The details table is expected to use the same column name.
    const char* key;
    int right;
};

// Deletes one unaudited stock bill with its detail lines. The table name sent by the client only
// selects an entry of the fixed list, as a table name cannot be bound as a parameter; the bill
// number is bound.
CallResult delData(ProcContext& ctx, const QVariantList& args) {
    static const QList<DeletableBill> bills = {{"CK_InBillMaster", "InBillNo", 8010003},
                                               {"CK_OutBillMaster", "OutBillNo", 8011003},
                                               {"CK_MoveBillMaster", "MoveBillNo", 8012003},
                                               {"CK_AdvBillMaster", "AdvBillNo", 8013003}};
    const QString name = argText(args, 0).trimmed();
    const QString key = argText(args, 1).trimmed();
    const DeletableBill* bill = nullptr;
    // The pointer stays valid after the loop because the list is static and constant.
    for (const DeletableBill& b : bills)
        if (name.compare(QLatin1String(b.table), Qt::CaseInsensitive) == 0)
            bill = &b;
    if (!bill)
        throw Error(err::kArgs, QStringLiteral("不能用此方法删除数据表 %1 的记录").arg(name));
    // The right can be checked only now, since each bill table has its own. A table outside the
    // list has already been refused as a bad argument.
    ctx.requireRight(bill->right);
    const TableDef* master = Catalog::current().table(QString::fromLatin1(bill->table));
    if (!master || master->isView)
        throw Error(err::kProc, QStringLiteral("数据表 %1 尚未建立").arg(name));
    // Table and column names below come from the fixed list and the catalog.
    const QString keyCol = QString::fromLatin1(bill->key);
    const QVariantMap k = p({{"k", key}});
    // A table without an Audited column selects the constant 0 and so counts as not audited. A
    // NULL in the column also reads as 0.
    const QString audited =
        master->column(QStringLiteral("Audited")) ? QStringLiteral("Audited") : QStringLiteral("0");
    // The bill's company (InBillNo -> InBillCompcode) must be one the session works in.
    const QString companyCol = keyCol.left(keyCol.size() - 2) + QStringLiteral("Compcode");
    const bool hasCompany = master->column(companyCol) != nullptr;
    // Both positions are always selected, with NULL standing in for a missing company column, so
    // that the indexes used below hold for each table.
    const auto found = rows(ctx,
                            QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = :k")
                                .arg(audited, hasCompany ? companyCol : QStringLiteral("NULL"), master->name, keyCol),
                            k);
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("单据 %1 不存在!").arg(key));
    // The company is checked before the audit state, so a session from another company is refused
    // without learning whether the bill is audited.
    if (hasCompany)
        ctx.requireCompany(found[0][1].toString().trimmed());
    if (found[0][0].toInt() != 0)
        throw Error(err::kProc, QStringLiteral("单据 %1 已经审核,不能删除!").arg(key));
    // CK_InBillMaster gives CK_InBillDetails. If the catalog has no such table, or it lacks the
    // key column, only the master row is deleted.
    QString detailName = master->name;
    detailName.replace(QStringLiteral("Master"), QStringLiteral("Details"));
    const TableDef* detail = Catalog::current().table(detailName);
    // Detail rows go first, so none is left pointing at a bill that no longer exists.
    if (detail && !detail->isView && detail->column(keyCol))
        ctx.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = :k").arg(detail->name, keyCol), k);
    ctx.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = :k").arg(master->name, keyCol), k);
    return done();
}

// ---- log history ----

CallResult logsDataMove(ProcContext& ctx, const QVariantList& args) {
    // Moves a single log entry per call. The second argument must be 0; other values are refused.
    ctx.requireRight(kCarryForward);
    const int id = argInt(args, 0);
    if (argInt(args, 1) != 0)
        throw Error(err::kArgs, QStringLiteral("结转标志 %1 无效").arg(argText(args, 1).trimmed()));
    const QVariantMap k = p({{"id", id}});
    // Without this check an unknown id would copy and delete nothing and still report success.
    if (rows(ctx, QStringLiteral("SELECT slLogID FROM SY_Logs WHERE slLogID = :id"), k).isEmpty())
        throw Error(err::kProc, QStringLiteral("日志 %1 不存在!").arg(id));
    // The same list fills both the INSERT and the SELECT, which keeps the columns paired. A column
    // added to SY_Logs must be added here and to SY_LogsHistory, or its value is lost when the
    // entry is deleted.
    const QString cols =
        QStringLiteral("slLogID, slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, slDesc");
    ctx.exec(QStringLiteral("INSERT INTO SY_LogsHistory (%1) SELECT %1 FROM SY_Logs WHERE slLogID = :id")
                 .arg(cols),
             k);
    // Must follow the INSERT, which reads the entry from SY_Logs.
    ctx.exec(QStringLiteral("DELETE FROM SY_Logs WHERE slLogID = :id"), k);
    return done();
}

} // namespace maintenance_cpp
} // namespace

// The number beside each name is its argument count and must cover the highest index the function
// reads: newReports reads indexes 0 to 7, hence 8.
void registerMaintenance(Registry& r) {
    using namespace maintenance_cpp;
    r.addProcedure(QStringLiteral("SY_GetTables"), 0, getTables);
    r.addProcedure(QStringLiteral("SY_NewReports"), 8, newReports);
    r.addProcedure(QStringLiteral("SY_ReNameReports"), 8, renameReports);
    r.addProcedure(QStringLiteral("SY_CopyReports"), 3, copyReports);
    r.addProcedure(QStringLiteral("SY_DelReports"), 1, delReports);
    r.addProcedure(QStringLiteral("SY_DelDATA"), 2, delData);
    r.addProcedure(QStringLiteral("SY_LogsDataMove"), 2, logsDataMove);
}

} // namespace aq::server
