/*
 * Edits one report as a master row with its parameters as detail lines. The widgets and datasets
 * belong to this dialog, while a ReportDefinitionLogic working on the same two datasets supplies
 * the type list, the catalogue, new-row values and validation. FormShow opens those lists before
 * the base class shows the form, and FDataSetAfterOpen then gives the detail its report name and
 * fills in a new report. Saving moves the type box into the master, runs the input checks and the
 * validation, and leaves the write to the base form's logic. The name box is locked again after
 * the steps that can change the number of parameters.
 */
#include "MainFrm/Common/RP_ReportMngDlgFrm.h"

#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <functional>

namespace aq {

namespace {

/// The pick list of catalogue names: read again each time it opens.
class PickList : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Runs before the popup is drawn, so the items it loads are the ones the operator sees. An
    // empty function is allowed and leaves the list as it is.
    std::function<void()> beforePopup;
    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

// Fields the dataset lacks are skipped. Field names are plain ASCII, but the labels are UTF-8 and
// have to be decoded as such.
void labelFields(ClientDataSet& ds, std::initializer_list<std::pair<const char*, const char*>> labels)
{
    for (const auto& [field, label] : labels)
        if (ds.fieldIndex(QString::fromLatin1(field)) >= 0)
            ds.setDisplayLabel(QString::fromLatin1(field), QString::fromUtf8(label));
}

// Insert counts as editing too, so a new report that has not been posted yet accepts input like
// one being modified.
bool mngEditing(const ClientDataSet& ds)
{
    return ds.state() == ClientDataSet::State::Edit || ds.state() == ClientDataSet::State::Insert;
}

} // namespace

TRP_ReportMngDlgFrm::TRP_ReportMngDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TMDComFrm(dm, messages, parent)
{
    setObjectName(QStringLiteral("RP_ReportMngDlgFrm"));
    setWindowTitle(QStringLiteral("报表管理"));
    setProperty("Tag", 9902);
    Label11->setText(QStringLiteral("   定义自定义报表:执行的报表过程和它的参数。"));
    setStatement(QStringLiteral("RP_Reports.card"));
    cdsDetail->setStatement(QStringLiteral("RP_Params.card"));
    cdsDetail->setUpdateTable(QStringLiteral("RP_Params"));
    // Ties the lines to the master by name: rpReportName of a line holds the rptName of its
    // report. This is why the name must stand before a line is added and is locked afterwards.
    FDataSet->addDetail(cdsDetail, QStringLiteral("rptName"), QStringLiteral("rpReportName"));
    // The logic keeps references to these two datasets and does not own them, so it sees the same
    // rows and edit states as the form.
    m_definition = std::make_unique<ReportDefinitionLogic>(dm, messages, *FDataSet, *cdsDetail);

    auto* grid = new QGridLayout(pnlMaster);
    // Messages name a field by the label the operator reads beside it.
    auto edit = [&](QLineEdit*& e, const char* field, const QString& shown) {
        e = new QLineEdit(pnlMaster);
        e->setObjectName(QString::fromLatin1(field));
        bindField(e, QString::fromLatin1(field), shown);
    };
    edit(rptName, "rptName", QStringLiteral("报表名称"));
    edit(rptRunProcName, "rptRunProcName", QStringLiteral("执行命令"));
    rptRunProcName->setToolTip(QStringLiteral("服务器登记的报表过程名称,例如 RP_BillList"));
    edit(rptFunCode, "rptFunCode", QStringLiteral("功能代码"));
    rptFunCode->setToolTip(QStringLiteral("运行报表所需的功能代码,0 为所有操作员都可运行"));
    edit(rptDesc, "rptDesc", QStringLiteral("备注"));
    // Not bound with bindField like the other inputs: the box shows the type's name but the master
    // stores its id, so loadType and storeType carry the value across by hand.
    rptTypeid = new QComboBox(pnlMaster);
    rptTypeid->setObjectName(QStringLiteral("rptTypeid"));
    rptGraph = new QCheckBox(QStringLiteral("月结报表"), pnlMaster);
    rptGraph->setObjectName(QStringLiteral("rptGraph"));
    bindField(rptGraph, QStringLiteral("rptGraph"), rptGraph->text());
    auto* pick = new PickList(pnlMaster);
    pick->beforePopup = [this] { fillPickList(); };
    cbParamName = pick;
    cbParamName->setObjectName(QStringLiteral("cbParamName"));
    cbParamName->setToolTip(QStringLiteral("从报表参数中选择当前参数"));
    // activated is emitted only when the operator chooses an item, not when code sets the index.
    // Following the current line or refilling the list therefore never copies catalogue values
    // over a line.
    connect(cbParamName, &QComboBox::activated, this,
            [this](int index) { pickParameter(cbParamName->itemText(index)); });

    const auto label = [this](const QString& text) { return new QLabel(text, pnlMaster); };
    grid->addWidget(label(QStringLiteral("报表名称")), 0, 0);
    grid->addWidget(rptName, 0, 1);
    grid->addWidget(label(QStringLiteral("报表类型")), 0, 2);
    grid->addWidget(rptTypeid, 0, 3);
    grid->addWidget(label(QStringLiteral("执行命令")), 1, 0);
    grid->addWidget(rptRunProcName, 1, 1);
    grid->addWidget(label(QStringLiteral("功能代码")), 1, 2);
    grid->addWidget(rptFunCode, 1, 3);
    grid->addWidget(label(QStringLiteral("备    注")), 2, 0);
    grid->addWidget(rptDesc, 2, 1);
    grid->addWidget(rptGraph, 2, 3);
    grid->addWidget(label(QStringLiteral("参数名称")), 3, 0);
    grid->addWidget(cbParamName, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    dxDBGrid1->addColumn(QStringLiteral("rpParamSeq"), QStringLiteral("序号"), 50);
    dxDBGrid1->addColumn(QStringLiteral("rpParamsName"), QStringLiteral("参数名称"), 120);
    dxDBGrid1->addColumn(QStringLiteral("rpParamTitle"), QStringLiteral("参数标题"), 150);
    dxDBGrid1->addColumn(QStringLiteral("rpMustAValue"), QStringLiteral("必填"), 50);
    dxDBGrid1->addColumn(QStringLiteral("rpDefaultValue"), QStringLiteral("默认值"), 120);
    dxDBGrid1->setKeyField(QStringLiteral("rpParamSeq"));

    // The pick list shows the current parameter's name.
    connect(cdsDetail, &ClientDataSet::currentChanged, this, [this] {
        if (!cdsDetail->isActive() || cdsDetail->isEmpty())
            return;
        const QSignalBlocker block(cbParamName);
        // findText gives -1 for a name that is not in the list, which leaves the box without a
        // selection.
        cbParamName->setCurrentIndex(
            cbParamName->findText(cdsDetail->fieldByName(QStringLiteral("rpParamsName")).asString().trimmed()));
    });
    resize(720, 520);
}

TRP_ReportMngDlgFrm::~TRP_ReportMngDlgFrm() = default;

void TRP_ReportMngDlgFrm::FormShow()
{
    try {
        // Must come before the base FormShow: it stores the mode and the type id that
        // initNewReport writes into a new report, and loads the types that loadType looks up.
        m_definition->openLists(mode(), SelectedTypeId);
        const QSignalBlocker block(rptTypeid);
        rptTypeid->clear();
        ClientDataSet& types = m_definition->types();
        // Each item shows the type's name and carries its id as item data, which is what findData
        // and currentData work with.
        for (int r = 0; r < types.recordCount(); ++r)
            rptTypeid->addItem(TMainDM::toText(types.valueAt(r, types.fieldIndex(QStringLiteral("TypeName")))).trimmed(),
                               TMainDM::toInt(types.valueAt(r, types.fieldIndex(QStringLiteral("id")))));
        fillPickList();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    TMDComFrm::FormShow();
    // Without an open master there is no row to read the type or the name from, so the rest is
    // left out.
    if (!FDataSet->isActive())
        return;
    loadType();
    lockName();
    if (mode() == EditModeKind::Add)
        rptName->setFocus();
}

void TRP_ReportMngDlgFrm::FDataSetAfterOpen()
{
    const bool adding = mode() == EditModeKind::Add;
    labelFields(*FDataSet, {{"rptName", "报表名称"},
                            {"rptTypeid", "报表类型"},
                            {"rptRunProcName", "执行命令"},
                            {"rptFunCode", "功能代码"},
                            {"rptGraph", "月结报表"},
                            {"rptDesc", "备    注"}});
    // The opened report's parameters only (none for a new one).
    if (!cdsDetail->isActive()) {
        cdsDetail->setParams({{QStringLiteral("name"),
                               adding ? QString() : FDataSet->fieldByName(QStringLiteral("rptName")).asString().trimmed()}});
        cdsDetail->setWhere(adding ? Condition::none() : Condition{});
    }
    TMDComFrm::FDataSetAfterOpen();
    labelFields(*cdsDetail, {{"rpParamSeq", "序号"},
                             {"rpParamsName", "参数名称"},
                             {"rpParamTitle", "参数标题"},
                             {"rpMustAValue", "必填"},
                             {"rpDefaultValue", "默认值"}});
    // The starting values are written only into a row that is being inserted, because setting them
    // needs an editable row.
    if (adding && FDataSet->state() == ClientDataSet::State::Insert)
        m_definition->initNewReport();
    loadType();
    lockName();
}

void TRP_ReportMngDlgFrm::loadType()
{
    if (!FDataSet->isActive() || FDataSet->isEmpty())
        return;
    const QSignalBlocker block(rptTypeid);
    // The stored id is looked up among the item data. An id that is not among the listed types
    // gives -1 and an empty box, and storeType then leaves the field alone.
    rptTypeid->setCurrentIndex(rptTypeid->findData(FDataSet->fieldByName(QStringLiteral("rptTypeid")).asInteger()));
    rptTypeid->setEnabled(mngEditing(*FDataSet));
}

void TRP_ReportMngDlgFrm::storeType()
{
    if (!mngEditing(*FDataSet) || rptTypeid->currentIndex() < 0)
        return;
    Field type = FDataSet->fieldByName(QStringLiteral("rptTypeid"));
    const int chosen = rptTypeid->currentData().toInt();
    // The field is written only when the choice differs, so an unchanged type causes no write.
    // Null is tested separately because asInteger could give a number equal to the chosen id.
    if (type.isNull() || type.asInteger() != chosen)
        type.setValue(chosen);
}

void TRP_ReportMngDlgFrm::lockName()
{
    // A saved report's parameters are tied to its name, and so are new
    // parameters once they exist.
    const bool adding = mode() == EditModeKind::Add && FDataSet->isActive() &&
                        FDataSet->state() == ClientDataSet::State::Insert;
    const bool hasParameters = cdsDetail->isActive() && cdsDetail->recordCount() > 0;
    // A new report without lines can be renamed. Adding the first parameter locks the box, and
    // deleting the last one frees it again as long as the master is still being inserted.
    rptName->setEnabled(adding && !hasParameters);
}

void TRP_ReportMngDlgFrm::fillPickList()
{
    try {
        // When the catalogue cannot be read, the method returns before clear(), so the old items
        // stay in the box.
        m_definition->refreshCatalogue();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return;
    }
    // The shown name is remembered because clear() drops it. It is selected again after the
    // refill, or nothing is if the catalogue no longer holds it.
    const QString current = cbParamName->currentText();
    const QSignalBlocker block(cbParamName);
    cbParamName->clear();
    ClientDataSet& names = m_definition->catalogue();
    const int name = names.fieldIndex(QStringLiteral("pParamName"));
    const int title = names.fieldIndex(QStringLiteral("pParamTitle"));
    for (int r = 0; r < names.recordCount(); ++r) {
        const QString n = TMainDM::toText(names.valueAt(r, name)).trimmed();
        cbParamName->addItem(n);
        // Row r and item r match because the box was just cleared and each row adds exactly one
        // item. Skipping a row in this loop would put the titles on the wrong names.
        cbParamName->setItemData(r, TMainDM::toText(names.valueAt(r, title)).trimmed(), Qt::ToolTipRole);
    }
    cbParamName->setCurrentIndex(cbParamName->findText(current));
}

void TRP_ReportMngDlgFrm::pickParameter(const QString& name)
{
    // Lines can be changed only while the master is being edited, and there must be a current line
    // to receive the name.
    if (!m_logic->masterEditing() || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    try {
        cdsDetail->setReadOnly(false);
        m_definition->pickParameter(name);
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TRP_ReportMngDlgFrm::SetDetailActions()
{
    TMDComFrm::SetDetailActions();
    // The lock depends on the number of lines, so it is worked out again whenever the detail
    // actions are.
    lockName();
}

void TRP_ReportMngDlgFrm::actNewExecute()
{
    if (!m_logic->masterEditing())
        return;
    try {
        // The name as typed is what the new parameter takes.
        storeControls();
        storeType();
        cdsDetail->setReadOnly(false);
        // Returns false, after showing its own message, when the report has no name yet. The focus
        // then stays where it was.
        if (m_definition->appendParameter())
            dxDBGrid1->setFocus();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    lockName();
}

void TRP_ReportMngDlgFrm::actDelExecute()
{
    TMDComFrm::actDelExecute();
    lockName();
}

// Returns true only when the save went through. The type goes into the master first, since the box
// is not bound and validate reads the field. The inherited input checks follow, then the report
// rules, and the first step that fails ends the save.
bool TRP_ReportMngDlgFrm::SaveMasterDetail()
{
    try {
        storeType();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return false;
    }
    if (!CheckMasterInput() || !CheckDetailInput())
        return false;
    QString problem;
    try {
        problem = m_definition->validate();
    } catch (const std::exception& e) {
        problem = QStringLiteral("错误原因：") + exceptionText(e);
    }
    if (!problem.isEmpty()) {
        // validate posts both datasets before it checks them, so a refused report may be back in
        // browse state. Reopening the edit lets the operator correct it in place, and the state
        // test avoids starting an edit that is already under way.
        ShowHint(m_msg, problem);
        // Back to editing with what the operator typed.
        if (FDataSet->isActive() && !FDataSet->isEmpty() && !FDataSet->isReadOnly() && !mngEditing(*FDataSet))
            FDataSet->edit();
        return false;
    }
    // The report and its parameters in one apply, one transaction.
    return m_logic->save();
}

void TRP_ReportMngDlgFrm::BitBtn1Click()
{
    TMDComFrm::BitBtn1Click();
    // "保存并新增": the next report starts in the name box.
    if (isVisible() && mode() == EditModeKind::Add) {
        loadType();
        lockName();
        rptName->setFocus();
    }
}

} // namespace aq
