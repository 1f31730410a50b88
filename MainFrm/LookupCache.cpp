/*
 * Turns a row number into a cache file name and the query that fills it, runs the query through a
 * scratch dataset and keeps the result as a file in the operator's folder. statement picks the
 * query, write runs it and hands the result to save; loginStatements lists rows 3 to 28 for a
 * caller to write one by one, while rewrite does the whole job for one row from the session's
 * values. ensureFolder has to come before write, as nothing else here creates the folder. clear
 * has to come before removeOperator, which takes away only an empty folder.
 */
#include "MainFrm/LookupCache.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDir>

namespace aq {

namespace {

// statement searches the table by the row value and not by position, and the first match wins, so
// a number must stay unique.
struct RowDef {
    int row;
    const char* file; ///< "%1" is the company
    const char16_t* progress;
    const char* statement;  ///< declared select; ":company" bound when it has one
    bool company;           ///< the statement takes the company
    const char* ownFilter;  ///< field equal to the company unless head company (nullptr none)
};

QString progressText(const char16_t* what) {
    return QStringLiteral(" 正在从服务器读取") + QString::fromUtf16(what) + QStringLiteral(", 请稍候......");
}

// Rows 4 to 28. The statement's own company filter always applies;
// `ownFilter` only for a company other than the head company.
const RowDef kRows[] = {
    {4, "V_Recorder_%1.Dat", u"抄表员信息", "Cache.V_Recorder", true, nullptr},
    {5, "V_Toller_%1.Dat", u"收费员信息", "Cache.V_Toller", true, nullptr},
    {6, "PR_Flows.Dat", u"流程类型信息", "Cache.PR_Flows", false, nullptr},
    {7, "RP_MaterialType.Dat", u"材料分类信息", "Cache.PR_MaterialType", false, nullptr},
    {8, "PR_States.Dat", u"工程状态信息", "Cache.PR_States", false, nullptr},
    {9, "PR_NodesFrom.Dat", u"工程表单信息", "Cache.PR_NodesFrom", false, nullptr},
    {10, "PR_AuditType.Dat", u"工程审批类型信息", "Cache.PR_AuditType", false, nullptr},
    {11, "V_Worker_%1.Dat", u"工程员信息", "Cache.V_Worker", true, nullptr},
    {12, "RE_States.Dat", u"抄表状态信息", "Cache.RE_States", false, nullptr},
    {13, "V_RE_Range_%1.Dat", u"抄表范围信息", "Cache.V_RE_Range", true, nullptr},
    {14, "SY_Users_%1.Dat", u"用户列表信息", "Cache.SY_Users", false, "suComanyCode"},
    {15, "CH_WRKinds_%1.Dat", u"用水性质信息", "Cache.CH_WRKinds", false, "CompCode"},
    {16, "CH_PRKinds_%1.Dat", u"污水性质信息", "Cache.CH_PRKinds", false, "CompCode"},
    {17, "CM_Caliber.Dat", u"水表口径信息", "Cache.CM_Caliber", false, nullptr},
    {18, "CM_type_%1.Dat", u"优惠类型信息", "Cache.CM_Derate", false, nullptr},
    {19, "RE_Cycle_%1.Dat", u"抄表周期信息", "Cache.RE_Cycle", false, nullptr},
    {20, "CM_Suppliers.Dat", u"水表厂商信息", "Cache.CM_Suppliers", false, nullptr},
    {21, "TM_Toll.Dat", u"缴费类型信息", "Cache.TM_Toll", false, nullptr},
    {22, "BK_Banks.Dat", u"银行信息", "Cache.BK_Banks", false, nullptr},
    {23, "RE_Novels.Dat", nullptr, "Cache.RE_Novels", false, nullptr},
    {24, "RE_Sources_%1.Dat", u"供水来源信息", "Cache.RE_Sources", true, nullptr},
    {25, "CH_WRLevels_%1.Dat", u"阶梯水价信息", "Cache.CH_WRLevels", true, nullptr},
    {26, "V_IDType.Dat", u"证件类型信息", "Cache.V_IDType", false, nullptr},
    {27, "CM_SubArea_%1.Dat", u"小区信息", "Cache.CM_SubArea", false, "CompCode"},
    {28, "V_AreaBooks%1.Dat", nullptr, "Cache.V_AreaBooks", false, "CompanyCode"},
};

} // namespace

LookupCache::LookupCache(QString appPath, QString operatorCode)
    : m_appPath(std::move(appPath)), m_operator(std::move(operatorCode)) {}

QString LookupCache::path(const QString& fileName) const {
    return AppPaths(m_appPath).commFile(m_operator, fileName);
}

QString LookupCache::folder() const {
    return AppPaths(m_appPath).commOperatorDir(m_operator);
}

// mkpath also creates missing parent folders and succeeds when the folder is already there, so
// calling this again does no harm.
bool LookupCache::ensureFolder() const {
    const QString dir = folder();
    return !dir.isEmpty() && QDir().mkpath(dir);
}

QString LookupCache::rightsFileName(const QString& operatorCode) {
    return QStringLiteral("UserFuncList_") + operatorCode + QStringLiteral(".Dat");
}

CacheStatement LookupCache::statement(int row, const QString& company, const QString& operatorCode,
                                      bool headCompany) {
    // A row that is neither 3 nor in the table, such as 1 or 29, comes back with only its number
    // set: no file name, procedure or statement.
    CacheStatement s;
    s.row = row;
    // The area tree is the one file filled by a procedure, so it is built here and has no line in
    // the table.
    if (row == 3) {
        s.fileName = areaBookFileName(company);
        s.progress = progressText(u"区册信息");
        s.procedure = QStringLiteral("SY_AreaTree");
        s.args = {company, operatorCode, 3};
        return s;
    }
    for (const RowDef& d : kRows) {
        if (d.row != row)
            continue;
        s.fileName = QString::fromLatin1(d.file);
        // With company "01", "V_Toller_%1.Dat" becomes "V_Toller_01.Dat"; a name without the mark,
        // such as "PR_Flows.Dat", is shared by all companies.
        s.fileName.replace(QStringLiteral("%1"), company);
        // Row 23 has its own full text although its table entry is null; row 28 is null too and
        // stays without progress text.
        if (d.row == 23)
            s.progress = QStringLiteral(" 正在从服务器读取异常类型, 请稍候......");
        else if (d.progress)
            s.progress = progressText(d.progress);
        s.statement = QString::fromLatin1(d.statement);
        if (d.company)
            s.params.insert(QStringLiteral("company"), company);
        // For row 15 and branch company "01" this adds CompCode = "01". The head company gets no
        // such condition and reads the rows of every company, yet its file is still named after
        // its own code.
        if (!headCompany && d.ownFilter)
            s.where = Condition::eq(QString::fromLatin1(d.ownFilter), company);
        return s;
    }
    return s;
}

QList<CacheStatement> LookupCache::loginStatements(const QString& company, const QString& operatorCode,
                                                   bool headCompany) {
    QList<CacheStatement> out;
    for (int row = 3; row <= 28; ++row)
        out << statement(row, company, operatorCode, headCompany);
    return out;
}

void LookupCache::write(TMainDM& dm, ClientDataSet& scratch, const CacheStatement& s) const {
    scratch.close();
    // The scratch dataset is shared by every writer: it is left closed
    // whether or not the file could be written.
    try {
        if (!s.procedure.isEmpty()) {
            const CallResult r = dm.connection().callProcedure(s.procedure, s.args);
            scratch.openFromPacket(r.data);
        } else {
            // Statement, parameters and condition are all set again for each file, even when
            // empty, so nothing of the previous file's query stays in the shared dataset.
            scratch.setStatement(s.statement);
            scratch.setParams(s.params);
            scratch.setWhere(s.where);
            scratch.open();
            // The rest of the rows must be in the dataset before it is saved, as the file is
            // written from what the dataset holds.
            scratch.fetchAll();
        }
        save(scratch, s.fileName);
    } catch (...) {
        scratch.close();
        throw;
    }
    scratch.close();
}

// Uses CommAreaTree as the scratch dataset, so whatever it held is gone and it is closed
// afterwards; a caller that still needs it has to open it again.
void LookupCache::rewrite(TMainDM& dm, const CommonVar& vars, int row) {
    const LookupCache cache(vars.AppPath, vars.CurUserCode);
    cache.ensureFolder();
    cache.write(dm, *dm.CommAreaTree,
                statement(row, vars.CurCompCode, vars.CurUserCode, vars.CompParentNo == 0));
}

void LookupCache::save(const ClientDataSet& dataSet, const QString& fileName) const {
    const QString p = path(fileName);
    // An empty path means the operator code gives no usable folder. The error carries the bare
    // file name because there is no full path to report.
    if (p.isEmpty())
        throw DataSetError(DataSetError::Kind::File, QStringLiteral("Cannot write %1").arg(fileName));
    dataSet.saveToFile(p, ClientDataSet::FileFormat::Binary);
}

void LookupCache::load(ClientDataSet& dataSet, const QString& fileName) const {
    const QString p = path(fileName);
    if (p.isEmpty())
        throw DataSetError(DataSetError::Kind::File, QStringLiteral("Cannot read %1").arg(fileName));
    dataSet.loadFromFile(p);
}

void LookupCache::clear() const {
    const QString dir = folder();
    // This check must stay ahead of QDir: an empty path there means the current directory, whose
    // files would then be deleted.
    if (dir.isEmpty())
        return;
    QDir d(dir);
    if (!d.exists())
        return;
    // Hidden and system files are listed too, since one left behind would keep removeOperator from
    // removing the folder. Subfolders are not touched, and a file that cannot be deleted is passed
    // over without an error.
    for (const QString& f : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        d.remove(f);
}

bool LookupCache::removeOperator(const QString& appPath, const QString& operatorCode) {
    const QString dir = AppPaths(appPath).commOperatorDir(operatorCode.trimmed());
    if (dir.isEmpty() || !QDir(dir).exists())
        return false;
    // rmdir refuses a folder that still holds something, so cached files are not lost here and the
    // caller gets false.
    return QDir().rmdir(dir);
}

QStringList LookupCache::operators(const QString& appPath) {
    return AppPaths(appPath).commOperators();
}

} // namespace aq
