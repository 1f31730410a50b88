/*
 * Holds what a family of adjustment records shares: a list window with a date tree, and the dialog
 * that edits one record. In the list, the tree and the quick search each build a condition and
 * pass it to reopen, while editing, deleting and auditing work on the ticked rows. In the dialog,
 * a typed or picked meter or customer is looked up on the server, checked against the operator's
 * company and copied into the record. Heirs configure the list through setFamily and a few members
 * before FormCreate, and lay out the dialog with the helper methods.
 */
#include "MainFrm/charges/AdjustFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/charges/TCH_WRQueryDlgFrm.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "MainFrm/pickers/MeterQueryDlg1Frm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QCursor>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace aq {

namespace {

QString trimmed(const QVariant& v) { return v.toString().trimmed(); }

} // namespace

// ---------------------------------------------------------------- list

TCH_AdjustFrm::TCH_AdjustFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TDateTreeListFrm(dm, messages, parent) {
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    addAuditActions();
    actAudit->setStatusTip(QStringLiteral("审核"));
    actNAudit->setStatusTip(QStringLiteral("反审"));
    actDel->setToolTip(QStringLiteral("删除"));

    Label1->setText(QStringLiteral("水表编号"));
    Label2->setText(QStringLiteral("用户名称"));
    Label3->setText(QStringLiteral("用户地址"));
    QLineEdit* boxes[] = {dxEdit1, dxEdit2, dxEdit3};
    // The lambda copies the array of pointers, as the local array is gone when Enter is pressed.
    // FirstBoxKind is read at that moment too, so an heir may set it after this constructor has
    // run.
    for (int i = 0; i < 3; ++i)
        connect(boxes[i], &QLineEdit::returnPressed, this, [this, i, boxes] {
            if (boxes[i]->text().trimmed().isEmpty()) {
                const QString first = FirstBoxKind == FirstBox::MeterLike ? QStringLiteral("请输入要查找的水表编号!")
                                                                          : QStringLiteral("请输入要查找的用户编号!");
                const QString texts[] = {first, QStringLiteral("请输入要查找的用户名称!"),
                                         QStringLiteral("请输入要查找的用户地址")};
                ShowHint(m_msg, texts[i]);
                boxes[i]->setFocus();
                return;
            }
            ActFastExecute();
        });
    dxEdit1->installEventFilter(this); // a double click opens the meter or customer picker

}

// Must run before FormCreate, which puts ListStatement into the list's dataset and loads the tree
// from Table.
void TCH_AdjustFrm::setFamily(const QString& table, const QString& listStatement, const QString& auditProc, int code) {
    Table = table;
    ListStatement = listStatement;
    AuditProc = auditProc;
    setActionTags(code);
}

// The window opens on the work still to be done: the current company's rows that are not yet
// audited, whatever their date.
Condition TCH_AdjustFrm::OpeningCondition() const {
    return Condition::all({Condition::eq(QStringLiteral("Audited"), 0),
                           Condition::eq(QStringLiteral("CompCode"), m_dm.vars().CurCompCode.trimmed())});
}

void TCH_AdjustFrm::FormCreate() {
    presetPeriod();
    // The constructor's caption suits the meter kind. Both customer kinds need the customer
    // caption, and only now is the heir's choice known.
    if (FirstBoxKind != FirstBox::MeterLike)
        Label1->setText(QStringLiteral("用户编号"));
    // The statement and condition are in place before the base method runs, so that anything it
    // opens already has them.
    cdsDetail->setStatement(ListStatement);
    cdsDetail->setWhere(OpeningCondition());
    TTreeQueryFrm::FormCreate();
    ActListExecute();
}

void TCH_AdjustFrm::ActListExecute() { loadDateTree(Table, TreeWithCompany); }

void TCH_AdjustFrm::dxDBTreeMasterClick() {
    if (busy() || !cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    // Dates as bound ranges: the month of the boxes, or the node's day.
    const auto [from, to] = nodeRange();
    // A node without a usable date leaves the list as it is.
    if (!from.isValid())
        return;
    // The end of the range is excluded, so rows with a time late on the last day still count and
    // midnight of the next day does not.
    reopen(Condition::all({Condition::compare(DateField, CondOp::Ge, from.startOfDay()),
                           Condition::compare(DateField, CondOp::Lt, to.startOfDay()), companyCondition()}));
}

// Searches within the month of the date boxes. If that month begins on 1 March, the range runs
// from 1 March 00:00 up to but not including 1 April 00:00. Each filled box narrows it further and
// an empty one adds nothing, so three empty boxes give the company's whole month.
void TCH_AdjustFrm::ActFastExecute() {
    const QDate first = boxMonth();
    QList<Condition> parts{Condition::compare(DateField, CondOp::Ge, first.startOfDay()),
                           Condition::compare(DateField, CondOp::Lt, first.addMonths(1).startOfDay()),
                           companyCondition()};
    const QString box1 = dxEdit1->text().trimmed();
    if (!box1.isEmpty()) {
        // With "12" in the box, the exact kind finds customer 12 alone, while the two Contains
        // kinds also find a number such as 0123.
        switch (FirstBoxKind) {
        case FirstBox::MeterLike:
            parts << Condition::compare(QStringLiteral("MeterNo"), CondOp::Contains, box1);
            break;
        case FirstBox::CustExact:
            parts << Condition::eq(QStringLiteral("CustID"), box1);
            break;
        case FirstBox::CustLike:
            parts << Condition::compare(QStringLiteral("CustID"), CondOp::Contains, box1);
            break;
        }
    }
    if (!dxEdit2->text().trimmed().isEmpty())
        parts << Condition::compare(QStringLiteral("CustName"), CondOp::Contains, dxEdit2->text().trimmed());
    if (!dxEdit3->text().trimmed().isEmpty())
        parts << Condition::compare(QStringLiteral("CustAddr"), CondOp::Contains, dxEdit3->text().trimmed());
    reopen(Condition::all(parts));
}

bool TCH_AdjustFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dxEdit1 && event->type() == QEvent::MouseButtonDblClick) {
        // Only the CustLike kind uses the customer picker. The other two use the meter picker and
        // differ in the field they take from its row: the meter number or the customer number. The
        // pick merely fills the box; the search waits for Enter.
        if (FirstBoxKind == FirstBox::CustLike) {
            TCustQueryDlgFrm picker(m_dm, m_msg, this);
            if (m_msg.execDialog(picker) == QDialog::Accepted && picker.cdsDetail->isActive() && !picker.cdsDetail->isEmpty())
                dxEdit1->setText(picker.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
        } else {
            TMeterQueryDlg1Frm picker(m_dm, m_msg, this);
            if (m_msg.execDialog(picker) == QDialog::Accepted && picker.cdsDetail->isActive() &&
                !picker.cdsDetail->isEmpty())
                dxEdit1->setText(picker.cdsDetail
                                     ->fieldByName(FirstBoxKind == FirstBox::MeterLike ? QStringLiteral("MeterNo")
                                                                                       : QStringLiteral("CustID"))
                                     .asString()
                                     .trimmed());
        }
        return true;
    }
    return TTreeQueryFrm::eventFilter(watched, event);
}

void TCH_AdjustFrm::cdsDetailAfterScroll() {
    TTreeQueryFrm::cdsDetailAfterScroll();
    const bool empty = !cdsDetail->isActive() || cdsDetail->isEmpty();
    // The test for an empty list comes first so that Audited is not read when there is no row. An
    // empty list is reported as not audited, with the second argument saying why.
    SetAuditActions(!empty && TMainDM::toBool(cdsDetail->fieldByName(QStringLiteral("Audited")).value()), empty);
}

void TCH_AdjustFrm::actEditExecute() {
    editTicked([this](const QString& key) {
        // The key becomes the dialog's condition, for example "RecNo = 57". A log entry is written
        // only if the dialog saved something, since OK on an unchanged record also counts as
        // accepted.
        LoadEditDlg(QStringLiteral("M"), QStringLiteral("M"), QStringLiteral("RecNo = ") + key);
        if (lastDialogSaves() > 0)
            AddLog(m_dm, QString::number(actEdit->property("Tag").toInt()),
                   actEdit->toolTip() + u'[' + windowTitle() + QStringLiteral("] 之 序号:") + key);
        // A dialog closed with OK goes on to the next row, saved or left
        // unchanged; one closed any other way ends the run.
        return lastDialogResult() == QDialog::Accepted;
    });
}

// Returns the customer numbers of the rows really deleted, which the caller logs. With a
// DeleteCommand each row stands alone and a refusal affects that row only; without one, all rows
// go or none. The two lists run in parallel: custs[i] belongs to recNos[i].
QStringList TCH_AdjustFrm::DeleteRows(const QList<int>& recNos, const QStringList& custs) {
    QStringList deleted;
    if (!DeleteCommand.isEmpty()) {
        // One server delete per row; a refusal is told and the next row follows.
        parts::Hourglass hourglass;
        PleaseWait wait(this);
        wait.setPercent(0);
        dxDBGrid1->setEnabled(false);
        for (int i = 0; i < recNos.size(); ++i) {
            // Lets the please-wait panel repaint between the server calls. Since this also lets
            // user input through, the grid is disabled for the run.
            QCoreApplication::processEvents();
            wait.setPercent(int(std::lround((i + 1) * 100.0 / recNos.size())));
            try {
                // The command must name its parameter "rec". A row counts as deleted only if the
                // server reports at least one row affected, so one that has already gone is not
                // logged.
                if (m_dm.connection().execute(DeleteCommand, {{QStringLiteral("rec"), recNos[i]}}) > 0)
                    deleted << custs[i];
            } catch (const ConnectionLost&) {
                // The exception leaves the method here, past the line below that enables the grid
                // again.
                dxDBGrid1->setEnabled(true);
                throw;
            } catch (const ServerError& e) {
                m_msg.showMessage(kHintCaption(), e.message(), MsgIcon::Error);
            }
        }
        dxDBGrid1->setEnabled(true);
        return deleted;
    }
    // The rows are deleted in a dataset of their own and sent in one apply:
    // a refused apply deletes nothing.
    ClientDataSet rows;
    rows.setConnection(&m_dm.connection());
    rows.setStatement(ListStatement);
    QVariantList keys;
    for (int r : recNos)
        keys << r;
    rows.setWhere(Condition::in(QStringLiteral("RecNo"), keys));
    try {
        rows.open();
        rows.setReadOnly(false);
        rows.first();
        // There is no step to the next row, because remove() takes the current row away and the
        // following one moves into its place. The customer number has to be read before that.
        while (!rows.isEmpty() && !rows.eof()) {
            deleted << rows.fieldByName(QStringLiteral("CustID")).asString().trimmed();
            rows.remove();
        }
        // The handler notes a refusal that the returned error count might not show. Either sign
        // leads to the throw, whose catch below drops the numbers collected so far and returns an
        // empty list, so nothing is logged.
        bool refused = false;
        rows.setReconcileHandler([&](const ClientDataSet::ReconcileInfo&, Row&) {
            refused = true;
            return ClientDataSet::ReconcileAction::Abort;
        });
        if (rows.applyUpdates(0) > 0 || refused)
            throw std::runtime_error("refused");
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception&) {
        ShowHint(m_msg, QStringLiteral("  此记录已经被其它数据引用，不能删除!   "));
        return {};
    }
    return deleted;
}

// Collects the ticked rows that are not audited, asks once, then deletes and logs. The list is
// read again whether or not rows were refused.
void TCH_AdjustFrm::actDelExecute() {
    if (!CheckPower(m_dm, actDel->property("Tag").toInt()) || !cdsDetail->isActive())
        return;
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    const int aud = cdsDetail->fieldIndex(QStringLiteral("Audited"));
    const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    const int cust = cdsDetail->fieldIndex(QStringLiteral("CustID"));
    QList<int> recNos;
    QStringList custs;
    // Notes that something deletable was ticked, even if it belongs to another company. With one
    // audited, one foreign and one own row ticked, `any` is true and only the own row is
    // collected. The request to select records appears only if no unaudited row was ticked.
    bool any = false;
    for (int r = 0; r < cdsDetail->recordCount(); ++r) {
        if (!TMainDM::toBool(cdsDetail->valueAt(r, sel)) || TMainDM::toBool(cdsDetail->valueAt(r, aud)))
            continue;
        any = true;
        if (!ownCompany(r))
            continue; // other companies' rows are passed over
        recNos << cdsDetail->valueAt(r, rec).toInt();
        custs << trimmed(cdsDetail->valueAt(r, cust));
    }
    if (!any) {
        ShowHint(m_msg, QStringLiteral("请选择删除的记录!"));
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral("  确定要删除此记录吗？  "), MsgButtons::OkCancel,
                  MsgIcon::Information) != MsgAnswer::Ok)
        return;
    // Each deletion is logged once the server has done it.
    const QString tag = QString::number(actDel->property("Tag").toInt());
    for (const QString& c : DeleteRows(recNos, custs))
        AddLog(m_dm, tag, logText(actDel, c));
    refreshList();
}

void TCH_AdjustFrm::actAuditExecute() { runAudit(true); }
void TCH_AdjustFrm::actNAuditExecute() { runAudit(false); }

// ---------------------------------------------------------------- dialog

TCH_AdjustDlgFrm::TCH_AdjustDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TEditComDlg(dm, messages, parent) {}

// Asks the dialog's mode, whereas isNew asks the state of the dataset. The lookups depend on the
// difference: a picker may run while modifying, but Enter in the meter box loads data only into a
// row being inserted.
bool TCH_AdjustDlgFrm::editing() const {
    return FDataSet->isActive() && (mode() == EditModeKind::Add || mode() == EditModeKind::Modify);
}

bool TCH_AdjustDlgFrm::isNew() const { return FDataSet->state() == ClientDataSet::State::Insert; }

void TCH_AdjustDlgFrm::setNewDefaults() {
    // The creation date is the login date at midnight, not the computer's current time.
    FDataSet->fieldByName(QStringLiteral("CreateDate")).setValue(m_dm.vars().LoginDate.startOfDay());
    FDataSet->fieldByName(QStringLiteral("CreateUser")).setValue(m_dm.vars().CurUserCode);
}

// Call this first when building a dialog: it creates contentBox, to which the heir can add more
// below the form, and returns the form that the line helpers fill.
QFormLayout* TCH_AdjustDlgFrm::layOutForm(const QString& object, const QString& title, int tag, const QString& statement,
                                          const QString& banner) {
    setObjectName(object);
    setWindowTitle(title);
    setProperty("Tag", tag);
    setStatement(statement);
    contentBox = new QVBoxLayout(content);
    auto* label = new QLabel(banner, content);
    label->setObjectName(QStringLiteral("Label1"));
    contentBox->addWidget(label);
    auto* form = new QFormLayout;
    contentBox->addLayout(form);
    return form;
}

// Pass false for withNumber when the heir provides its own box for the customer number.
void TCH_AdjustDlgFrm::addCustomerLines(QFormLayout* form, bool withNumber) {
    if (withNumber)
        addLine(form, QStringLiteral("用户编号"), "CustID", true);
    addLine(form, QStringLiteral("用户名称"), "CustName", true);
    addLine(form, QStringLiteral("用户地址"), "CustAddr", true);
    addLine(form, QStringLiteral("用户电话"), "CustPhone", true);
}

// The field name serves both as the object name and as the binding, so the box can be found by the
// field it edits.
QLineEdit* TCH_AdjustDlgFrm::addLine(QFormLayout* form, const QString& label, const char* field, bool readOnly) {
    auto* e = new QLineEdit(content);
    e->setObjectName(QString::fromLatin1(field));
    e->setReadOnly(readOnly);
    form->addRow(label, e);
    bindField(e, QString::fromLatin1(field), label);
    return e;
}

void TCH_AdjustDlgFrm::useMeterBox(QLineEdit* box) {
    m_meterBox = box;
    box->installEventFilter(this);
    connect(box, &QLineEdit::returnPressed, this, [this] { MeterKeyPress(); });
}

void TCH_AdjustDlgFrm::MeterKeyPress() {
    const QString meter = m_meterBox->text().trimmed();
    if (meter.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请输入水表编号!"));
        m_meterBox->setFocus();
        return;
    }
    // On an existing record Enter does not load another customer over the stored one. The result
    // of the lookup is not needed, as loadMeter has already told the user of a failure.
    if (isNew())
        loadMeter(meter);
    m_meterBox->setFocus();
}

// Call this once the dialog is on screen: isVisible() is false for a check box whose window is not
// yet shown, and the key box would then be disabled.
void TCH_AdjustDlgFrm::openKeyBox(QLineEdit* box) {
    const bool adding = CheckBox1 && CheckBox1->isVisible() && mode() == EditModeKind::Add;
    box->setEnabled(adding);
    if (adding)
        box->setFocus();
}

// Saves, then tells the caller whether to prepare the key box for another record. SaveCount is
// compared before and after because the base command returns no result: going from 2 to 3 means a
// save happened. The dialog must also still be open, on a fresh inserted row, with the key box
// enabled.
bool TCH_AdjustDlgFrm::postStartsNext(QLineEdit* keyBox) {
    const int before = SaveCount;
    TEditComDlg::actPostExecute();
    return SaveCount > before && isVisible() && FDataSet->isActive() && isNew() && keyBox->isEnabled();
}

bool TCH_AdjustDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (m_meterBox && watched == m_meterBox && event->type() == QEvent::MouseButtonDblClick) {
        if (m_meterBox->isEnabled())
            pickMeter();
        return true;
    }
    return TEditComDlg::eventFilter(watched, event);
}

void TCH_AdjustDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    // The loop below lifts the required mark so that posting does not stop on values the client
    // leaves empty. The index test is there because a statement need not contain all four columns.
    if (!FDataSet->isActive())
        return;
    // The server keys and states every record itself.
    for (const char* n : {"RecNo", "Audited", "AuditDate", "AuditUser"})
        if (FDataSet->fieldIndex(QString::fromLatin1(n)) >= 0)
            FDataSet->setFieldRequired(QString::fromLatin1(n), false);
}

// Stores the controls first and reloads them last; otherwise the reload would overwrite what the
// user has typed in other boxes but not yet stored. The lookup's columns have other names than the
// record's, such as FullName for CustName. Without keepMeter the record's meter number stays as it
// was.
void TCH_AdjustDlgFrm::copyCustomer(ClientDataSet& row, bool keepMeter) {
    storeControls();
    if (keepMeter)
        FDataSet->fieldByName(QStringLiteral("MeterNo")).setValue(row.fieldByName(QStringLiteral("MeterNo")).asString().trimmed());
    FDataSet->fieldByName(QStringLiteral("CustID")).setValue(row.fieldByName(QStringLiteral("CustID")).asString().trimmed());
    FDataSet->fieldByName(QStringLiteral("CustName")).setValue(row.fieldByName(QStringLiteral("FullName")).value());
    FDataSet->fieldByName(QStringLiteral("CustAddr")).setValue(row.fieldByName(QStringLiteral("Address")).value());
    FDataSet->fieldByName(QStringLiteral("CustPhone")).setValue(row.fieldByName(QStringLiteral("Phone")).value());
    FDataSet->fieldByName(QStringLiteral("CompCode")).setValue(row.fieldByName(QStringLiteral("CompanyCode")).asString().trimmed());
    loadControls();
}

namespace {

// A lookup row of the family's customer statements; false when it failed or
// found nothing or a customer of another company (each told).
bool lookUp(TMainDM& dm, MessageSeam& msg, ClientDataSet& row, const QString& statement, const QString& param,
            const QString& key, const QString& numberKind) {
    row.setConnection(&dm.connection());
    row.setStatement(statement);
    row.setParams({{param, key}});
    // Only a server refusal becomes a message; a lost connection goes up to the caller.
    try {
        row.open();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const ServerError& e) {
        ShowHintError(msg, QStringLiteral("错误原因：") + e.message());
        return false;
    }
    if (row.isEmpty()) {
        ShowHint(msg, QStringLiteral("未找到编号为：") + key + QStringLiteral("的用户资料，请核对后重新输入!"));
        return false;
    }
    // Spaces and letter case do not count, so "a01 " and "A01" are the same company.
    if (row.fieldByName(QStringLiteral("CompanyCode")).asString().trimmed().compare(dm.vars().CurCompCode.trimmed(),
                                                                                     Qt::CaseInsensitive) != 0) {
        ShowHint(msg, numberKind + key + QStringLiteral("的用户不是本公司的，您没有权限编辑,请核对后重新输入!"));
        return false;
    }
    return true;
}

} // namespace

// Returns false with the record untouched when the lookup fails, because copying starts only after
// all checks have passed.
bool TCH_AdjustDlgFrm::loadMeter(const QString& meterNo, bool keepMeter) {
    ClientDataSet row;
    if (!lookUp(m_dm, m_msg, row, QStringLiteral("CH.meterCustomer"), QStringLiteral("meter"), meterNo,
                QStringLiteral("水表编号为：")))
        return false;
    copyCustomer(row, keepMeter);
    return true;
}

// The customer lookup leaves the meter number alone, hence the fixed false.
bool TCH_AdjustDlgFrm::loadCustomer(const QString& custId) {
    ClientDataSet row;
    if (!lookUp(m_dm, m_msg, row, QStringLiteral("CH.customer"), QStringLiteral("cust"), custId,
                QStringLiteral("用户编号为：")))
        return false;
    copyCustomer(row, false);
    return true;
}

bool TCH_AdjustDlgFrm::pickMeter(bool keepMeter) {
    // The picker is not even opened unless the record can be changed, since its result would be
    // written into the record.
    if (!editing())
        return false;
    TMeterQueryDlg1Frm picker(m_dm, m_msg, this);
    if (m_msg.execDialog(picker) != QDialog::Accepted || !picker.cdsDetail->isActive() || picker.cdsDetail->isEmpty())
        return false;
    // The picked meter goes through the same lookup and company check as a typed one.
    return loadMeter(picker.cdsDetail->fieldByName(QStringLiteral("MeterNo")).asString().trimmed(), keepMeter);
}

// Only returns the number, empty when cancelled. The company check happens in loadCustomer, so the
// caller has to pass the number on to it.
QString TCH_AdjustDlgFrm::pickCustomer() {
    TCustQueryDlgFrm picker(m_dm, m_msg, this);
    if (m_msg.execDialog(picker) != QDialog::Accepted || !picker.cdsDetail->isActive() || picker.cdsDetail->isEmpty())
        return QString();
    return picker.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed();
}

int TCH_AdjustDlgFrm::pickWaterRow(QVariantMap* picked) {
    // The customer number may just have been typed, so it is stored before being read back from
    // the dataset.
    storeControls();
    const QString cust = FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed();
    if (cust.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请先输入用户编号!"));
        return 0;
    }
    if (!editing())
        return 0;
    TCH_WRQueryDlgFrm picker(m_dm, m_msg, this);
    picker.edCustID->setText(cust);
    picker.MultiPick = false;
    // Runs the query before the dialog is shown, so the user sees this customer's rows at once.
    picker.ActQuery->trigger();
    if (m_msg.execDialog(picker) != QDialog::Accepted)
        return 0;
    // With MultiPick off this is a single number. Text that is not one number, such as an empty
    // pick, converts to 0, which callers read as nothing chosen.
    const int recNo = picker.PickedRecNos.toInt();
    // locate() moves the picker's cursor to the chosen row, and currentValue() then reads from it.
    // A caller that wants only the number passes null. The number is returned even if the row
    // cannot be located, in which case `picked` gets no values.
    if (picked && recNo > 0 && picker.cdsDetail->isActive() &&
        picker.cdsDetail->locate(QStringLiteral("RecNo"), {recNo}))
        for (int i = 0; i < picker.cdsDetail->fieldCount(); ++i)
            picked->insert(picker.cdsDetail->fieldInfo(i).def.name, picker.cdsDetail->currentValue(i));
    return recNo;
}

} // namespace aq
