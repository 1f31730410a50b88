/*
 * Holds the rules for defining a report and its parameters, apart from any window. It works either
 * on datasets of its own, opened with open(), or on a form's master and detail, for which
 * openLists() loads only the types and the catalogue. Both ways store the mode and the type id,
 * which later calls rely on: initNewReport writes the type, and validate uses the mode to decide
 * whether the name may still differ. Lines are added with appendParameter and filled from the
 * catalogue by pickParameter, and save validates before it applies anything.
 */
#include "MainFrm/Common/ReportDefinitionLogic.h"

#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"

#include <QRegularExpression>
#include <QSet>

namespace aq {

namespace {

// A missing field reads as empty text, so callers treat it like a blank value.
QString fieldText(ClientDataSet& ds, const char* name)
{
    const int i = ds.fieldIndex(QString::fromLatin1(name));
    return i < 0 ? QString() : ds.field(i).asString().trimmed();
}

void setField(ClientDataSet& ds, const char* name, const QVariant& value)
{
    // Only a browsing dataset is switched to edit. A row being inserted or edited keeps its state.
    if (ds.state() == ClientDataSet::State::Browse)
        ds.edit();
    ds.fieldByName(QString::fromLatin1(name)).setValue(value);
}

Condition noRow()
{
    Condition c;
    c.op = CondOp::None;
    return c;
}

} // namespace

// The stand-alone form: it owns master and detail, and open() has to give them a connection and
// link them.
ReportDefinitionLogic::ReportDefinitionLogic(TMainDM& dm, MessageSeam& messages)
    : m_dm(dm), m_msg(messages), m_ownMaster(std::make_unique<ClientDataSet>()),
      m_ownDetail(std::make_unique<ClientDataSet>()), m_master(m_ownMaster.get()), m_detail(m_ownDetail.get()),
      m_types(std::make_unique<ClientDataSet>()), m_catalogue(std::make_unique<ClientDataSet>())
{
    m_master->setStatement(QStringLiteral("RP_Reports.card"));
    m_detail->setStatement(QStringLiteral("RP_Params.card"));
    m_detail->setUpdateTable(QStringLiteral("RP_Params"));
    m_types->setStatement(QStringLiteral("RP_Type.children"));
    m_catalogue->setStatement(QStringLiteral("RP_ParamList.names"));
}

// The borrowed form: the caller owns both datasets, sets their statements and must keep them alive
// as long as this object.
ReportDefinitionLogic::ReportDefinitionLogic(TMainDM& dm, MessageSeam& messages, ClientDataSet& master,
                                             ClientDataSet& detail)
    : m_dm(dm), m_msg(messages), m_master(&master), m_detail(&detail),
      m_types(std::make_unique<ClientDataSet>()), m_catalogue(std::make_unique<ClientDataSet>())
{
    m_types->setStatement(QStringLiteral("RP_Type.children"));
    m_catalogue->setStatement(QStringLiteral("RP_ParamList.names"));
}

ReportDefinitionLogic::~ReportDefinitionLogic()
{
    // The detail goes before its master.
    m_ownDetail.reset();
    // For borrowed datasets both owning pointers are null and these resets do nothing, so the
    // caller's datasets are left alone.
    m_ownMaster.reset();
}

bool ReportDefinitionLogic::isIdentifier(const QString& name)
{
    // "Date_1" passes, while "1Date", "my date" and an empty name do not.
    static const QRegularExpression id(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return id.match(name).hasMatch();
}

void ReportDefinitionLogic::refreshCatalogue()
{
    m_catalogue->close();
    m_catalogue->setConnection(&m_dm.connection());
    m_catalogue->open();
}

// Returns false when the server refuses, with a hint, or when no report has this recNo, without
// one. recNo is not used in Add mode.
bool ReportDefinitionLogic::open(EditModeKind mode, qint64 recNo, int selectedTypeId)
{
    m_mode = mode;
    m_typeId = selectedTypeId;
    try {
        for (ClientDataSet* ds : {m_master, m_detail, m_types.get(), m_catalogue.get()})
            ds->setConnection(&m_dm.connection());
        m_types->close();
        m_types->open();
        refreshCatalogue();
        // Both are closed before new conditions are set, the detail first because it hangs on the
        // master.
        m_detail->close();
        m_master->close();
        if (mode == EditModeKind::Add) {
            m_master->setWhere(noRow());
            m_master->open();
            m_detail->setParams({{QStringLiteral("name"), QString()}});
            m_detail->open();
        } else {
            m_master->setWhere(Condition::eq(QStringLiteral("RecNo"), recNo));
            m_master->open();
            if (m_master->isEmpty())
                return false;
            // The lines are selected by report name, so the master has to be open and on its row
            // before this parameter can be set.
            m_detail->setParams({{QStringLiteral("name"), fieldText(*m_master, "rptName")}});
            m_detail->open();
        }
        // The link is made once. A later open(), such as the one from reopenForNext, finds it in
        // place.
        if (!m_detail->master())
            m_master->addDetail(m_detail, QStringLiteral("rptName"), QStringLiteral("rpReportName"));
        if (mode == EditModeKind::Add)
            appendReport();
        else if (mode == EditModeKind::View) {
            m_master->setReadOnly(true);
            m_detail->setReadOnly(true);
        }
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
        return false;
    }
    return true;
}

void ReportDefinitionLogic::openLists(EditModeKind mode, int selectedTypeId)
{
    m_mode = mode;
    m_typeId = selectedTypeId;
    m_types->close();
    m_types->setConnection(&m_dm.connection());
    m_types->open();
    refreshCatalogue();
}

void ReportDefinitionLogic::appendReport()
{
    m_master->append();
    initNewReport();
}

void ReportDefinitionLogic::initNewReport()
{
    // The master must already be in an inserted row here, as these writes do not start an edit
    // themselves.
    m_master->fieldByName(QStringLiteral("rptTypeid")).setValue(m_typeId);
    for (const char* flag : {"rptCustomRpt", "rptGraph"})
        m_master->fieldByName(QString::fromLatin1(flag)).setValue(false);
    m_master->fieldByName(QStringLiteral("rptFunCode")).setValue(0);
}

bool ReportDefinitionLogic::appendParameter()
{
    if (fieldText(*m_master, "rptName").isEmpty()) {
        m_msg.showMessage(kHintCaption(), QStringLiteral(" 报表名称不能为空，请先输入报表名称！ "), MsgIcon::Warning);
        return false;
    }
    int seq = 0;
    for (int r = 0; r < m_detail->recordCount(); ++r)
        seq = std::max(seq, TMainDM::toInt(m_detail->valueAt(r, m_detail->fieldIndex(QStringLiteral("rpParamSeq")))));
    m_detail->append();
    m_detail->fieldByName(QStringLiteral("rpParamSeq")).setValue(seq + 1);
    m_detail->fieldByName(QStringLiteral("rpMustAValue")).setValue(false);
    return true;
}

void ReportDefinitionLogic::pickParameter(const QString& catalogueName)
{
    // locate also moves the catalogue to the entry found, and the title and default below are read
    // from that row. An unknown name leaves the line unchanged.
    if (!m_catalogue->locate(QStringLiteral("pParamName"), {catalogueName}))
        return;
    setField(*m_detail, "rpParamsName", catalogueName);
    setField(*m_detail, "rpParamTitle", fieldText(*m_catalogue, "pParamTitle"));
    setField(*m_detail, "rpDefaultValue", fieldText(*m_catalogue, "pParamDefault"));
}

// Returns the first problem as text to show, or an empty string when the definition is sound.
// Refresh the catalogue beforehand if it may have changed, because the names are checked against
// the loaded copy.
QString ReportDefinitionLogic::validate()
{
    // Pending edits are posted first, so the checks below read what the operator last entered.
    m_master->checkBrowseMode();
    m_detail->checkBrowseMode();
    if (fieldText(*m_master, "rptName").isEmpty())
        return QStringLiteral("报表名称不能为空！");
    if (m_mode != EditModeKind::Add) {
        // The parameters are tied to the name it was saved with.
        const int at = m_master->fieldIndex(QStringLiteral("rptName"));
        // Compares the name with the value the row was loaded with, so typing a new name and then
        // restoring the old one passes.
        if (TMainDM::toText(m_master->currentOldValue(at)).trimmed() != fieldText(*m_master, "rptName"))
            return QStringLiteral("报表名称保存后不能修改！");
    }
    if (!m_types->locate(QStringLiteral("id"), {m_master->fieldByName(QStringLiteral("rptTypeid")).value()}))
        return QStringLiteral("报表类型不能为空！");
    if (fieldText(*m_master, "rptRunProcName").isEmpty())
        return QStringLiteral("执行命令不能为空！");
    QSet<QString> names;
    QSet<int> seqs;
    const int nameAt = m_detail->fieldIndex(QStringLiteral("rpParamsName"));
    const int seqAt = m_detail->fieldIndex(QStringLiteral("rpParamSeq"));
    for (int r = 0; r < m_detail->recordCount(); ++r) {
        const QString name = TMainDM::toText(m_detail->valueAt(r, nameAt)).trimmed();
        const int seq = TMainDM::toInt(m_detail->valueAt(r, seqAt));
        if (name.isEmpty())
            return QStringLiteral("第 %1 个参数没有参数名称！").arg(r + 1);
        if (!isIdentifier(name))
            return QStringLiteral("参数名称“%1”只能由字母、数字和下划线组成,且不能以数字开头！").arg(name);
        if (!m_catalogue->locate(QStringLiteral("pParamName"), {name}))
            return QStringLiteral("参数“%1”不在报表参数中,请先定义该参数！").arg(name);
        // Names are compared without regard to case, so "Date" and "date" count as the same
        // parameter.
        if (names.contains(name.toLower()))
            return QStringLiteral("参数“%1”重复！").arg(name);
        // Numbers must be positive and unique but need not be consecutive: 1, 2, 6 is accepted, 0
        // or a second 2 is not.
        if (seq <= 0 || seqs.contains(seq))
            return QStringLiteral("参数“%1”的序号无效或重复！").arg(name);
        names.insert(name.toLower());
        seqs.insert(seq);
    }
    return QString();
}

bool ReportDefinitionLogic::save()
{
    try {
        const QString problem = validate();
        if (!problem.isEmpty()) {
            ShowHint(m_msg, problem);
            return false;
        }
        QString refusal;
        m_master->setReconcileHandler([&refusal](const ClientDataSet::ReconcileInfo& info, Row&) {
            if (refusal.isEmpty())
                refusal = EditDialogLogic::reconcileText(info.message);
            return ClientDataSet::ReconcileAction::Skip;
        });
        // All or nothing: the report and its parameters.
        if (m_master->applyUpdates(0) != 0) {
            ShowHintError(m_msg, QStringLiteral("错误原因：") + refusal);
            return false;
        }
        // Once saved, the report counts as existing, so a further validate holds it to its saved
        // name.
        if (m_mode == EditModeKind::Add)
            m_mode = EditModeKind::Modify;
        return true;
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + QString::fromUtf8(e.what()));
    }
    return false;
}

void ReportDefinitionLogic::reopenForNext()
{
    // Keeps the type id of the last open, so the next new report starts with the same type.
    open(EditModeKind::Add, 0, m_typeId);
}

} // namespace aq
