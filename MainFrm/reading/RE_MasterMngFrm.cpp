/*
 * Shows the master customers in a tree and, for the current one, a data box, its sub meters and
 * its own meters. Choosing a master runs dxDBTreeMasterClick, which fills the box from cdsMaster
 * and reopens both meter lists with the CustID as parameter. The box is not bound to the dataset:
 * adding or editing opens a row in cdsMaster, the input stays in the widgets, and saving copies it
 * into the row, posts it and applies it. m_editing guards this path, since tree clicks are ignored
 * and the other master and sub meter actions refuse while it is set. Outside an edit cdsMaster is
 * kept read-only, so New and Edit lift that and Save and Cancel restore it.
 */
#include "MainFrm/reading/RE_MasterMngFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/EditDialogLogic.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "MainFrm/pickers/MeterQueryDlg1Frm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq {

namespace {

// Title of both confirmation questions, deleting a master and removing sub meters.
const QString kMasterMngCaption = QStringLiteral("系统提示");

// Reads the row the cursor stands on, so callers first make sure that the dataset is open and has
// a row. The trimming matters because the results serve as keys for server calls.
QString field(ClientDataSet* ds, const char* name) {
    return ds->fieldByName(QString::fromLatin1(name)).asString().trimmed();
}

} // namespace

// Configures the widgets, datasets and actions that the base form has already created and adds its
// own between them. The closing setEditing(false) touches the edits, the combos and the sub meter
// actions, so it has to stay after their creation.
TRE_MasterMngFrm::TRE_MasterMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_MasterMngFrm"));
    setWindowTitle(QStringLiteral("总分表管理"));
    // The search group of the base form has no use here; actQueryExecute is overridden to do
    // nothing as well.
    GroupBox1->setVisible(false);

    // The masters in the tree: a flat list (no master names another).
    RzGroup1->setCaption(QStringLiteral("总表用户"));
    cdsMaster->setStatement(QStringLiteral("CM_MasterMeter"));
    dxDBTreeMaster->addColumn(QStringLiteral("CustID"), QStringLiteral("用户编号"), 90);
    dxDBTreeMaster->addColumn(QStringLiteral("FullName"), QStringLiteral("用户名称"), 120);
    dxDBTreeMaster->setTreeFields(QStringLiteral("RecNo"), QStringLiteral("PartDesc"));
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });

    // The data box.
    auto* client = qobject_cast<QVBoxLayout*>(Panel1->layout());
    grpMaster = new QGroupBox(QStringLiteral("总表用户信息"), Panel1);
    auto* form = new QFormLayout(grpMaster);
    edtCustID = new QLineEdit(grpMaster);
    edtCustID->setObjectName(QStringLiteral("edtCustID"));
    edtFullName = new QLineEdit(grpMaster);
    edtAddress = new QLineEdit(grpMaster);
    cbCalcType = new QComboBox(grpMaster);
    // The item index is the value stored in CalcType: 0 leaves the difference with the master
    // customer, 1 shares it among the sub meters. Reordering the items would change the meaning of
    // saved rows.
    cbCalcType->addItems({QStringLiteral("差额水量全部由总表用户承担"), QStringLiteral("差额水量全部由各分表分摊")});
    cbApportionType = new QComboBox(grpMaster);
    // Here too the index is what is stored, in ApportionType: 0 shares equally per meter, 1 in
    // proportion to consumption.
    cbApportionType->addItems({QStringLiteral("平均分摊到每个水表"), QStringLiteral("按用水量比率分摊到每个水表")});
    form->addRow(QStringLiteral("用户编号："), edtCustID);
    form->addRow(QStringLiteral("用户名称："), edtFullName);
    form->addRow(QStringLiteral("用户地址："), edtAddress);
    form->addRow(QStringLiteral("差额水量计算方式:"), cbCalcType);
    form->addRow(QStringLiteral("分摊方式："), cbApportionType);
    // QLineEdit has no double-click signal, so eventFilter catches the event to open the customer
    // picker.
    edtCustID->installEventFilter(this);
    // How to share only matters if the difference is shared at all, so the second choice is locked
    // while index 0 is selected or nothing is being edited.
    connect(cbCalcType, &QComboBox::currentIndexChanged, this,
            [this](int i) { cbApportionType->setEnabled(i != 0 && m_editing); });
    // Inserting at the grid's index puts the box directly above it. The index is asked for again
    // for the label, because the first insertion has moved the grid down by one; the label thus
    // lands between box and grid.
    client->insertWidget(client->indexOf(dxDBGrid1), grpMaster);
    client->insertWidget(client->indexOf(dxDBGrid1), new QLabel(QStringLiteral("分表："), Panel1));

    // Sub meters, ticked for removal.
    cdsDetail->setStatement(QStringLiteral("CM_Meters.subsOfMaster"));
    // An empty placeholder; reopenMeters sets the real customer number before the list is opened.
    cdsDetail->setParams({{QStringLiteral("master"), QString()}});
    // One column table serves both meter grids, so a column added here appears in the upper and
    // the lower list.
    const std::tuple<const char*, const char*, int> columns[] = {{"MeterNo", "水表编号", 100},
                                                                 {"MeterName", "水表名称", 120},
                                                                 {"Address", "地址", 180},
                                                                 {"FixDate", "安装日期", 90},
                                                                 {"CaliberCode", "口径", 60},
                                                                 {"ProductNo", "表身号", 100}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setKeyField(QStringLiteral("MeterNo"));

    // The master's own meters.
    client->addWidget(new QLabel(QStringLiteral("所属水表："), Panel1));
    cdsOwn = new ClientDataSet(this);
    cdsOwn->setObjectName(QStringLiteral("cdsOwn"));
    cdsOwn->setConnection(&dm.connection());
    cdsOwn->setStatement(QStringLiteral("CM_Meters.ofMaster"));
    // This list is for display only; removal works on the ticks in cdsDetail.
    cdsOwn->setReadOnly(true);
    dxDBGrid2 = new DBGrid(Panel1);
    dxDBGrid2->setObjectName(QStringLiteral("dxDBGrid2"));
    dxDBGrid2->setDataSet(cdsOwn);
    for (const auto& [f, label, width] : columns)
        if (QByteArray(f) != "Selected")
            dxDBGrid2->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    client->addWidget(dxDBGrid2);
    // Has to follow the column loops of both grids, because columnByField looks up a FixDate
    // column that must exist by then.
    for (DBGrid* g : {dxDBGrid1, dxDBGrid2})
        g->setColumnDisplayFormat(g->columnByField(QStringLiteral("FixDate")), QStringLiteral("yyyy-mm-dd"));

    actNew->setText(QStringLiteral("新增总表"));
    actNew->setStatusTip(QStringLiteral("新增总表用户"));
    // The tag repeats the right number that actNewExecute hands to CheckPower. The same pairing
    // holds for edit, delete and adding sub meters, so change both places together.
    actNew->setProperty("Tag", 3005001);
    actEdit->setText(QStringLiteral("修改总表"));
    actEdit->setProperty("Tag", 3005004);
    actDel->setText(QStringLiteral("删除总表"));
    actDel->setProperty("Tag", 3005003);
    actSave->setVisible(true);
    actCancel->setVisible(true);
    actAddSub = new QAction(QStringLiteral("增加分表"), this);
    actAddSub->setObjectName(QStringLiteral("actAddSub"));
    actAddSub->setProperty("Tag", 3005002);
    actDelSub = new QAction(QStringLiteral("删除分表"), this);
    actDelSub->setObjectName(QStringLiteral("actDelSub"));
    ToolBar4->addActions({actNew, actEdit, actDel, actSave, actCancel});
    ToolBar4->addAction(actAddSub);
    ToolBar4->addAction(actDelSub);
    connect(actAddSub, &QAction::triggered, this, [this] { actAddSubExecute(); });
    connect(actDelSub, &QAction::triggered, this, [this] { actDelSubExecute(); });
    // With both datasets still closed, this locks the box and leaves New as the only enabled one
    // among the master and sub meter actions.
    setEditing(false);
}

// Loads the master list, goes to its first row and shows it through the same path as a click, so
// the window never opens with a list but no details.
void TRE_MasterMngFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    try {
        cdsMaster->close();
        cdsMaster->open();
        cdsMaster->setReadOnly(true);
        cdsMaster->first();
        dxDBTreeMasterClick();
    } catch (const ConnectionLost&) {
        // A lost connection is passed on to the caller instead of being shown here as an ordinary
        // error.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// An empty result means that no master is available, either because the list is closed or because
// it has no rows. The edit, delete and add-sub actions test for that and stop.
QString TRE_MasterMngFrm::currentMaster() const {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return QString();
    return cdsMaster->fieldByName(QStringLiteral("CustID")).asString().trimmed();
}

bool TRE_MasterMngFrm::editing() const { return m_editing; }

// Switches the whole window between browsing and editing. m_adding must have its final value
// before the call, because it decides whether the customer number can be typed.
void TRE_MasterMngFrm::setEditing(bool on) {
    m_editing = on;
    for (QLineEdit* e : {edtFullName, edtAddress})
        e->setReadOnly(!on);
    // The number identifies the master, so it is open for input only while a new one is being
    // added.
    edtCustID->setReadOnly(!(on && m_adding));
    cbCalcType->setEnabled(on);
    // Repeats the rule of the cbCalcType connection, since that signal fires only when the index
    // changes and not when m_editing does.
    cbApportionType->setEnabled(on && cbCalcType->currentIndex() != 0);
    // The actions depend on m_editing, so they are worked out again after each switch.
    SetActionsEnabled(true);
}

// Fills the box from the current row of cdsMaster. Without a row the texts are emptied and the
// choices fall back to 0 and 1, the same defaults that actNewExecute writes into a new row.
void TRE_MasterMngFrm::showMaster() {
    const bool any = cdsMaster->isActive() && !cdsMaster->isEmpty();
    edtCustID->setText(any ? field(cdsMaster, "CustID") : QString());
    edtFullName->setText(any ? cdsMaster->fieldByName(QStringLiteral("FullName")).asString() : QString());
    edtAddress->setText(any ? cdsMaster->fieldByName(QStringLiteral("Address")).asString() : QString());
    // Clamping keeps the index on one of the two items: a stored 5 shows item 1, a stored -1 shows
    // item 0.
    cbCalcType->setCurrentIndex(any ? std::clamp(cdsMaster->fieldByName(QStringLiteral("CalcType")).asInteger(), 0, 1) : 0);
    cbApportionType->setCurrentIndex(
        any ? std::clamp(cdsMaster->fieldByName(QStringLiteral("ApportionType")).asInteger(), 0, 1) : 1);
    // Set explicitly because the combo sends no signal when the new row has the same CalcType as
    // the previous one.
    cbApportionType->setEnabled(m_editing && cbCalcType->currentIndex() != 0);
}

// Loads both meter lists for the current master. Without a master the parameter is an empty
// string.
void TRE_MasterMngFrm::reopenMeters() {
    const QString master = currentMaster();
    cdsDetail->close();
    // Drops the "selected =1" filter that actDelSubExecute may have left on, so that the full list
    // shows again.
    cdsDetail->setFiltered(false);
    cdsDetail->setParams({{QStringLiteral("master"), master}});
    cdsDetail->open();
    cdsOwn->close();
    cdsOwn->setParams({{QStringLiteral("master"), master}});
    cdsOwn->open();
    // Removing sub meters and printing depend on whether cdsDetail has rows, which is known only
    // after it has been opened.
    SetActionsEnabled(true);
}

// Shows the current master with its meters. The call is ignored during an edit, where it would
// overwrite unsaved input, and while an override cursor marks other work in progress. Save and
// Cancel therefore leave edit mode before they call it.
void TRE_MasterMngFrm::dxDBTreeMasterClick() {
    if (m_editing || QApplication::overrideCursor())
        return;
    PleaseWait wait(this);
    showMaster();
    reopenMeters();
}

// Value goes only to the base form; the actions set here follow from m_editing and from the rows
// present, whatever the caller passes.
void TRE_MasterMngFrm::SetActionsEnabled(bool Value) {
    TTreeQueryFrm::SetActionsEnabled(Value);
    // The pointer starts as nullptr, so a call that arrives before the constructor has created the
    // sub meter actions ends here.
    if (!actAddSub)
        return;
    const bool masters = cdsMaster->isActive() && !cdsMaster->isEmpty();
    const bool subs = cdsDetail->isActive() && !cdsDetail->isEmpty();
    actNew->setEnabled(!m_editing);
    actEdit->setEnabled(masters && !m_editing);
    actDel->setEnabled(masters && !m_editing);
    actSave->setEnabled(m_editing);
    actCancel->setEnabled(m_editing);
    actAddSub->setEnabled(masters && !m_editing);
    actDelSub->setEnabled(subs && !m_editing);
    actPrint->setEnabled(subs);
    actRefresh->setEnabled(subs);
}

// Copies a customer from the picker into the master being added. cdsMaster must already be in the
// appended row, because two values are written straight to it. Cancelling, or accepting an empty
// list, changes nothing.
void TRE_MasterMngFrm::pickCustomer() {
    TCustQueryDlgFrm dlg(m_dm, m_msg, this);
    dlg.MultiPick = 0;
    if (m_msg.execDialog(dlg) != QDialog::Accepted || !dlg.cdsDetail->isActive() || dlg.cdsDetail->isEmpty())
        return;
    edtCustID->setText(field(dlg.cdsDetail, "CustID"));
    edtFullName->setText(field(dlg.cdsDetail, "FullName"));
    edtAddress->setText(field(dlg.cdsDetail, "Address"));
    // Phone and CompanyCode have no widget in the box, so they go directly into the row, while
    // number, name and address wait in the edits until saving.
    cdsMaster->fieldByName(QStringLiteral("Phone")).setValue(field(dlg.cdsDetail, "Phone"));
    cdsMaster->fieldByName(QStringLiteral("CompanyCode")).setValue(field(dlg.cdsDetail, "CompanyCode"));
}

// A double click on the number opens the picker only while a master is being added, since an
// existing one keeps its number. Returning true stops the edit from handling the click itself.
bool TRE_MasterMngFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtCustID && event->type() == QEvent::MouseButtonDblClick && m_editing && m_adding) {
        pickCustomer();
        return true;
    }
    return TTreeQueryFrm::eventFilter(watched, event);
}

void TRE_MasterMngFrm::actNewExecute() {
    if (!CheckPower(m_dm, 3005001) || m_editing)
        return;
    cdsMaster->setReadOnly(false);
    cdsMaster->append();
    // Defaults go into the row first, because showMaster then reads the choices back from it.
    // PartA and PartB do not appear in the box and keep these zeros on saving.
    cdsMaster->fieldByName(QStringLiteral("CalcType")).setValue(0);
    cdsMaster->fieldByName(QStringLiteral("ApportionType")).setValue(1);
    cdsMaster->fieldByName(QStringLiteral("PartA")).setValue(0);
    cdsMaster->fieldByName(QStringLiteral("PartB")).setValue(0);
    // Must precede setEditing, which unlocks the number only if m_adding is set.
    m_adding = true;
    showMaster();
    setEditing(true);
    // Cancelling the picker does not end the adding: the box stays open with an empty number,
    // which can be typed, picked by double click or given up with Cancel.
    pickCustomer();
}

// The box already shows the current master from the last tree click, so it is only unlocked and
// not filled again.
void TRE_MasterMngFrm::actEditExecute() {
    if (!CheckPower(m_dm, 3005004) || m_editing || currentMaster().isEmpty())
        return;
    cdsMaster->setReadOnly(false);
    cdsMaster->edit();
    m_adding = false;
    setEditing(true);
}

// Writes the box into the open row, posts it locally and sends it to the server. On a refusal or
// an error the window stays in edit mode with the input still in the widgets.
void TRE_MasterMngFrm::actSaveExecute() {
    if (!m_editing)
        return;
    const QString cust = edtCustID->text().trimmed();
    if (cust.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择总表用户!"));
        return;
    }
    try {
        if (m_adding)
            cdsMaster->fieldByName(QStringLiteral("CustID")).setValue(cust);
        // CustID is written only for a new master; from here on the fields are written in both
        // modes. ApportionType is saved even when its box is greyed out, so the choice survives a
        // period with CalcType 0.
        cdsMaster->fieldByName(QStringLiteral("FullName")).setValue(edtFullName->text().trimmed());
        cdsMaster->fieldByName(QStringLiteral("Address")).setValue(edtAddress->text().trimmed());
        cdsMaster->fieldByName(QStringLiteral("CalcType")).setValue(cbCalcType->currentIndex());
        cdsMaster->fieldByName(QStringLiteral("ApportionType")).setValue(cbApportionType->currentIndex());
        cdsMaster->post();
        bool refused = false;
        // The handler refers to the local variable refused, so it is installed afresh for each
        // save.
        cdsMaster->setReconcileHandler([&](const ClientDataSet::ReconcileInfo& info, Row&) {
            refused = true;
            ShowHintError(m_msg, QStringLiteral("错误原因：") + EditDialogLogic::reconcileText(info.message));
            return ClientDataSet::ReconcileAction::Skip;
        });
        // A count other than 0 or a call of the handler means the row was not taken. edit() then
        // opens the posted row again so that the operator can correct it and save once more.
        if (cdsMaster->applyUpdates(0) != 0 || refused) {
            cdsMaster->edit();
            return;
        }
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return;
    }
    // Both flags are cleared before the closing dxDBTreeMasterClick, which would otherwise return
    // at once.
    m_adding = false;
    setEditing(false);
    cdsMaster->close();
    cdsMaster->open();
    cdsMaster->setReadOnly(true);
    // Reopening loses the cursor position, so the saved master is looked up by its number before
    // its details are shown.
    cdsMaster->locate(QStringLiteral("CustID"), {cust});
    dxDBTreeMasterClick();
}

void TRE_MasterMngFrm::actCancelExecute() {
    if (!m_editing)
        return;
    cdsMaster->cancel();
    // cancel() drops the row being typed; cancelUpdates() also drops changes that were posted
    // locally but refused by the server in an earlier save attempt.
    cdsMaster->cancelUpdates();
    cdsMaster->setReadOnly(true);
    m_adding = false;
    setEditing(false);
    // Fills the box again from the stored row, which replaces the abandoned input.
    dxDBTreeMasterClick();
}

// Deletes through the data module and not through cdsMaster, which is read-only here. The list is
// read again only if the server has agreed.
void TRE_MasterMngFrm::actDelExecute() {
    if (!CheckPower(m_dm, 3005003) || m_editing)
        return;
    const QString cust = currentMaster();
    if (cust.isEmpty())
        return;
    if (m_msg.ask(kMasterMngCaption, QStringLiteral("  确定要删除此记录吗？  "), MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    // A refusal of the server is shown by the data module; the lists stay.
    if (!m_dm.DelMasterMeter(cust))
        return;
    cdsMaster->close();
    cdsMaster->open();
    cdsMaster->setReadOnly(true);
    // The deleted number can no longer be looked up, so the row on which the reopened list stands
    // is shown.
    dxDBTreeMasterClick();
}

// Only the two meter lists are read again; the master list stays as loaded.
void TRE_MasterMngFrm::actRefreshExecute() { reopenMeters(); }

void TRE_MasterMngFrm::actAddSubExecute() {
    if (!CheckPower(m_dm, 3005002) || m_editing)
        return;
    const QString master = currentMaster();
    if (master.isEmpty())
        return;
    TMeterQueryDlg1Frm dlg(m_dm, m_msg, this);
    dlg.MeterReMove = 0;
    if (m_msg.execDialog(dlg) != QDialog::Accepted || !dlg.cdsDetail->isActive())
        return;
    QStringList meters;
    // The index is negative if the picker's list has no Selected column. The loop then collects
    // nothing and the current row is used instead.
    const int tick = dlg.cdsDetail->fieldIndex(QStringLiteral("Selected"));
    const int no = dlg.cdsDetail->fieldIndex(QStringLiteral("MeterNo"));
    // Rows are read by number, which leaves the picker's cursor where the operator put it; the
    // fallback below relies on that row.
    for (int r = 0; r < dlg.cdsDetail->recordCount(); ++r)
        if (tick >= 0 && dlg.cdsDetail->valueAt(r, tick).toBool())
            meters << dlg.cdsDetail->valueAt(r, no).toString().trimmed();
    // With no ticks the current row counts as the choice: of three unticked meters with the cursor
    // on the second, only the second is linked.
    if (meters.isEmpty() && !dlg.cdsDetail->isEmpty())
        meters << field(dlg.cdsDetail, "MeterNo");
    // A meter that already has a master (or is the master's own) is not
    // linked; the operator is told which.
    QStringList refused;
    // Each meter is linked by its own call, so one refusal does not stop the rest: with five
    // meters and one refused, four are linked and one is named.
    for (const QString& m : meters)
        if (!m_dm.LinkSubMeter(master, m, 0))
            refused << m;
    if (!refused.isEmpty())
        ShowHint(m_msg, QStringLiteral("以下水表已属于其他总表或是总表自己的水表，未增加为分表：") +
                            refused.join(QStringLiteral("、")));
    reopenMeters();
}

// Narrows the sub meter list to the ticked rows, asks, and unlinks those meters one at a time.
// Each early exit after the filter is on must switch it off, or the grid would go on showing only
// part of the list.
void TRE_MasterMngFrm::actDelSubExecute() {
    if (m_editing || !cdsDetail->isActive())
        return;
    // Ends an edit in progress, so that a tick just made is in the row when the filter looks at
    // it.
    cdsDetail->checkBrowseMode();
    cdsDetail->setFiltered(false);
    cdsDetail->setFilter(QStringLiteral("selected =1"));
    cdsDetail->setFiltered(true);
    if (cdsDetail->isEmpty()) {
        ShowHint(m_msg, QStringLiteral("  数据为空，请选择要删除的记录!  "));
        cdsDetail->setFiltered(false);
        return;
    }
    if (m_msg.ask(kMasterMngCaption, QStringLiteral("  确定要删除分表吗？  "), MsgButtons::OkCancel) != MsgAnswer::Ok) {
        cdsDetail->setFiltered(false);
        return;
    }
    // The numbers are copied out first, so the unlinking does not depend on the dataset's cursor
    // or filter.
    QStringList meters;
    for (cdsDetail->first(); !cdsDetail->eof(); cdsDetail->next())
        meters << field(cdsDetail, "MeterNo");
    {
        // The surrounding block closes the wait window before reopenMeters runs.
        PleaseWait wait(this, QStringLiteral(" 正在删除分表, 请稍等..."));
        // Keeps the ticks from being changed while the collected meters are worked through.
        dxDBGrid1->setEnabled(false);
        for (int i = 0; i < meters.size(); ++i) {
            if (TJDFrm* p = PleaseWait::current())
                p->Caption->setText(QStringLiteral(" 正在删除分表:[") + meters[i] + u']');
            // Integer percentage including the current meter: three meters give 33, 66 and 100.
            wait.setPercent((i + 1) * 100 / int(meters.size()));
            // Only a successful unlinking is logged; after a failure the loop goes on with the
            // next meter.
            if (m_dm.UnlinkSubMeter(meters[i]))
                AddLog(m_dm, QStringLiteral("0"), QStringLiteral("删除分表：分表水表号：") + meters[i]);
        }
        dxDBGrid1->setEnabled(true);
    }
    // Reads the list again without the filter, so meters that could not be unlinked show up once
    // more.
    reopenMeters();
}

} // namespace aq
