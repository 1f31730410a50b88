#include "MainFrm/LookupCache.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDir>

namespace aq {

namespace {

struct RowDef {
    int row;
    const char* file; ///< "%1" is the company
    const char16_t* progress;
    const char* sql;       ///< ":company" bound when used
    const char* ownFilter; ///< added unless head company ("" none)
    const char* order;
};

QString progressText(const char16_t* what) {
    return QStringLiteral(" 正在从服务器读取") + QString::fromUtf16(what) + QStringLiteral(", 请稍候......");
}

// Rows 4 to 28. A filter in `sql` always applies; `ownFilter` only for a
// company other than the head company.
const RowDef kRows[] = {
    {4, "V_Recorder_%1.Dat", u"抄表员信息", "SELECT * FROM V_Recorder WHERE suComanyCode = :company", "", ""},
    {5, "V_Toller_%1.Dat", u"收费员信息", "SELECT * FROM V_Toller WHERE suComanyCode = :company", "", ""},
    {6, "PR_Flows.Dat", u"流程类型信息", "SELECT * FROM PR_Flows WHERE Enabled = 1", "", ""},
    {7, "RP_MaterialType.Dat", u"材料分类信息", "SELECT * FROM PR_MaterialType", "", ""},
    {8, "PR_States.Dat", u"工程状态信息", "SELECT * FROM PR_States", "", " ORDER BY iState"},
    {9, "PR_NodesFrom.Dat", u"工程表单信息", "SELECT * FROM PR_NodesFrom WHERE Enabled = 1", "", ""},
    {10, "PR_AuditType.Dat", u"工程审批类型信息", "SELECT * FROM PR_AuditType WHERE Enabled = 1", "", ""},
    {11, "V_Worker_%1.Dat", u"工程员信息", "SELECT * FROM V_Worker WHERE suComanyCode = :company", "", ""},
    {12, "RE_States.Dat", u"抄表状态信息", "SELECT StateCode, StateName FROM RE_States", "",
     " ORDER BY StateCode"},
    {13, "V_RE_Range_%1.Dat", u"抄表范围信息", "SELECT * FROM V_RE_Range WHERE suComanyCode = :company", "",
     ""},
    {14, "SY_Users_%1.Dat", u"用户列表信息", "SELECT suUserCode, suUserName, suComanyCode FROM SY_Users",
     " WHERE suComanyCode = :company", ""},
    {15, "CH_WRKinds_%1.Dat", u"用水性质信息", "SELECT * FROM CH_WRKinds", " WHERE CompCode = :company", ""},
    {16, "CH_PRKinds_%1.Dat", u"污水性质信息", "SELECT * FROM CH_PRKinds", " WHERE CompCode = :company", ""},
    {17, "CM_Caliber.Dat", u"水表口径信息", "SELECT * FROM CM_Caliber", "", " ORDER BY Diameter"},
    {18, "CM_type_%1.Dat", u"优惠类型信息", "SELECT DerateCode, DerateName FROM CM_Derate", "", ""},
    {19, "RE_Cycle_%1.Dat", u"抄表周期信息", "SELECT * FROM RE_Cycle", "", ""},
    {20, "CM_Suppliers.Dat", u"水表厂商信息", "SELECT * FROM CM_Suppliers", "", " ORDER BY SupplierCode"},
    {21, "TM_Toll.Dat", u"缴费类型信息", "SELECT * FROM TM_Toll WHERE Isused = 1", "", ""},
    {22, "BK_Banks.Dat", u"银行信息", "SELECT * FROM BK_Banks", "", ""},
    {23, "RE_Novels.Dat", nullptr, "SELECT * FROM RE_Novels", "", ""},
    {24, "RE_Sources_%1.Dat", u"供水来源信息", "SELECT * FROM RE_Sources WHERE CompCode = :company", "", ""},
    {25, "CH_WRLevels_%1.Dat", u"阶梯水价信息", "SELECT * FROM CH_WRLevels WHERE CompCode = :company", "",
     ""},
    {26, "V_IDType.Dat", u"证件类型信息", "SELECT * FROM V_IDType", "", " ORDER BY TypeCode"},
    {27, "CM_SubArea_%1.Dat", u"小区信息", "SELECT * FROM CM_SubArea", " WHERE CompCode = :company",
     " ORDER BY AreaCode"},
    {28, "V_AreaBooks%1.Dat", nullptr,
     "SELECT AreaBook, BookName, CompanyCode, coCompanyName, EmpCode FROM V_AreaBooks",
     " WHERE CompanyCode = :company", " ORDER BY AreaBook"},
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

bool LookupCache::ensureFolder() const {
    const QString dir = folder();
    return !dir.isEmpty() && QDir().mkpath(dir);
}

QString LookupCache::rightsFileName(const QString& operatorCode) {
    return QStringLiteral("UserFuncList_") + operatorCode + QStringLiteral(".Dat");
}

CacheStatement LookupCache::statement(int row, const QString& company, const QString& operatorCode,
                                      bool headCompany) {
    CacheStatement s;
    s.row = row;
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
        s.fileName.replace(QStringLiteral("%1"), company);
        if (d.row == 23)
            s.progress = QStringLiteral(" 正在从服务器读取异常类型, 请稍候......");
        else if (d.progress)
            s.progress = progressText(d.progress);
        s.sql = QString::fromLatin1(d.sql);
        if (!headCompany)
            s.sql += QString::fromLatin1(d.ownFilter);
        s.sql += QString::fromLatin1(d.order);
        if (s.sql.contains(QLatin1String(":company")))
            s.params.insert(QStringLiteral("company"), company);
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
            scratch.setCommandText(s.sql);
            scratch.setParams(s.params);
            scratch.open();
            scratch.fetchAll();
        }
        save(scratch, s.fileName);
    } catch (...) {
        scratch.close();
        throw;
    }
    scratch.close();
}

void LookupCache::rewrite(TMainDM& dm, const CommonVar& vars, int row) {
    const LookupCache cache(vars.AppPath, vars.CurUserCode);
    cache.ensureFolder();
    cache.write(dm, *dm.CommAreaTree,
                statement(row, vars.CurCompCode, vars.CurUserCode, vars.CompParentNo == 0));
}

void LookupCache::save(const ClientDataSet& dataSet, const QString& fileName) const {
    const QString p = path(fileName);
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
    if (dir.isEmpty())
        return;
    QDir d(dir);
    if (!d.exists())
        return;
    for (const QString& f : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        d.remove(f);
}

bool LookupCache::removeOperator(const QString& appPath, const QString& operatorCode) {
    const QString dir = AppPaths(appPath).commOperatorDir(operatorCode.trimmed());
    if (dir.isEmpty() || !QDir(dir).exists())
        return false;
    return QDir().rmdir(dir);
}

QStringList LookupCache::operators(const QString& appPath) {
    return AppPaths(appPath).commOperators();
}

} // namespace aq
