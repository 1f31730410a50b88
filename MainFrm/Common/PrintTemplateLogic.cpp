/*
 * Turns the current row of cdsPrintCom into a TemplateRow, and from that row loads, saves and
 * permission-checks a print template. A caller takes currentRow() first and passes the result on,
 * so load() and saveDesign() work on that snapshot even if the dataset moves. Both branch on
 * isSaveDB to choose between the database body and the workstation file, and report failures as
 * operator text instead of exceptions for the error types they catch. reportValue() supplies the
 * data side, answering variables from the session, the company table or a control of the calling
 * window.
 */
#include "MainFrm/Common/PrintTemplateLogic.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/AppPaths.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace aq {

namespace {

// A column the query did not deliver and a null value both read as false, so a row with fewer
// columns still loads.
bool flagOf(ClientDataSet& ds, const char* name)
{
    const int i = ds.fieldIndex(QString::fromLatin1(name));
    if (i < 0)
        return false;
    const Field f = ds.field(i);
    return !f.isNull() && TMainDM::toBool(f.value());
}

QString textOf(ClientDataSet& ds, const char* name)
{
    const int i = ds.fieldIndex(QString::fromLatin1(name));
    return i < 0 ? QString() : ds.field(i).asString();
}

} // namespace

TemplateRow PrintTemplateLogic::currentRow() const
{
    TemplateRow r;
    ClientDataSet& ds = *m_dm.cdsPrintCom;
    if (!ds.isActive() || ds.isEmpty())
        return r;
    // A missing or non-numeric ID becomes 0, which valid() rejects.
    r.id = textOf(ds, "ID").toInt();
    r.formName = textOf(ds, "FrmName");
    r.title = textOf(ds, "RepTitle");
    // Trimmed because mayUse() compares exactly: a code of blanks must count as empty, that is
    // shared.
    r.company = textOf(ds, "CompCode").trimmed();
    r.isDefault = flagOf(ds, "IsDefault");
    r.preview = flagOf(ds, "Preview");
    r.showProgress = flagOf(ds, "ShowProgress");
    r.showPrintDialog = flagOf(ds, "ShowPrintDialog");
    r.isSaveDB = flagOf(ds, "IsSaveDB");
    const int t = ds.fieldIndex(QStringLiteral("UpdateTime"));
    if (t >= 0)
        r.updateTime = ds.field(t).asDateTime();
    return r;
}

// Builds the path from the same title and ID that LoadReport uses for its working copy, so a saved
// design is what the next load reads.
QString PrintTemplateLogic::templateFile(const TemplateRow& row) const
{
    return AppPaths(m_dm.vars().AppPath).reportFile(row.title, QString::number(row.id));
}

PrintTemplateLogic::Load PrintTemplateLogic::load(const TemplateRow& row, TemplateKind kind,
                                                  const ClientDataSet* data, report::ReportDocument& document,
                                                  QString& error, const QList<TemplateColumn>& columns) const
{
    if (!row.valid()) {
        error = QStringLiteral("请先选择一个样式。");
        return Load::Missing;
    }
    QByteArray body;
    try {
        bool ok = false;
        // For a file row this may also write the working copy. A false ok means neither a readable
        // file nor a database row was found, which is kept apart from a server failure: Missing
        // here, Failed below.
        body = LoadReport(m_dm, row.isSaveDB, row.title, QString::number(row.id), &ok);
        if (!ok) {
            error = QStringLiteral("样式“%1”已不存在。").arg(row.title.trimmed());
            return Load::Missing;
        }
    } catch (const ServerError& e) {
        error = e.message();
        return Load::Failed;
    }
    try {
        // A body of whitespace counts as never designed. If either call throws, the assignment
        // does not happen and the caller's document keeps its former content.
        document = body.trimmed().isEmpty() ? DefaultTemplate(row.formName, row.title, kind, data, columns)
                                            : report::ReportDocument::fromBytes(body);
    } catch (const report::ReportError& e) {
        error = QStringLiteral("样式“%1”无法使用：%2").arg(row.title.trimmed(), e.message());
        return Load::Failed;
    }
    return Load::Loaded;
}

bool PrintTemplateLogic::saveDesign(const TemplateRow& row, const report::ReportDocument& document,
                                    QString& error) const
{
    const QByteArray body = document.toBytes();
    if (row.isSaveDB) {
        try {
            if (!SaveReportToDB(m_dm, QString::number(row.id), body)) {
                // Deleted meanwhile: nothing was stored, and the design would be lost unnoticed.
                error = QStringLiteral("保存失败：样式“%1”已被删除。").arg(row.title.trimmed());
                return false;
            }
        } catch (const ServerError& e) {
            error = e.message();
            return false;
        }
        return true;
    }
    const QString path = templateFile(row);
    if (path.isEmpty()) {
        error = QStringLiteral("样式名称不能为空。");
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves the previous design in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size() || !f.commit()) {
        error = QStringLiteral("无法写入样式文件 %1：%2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// The comparison is exact and case-sensitive; an empty company passes for every session.
bool PrintTemplateLogic::mayUse(const TemplateRow& row) const
{
    return row.company.isEmpty() || row.company == m_dm.vars().CurCompCode;
}

bool PrintTemplateLogic::isHeadCompany() const { return m_dm.vars().CompParentNo == 0; }

QStringList PrintTemplateLogic::variableNames()
{
    return {QStringLiteral("操作员"),   QStringLiteral("操作员代码"), QStringLiteral("报表标题"),
            QStringLiteral("公司名称"), QStringLiteral("公司地址"),   QStringLiteral("公司电话"),
            QStringLiteral("公司传真"), QStringLiteral("公司帐号"),   QStringLiteral("开户银行"),
            QStringLiteral("开户名称"), QStringLiteral("公司备注")};
}

// Fixed names are tried first, then the company table, and the "p" prefix last. A true result
// means the name is known, even if its value is empty.
bool PrintTemplateLogic::reportValue(const QString& name, QVariant& value, QWidget* callerForm) const
{
    const CommonVar& v = m_dm.vars();
    if (name == QStringLiteral("操作员")) {
        value = v.CurUserName;
        return true;
    }
    if (name == QStringLiteral("操作员代码")) {
        value = v.CurUserCode;
        return true;
    }
    if (name == QStringLiteral("报表标题")) {
        value = currentRow().title;
        return true;
    }
    static const std::pair<const char*, const char*> company[] = {
        {"公司名称", "coCompanyName"}, {"公司地址", "coAddress"},   {"公司电话", "coTel"},
        {"公司传真", "coFax"},         {"公司帐号", "coBankAccount"}, {"开户银行", "coBank"},
        {"开户名称", "coBankName"},    {"公司备注", "coDesc"}};
    for (const auto& [variable, column] : company) {
        if (name != QString::fromUtf8(variable))
            continue;
        // The session company's row (the head company's operators have them all).
        ClientDataSet& c = *m_dm.SY_Company;
        const QString col = QString::fromLatin1(column);
        value = QString();
        if (c.isActive() && !c.isEmpty() && c.fieldIndex(col) >= 0) {
            const QString key = QStringLiteral("coCompanyCode");
            // The key column is looked up first to learn whether the session company has a row.
            // Looking up only the wanted column could not tell a missing row from a null value.
            // Without such a row the current row answers.
            const bool own = !c.lookup(key, {v.CurCompCode}, key).isNull();
            value = own ? c.lookup(key, {v.CurCompCode}, col).toString() : c.fieldByName(col).asString();
        }
        return true;
    }
    // Only a lower-case "p" matches. With no form or no such control the variable still counts as
    // answered, with an empty string.
    if (name.startsWith(u'p')) {
        value = GetControlValue(callerForm, name);
        return true;
    }
    return false;
}

} // namespace aq
