/*
 * Drives the list and the editor of a change order from one descriptor. The list turns a tree node
 * or the search boxes into a Condition and reopens its rows with it; editing builds the kind's
 * dialog anew for each ticked order. In the editor a typed or picked key goes through loadKey,
 * which checks the looked-up row, copies it into the dataset and then refreshes the controls;
 * saving goes the other way, from the controls into the dataset first. Both classes hold only a
 * reference to the descriptor, so it must outlive them.
 */
#include "MainFrm/customers/CustOrderModel.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "MainFrm/pickers/MeterQueryDlg1Frm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <memory>

namespace aq {

namespace {

// For the ASCII names in the descriptor, such as fields, tables and objects. Texts with Chinese
// characters go through u, because Latin-1 would turn each of their UTF-8 bytes into a character
// of its own.
QString f(const char* s) { return QString::fromLatin1(s); }

// A number picked in the meter picker (in place or removed meters) or the
// customer picker; empty when none was picked.
QString pickNumber(TMainDM& dm, MessageSeam& messages, QWidget* parent, bool meter, int meterReMove) {
    // The picker lives only for this call, so the number is taken out as a string before the
    // unique_ptr destroys it. An accepted picker whose dataset is closed or empty counts as
    // nothing picked.
    if (meter) {
        auto picker = std::make_unique<TMeterQueryDlg1Frm>(dm, messages, parent);
        picker->MeterReMove = meterReMove;
        if (messages.execDialog(*picker) == QDialog::Accepted && picker->cdsDetail->isActive() &&
            !picker->cdsDetail->isEmpty())
            return picker->cdsDetail->fieldByName(QStringLiteral("MeterNo")).asString().trimmed();
        return QString();
    }
    auto picker = std::make_unique<TCustQueryDlgFrm>(dm, messages, parent);
    if (messages.execDialog(*picker) == QDialog::Accepted && picker->cdsDetail->isActive() &&
        !picker->cdsDetail->isEmpty())
        return picker->cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed();
    return QString();
}
QString u(const char* s) { return QString::fromUtf8(s); }

} // namespace

// ---------------------------------------------------------------- list

TCM_OrderListFrm::TCM_OrderListFrm(TMainDM& dm, MessageSeam& messages, const CustOrderKind& kind, QWidget* parent)
    : TDateTreeListFrm(dm, messages, parent), m_kind(kind) {
    setObjectName(f(kind.listObject));
    setWindowTitle(u(kind.listCaption));
    addBands(kind.bands, 96, 44);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(kind.code);
    AuditProc = f(kind.auditProc);
    addAuditActions();

    // The QByteArray makes this a comparison of text; two plain char pointers would be compared by
    // address. The first search field decides the label and the hint here, and by the same test
    // the picker in dxEdit1DblClick.
    const bool byMeter = QByteArray(kind.searchFields[0]) == "MeterNo";
    Label1->setText(byMeter ? QStringLiteral("水表编号") : QStringLiteral("用户编号"));
    Label2->setText(QStringLiteral("用户名称"));
    Label3->setText(QStringLiteral("用户地址"));
    QLineEdit* boxes[] = {dxEdit1, dxEdit2, dxEdit3};
    const QString empty[] = {byMeter ? QStringLiteral("请输入要查找的水表编号!") : QStringLiteral("请输入要查找的用户编号!"),
                             QStringLiteral("请输入要查找的用户名称!"), QStringLiteral("请输入要查找的用户地址")};
    // Find (the server's rows) or locate (among the listed ones, as each
    // key is typed).
    RzRadioGroup1->show();
    for (int i = 0; i < 3; ++i) {
        // The arrays are captured by value, since they are locals of the constructor and a
        // reference to them would dangle by the time Enter is pressed.
        connect(boxes[i], &QLineEdit::returnPressed, this, [this, i, boxes, empty] {
            if (boxes[i]->text().trimmed().isEmpty()) {
                ShowHint(m_msg, empty[i]);
                boxes[i]->setFocus();
                return;
            }
            // Locating uses only the box in which Enter was pressed, while the find reads all
            // three boxes.
            if (rbLocate->isChecked())
                locate(i, boxes[i]->text());
            else
                ActFastExecute();
        });
        // textEdited comes only from the operator's typing, not from setText, so a number filled
        // in by the picker moves the list only after Enter.
        connect(boxes[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (rbLocate->isChecked() && !text.isEmpty())
                locate(i, text);
        });
    }
    // A double click opens the picker of the number box's kind.
    dxEdit1->installEventFilter(this);
}

// The box number indexes searchFields, so the boxes and the descriptor's fields must keep the same
// order. On a closed list nothing happens.
void TCM_OrderListFrm::locate(int box, const QString& text) {
    if (cdsDetail->isActive())
        cdsDetail->locate(f(m_kind.searchFields[box]), {text}, ClientDataSet::PartialKey);
}

void TCM_OrderListFrm::dxEdit1DblClick() {
    const QString picked =
        pickNumber(m_dm, m_msg, this, QByteArray(m_kind.searchFields[0]) == "MeterNo", m_kind.pickerReMove);
    // A cancelled picker leaves the text that was in the box.
    if (!picked.isEmpty())
        dxEdit1->setText(picked);
}

bool TCM_OrderListFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dxEdit1 && event->type() == QEvent::MouseButtonDblClick) {
        dxEdit1DblClick();
        // Answering true consumes the double click, so the line edit does not also select a word.
        return true;
    }
    return TDateTreeListFrm::eventFilter(watched, event);
}

void TCM_OrderListFrm::FormCreate() {
    const CommonVar& v = m_dm.vars();
    presetPeriod();
    cdsDetail->setStatement(f(m_kind.statement));
    // The unaudited orders of the session's company (the bill-kind list
    // opens empty until a node or a find is chosen).
    cdsDetail->setWhere(m_kind.opensEmpty
                            ? Condition::none()
                            : Condition::all({Condition::eq(QStringLiteral("Audited"), 0),
                                              Condition::eq(QStringLiteral("CompCode"), v.CurCompCode.trimmed())}));
    TTreeQueryFrm::FormCreate();
    ActListExecute();
}

void TCM_OrderListFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    // The kind's new dialog must be in EditDlg before the base goes on with the mode and the key.
    EditDlg = m_kind.dialog(m_dm, m_msg, this);
    TTreeQueryFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

void TCM_OrderListFrm::ActListExecute() { loadDateTree(f(m_kind.table), m_kind.treeWithCompany); }

void TCM_OrderListFrm::dxDBTreeMasterClick() {
    if (busy() || !cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    // The node with id 1 is treated as the root of the date tree.
    const bool root = cdsMaster->fieldByName(QStringLiteral("id")).value().toInt() == 1;
    Condition when;
    if (root && m_kind.rootByYearMonth) {
        // The month is packed into one number: March 2024 gives 2024 * 100 + 3 = 202403.
        when = Condition::eq(QStringLiteral("YearMonth"), boxMonth().year() * 100 + boxMonth().month());
    } else {
        // The range is half open, with the end day excluded. From 1 March to 1 April, an order
        // created on 31 March at 23:59 is listed and one at midnight of 1 April is not. A node
        // without a valid start leaves the list as it was.
        const auto [from, to] = nodeRange();
        if (!from.isValid())
            return;
        when = Condition::all({Condition::compare(QStringLiteral("CreateDate"), CondOp::Ge, from.startOfDay()),
                               Condition::compare(QStringLiteral("CreateDate"), CondOp::Lt, to.startOfDay())});
    }
    reopen(Condition::all({when, companyCondition()}));
}

// The find covers the month of the period boxes and ignores the tree's node. A blank box adds no
// condition; the filled ones must all match, each anywhere in its field. addModths carries over
// the year's end, so December 2024 runs up to, but not including, 1 January 2025.
void TCM_OrderListFrm::ActFastExecute() {
    const QDate first = boxMonth();
    QList<Condition> parts{Condition::compare(QStringLiteral("CreateDate"), CondOp::Ge, first.startOfDay()),
                           Condition::compare(QStringLiteral("CreateDate"), CondOp::Lt, first.addMonths(1).startOfDay()),
                           companyCondition()};
    QLineEdit* boxes[] = {dxEdit1, dxEdit2, dxEdit3};
    for (int i = 0; i < 3; ++i)
        if (!boxes[i]->text().trimmed().isEmpty())
            parts << Condition::compare(f(m_kind.searchFields[i]), CondOp::Contains, boxes[i]->text().trimmed());
    reopen(Condition::all(parts));
}

void TCM_OrderListFrm::cdsDetailAfterScroll() {
    TTreeQueryFrm::cdsDetailAfterScroll();
    const bool empty = !cdsDetail->isActive() || cdsDetail->isEmpty();
    // The field is read only when there is a current row; an empty list counts as unaudited, and
    // the overload below passes the emptiness on as well.
    SetAuditActions(!empty && TMainDM::toBool(cdsDetail->fieldByName(QStringLiteral("Audited")).value()));
}

// Adds the emptiness of the list and hands over to the inherited two-argument form. That form
// stays visible only through the using declaration in the class, because a member of the same name
// hides it.
void TCM_OrderListFrm::SetAuditActions(bool audited) {
    SetAuditActions(audited, !cdsDetail->isActive() || cdsDetail->isEmpty());
}

void TCM_OrderListFrm::actEditExecute() {
    if (m_kind.code == 2011 && busy())
        return;
    // Runs with the key of a ticked order; key 15 gives the condition RecNo = 15. The unique_ptr
    // destroys the dialog after each order, although it has a parent, so they do not pile up under
    // the list until it closes.
    editTicked([this](const QString& key) {
        std::unique_ptr<TCM_OrderDlgFrm> dlg(m_kind.dialog(m_dm, m_msg, this));
        dlg->EditMode = QStringLiteral("M");
        dlg->KeyWhere = QStringLiteral("RecNo = ") + key;
        dlg->FirstFieldValue = 0;
        return m_msg.execDialog(*dlg) == QDialog::Accepted || dlg->SaveCount > 1;
    });
}

void TCM_OrderListFrm::actDelExecute() {
    if (!cdsDetail->isActive())
        return;
    // Audited orders and other companies' orders are passed over: only the
    // rest stay ticked for the base's deletion (logged after the server
    // accepted it).
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    const int aud = cdsDetail->fieldIndex(QStringLiteral("Audited"));
    bool any = false;
    for (int r = 0; r < cdsDetail->recordCount(); ++r) {
        if (!TMainDM::toBool(cdsDetail->valueAt(r, sel)))
            continue;
        // With three orders ticked, one of them audited and one of another company, two lose their
        // tick here and only the third reaches the base.
        if (TMainDM::toBool(cdsDetail->valueAt(r, aud)) || !ownCompany(r))
            cdsDetail->setValueAt(r, sel, false);
        else
            any = true;
    }
    // Reached both when nothing was ticked and when every ticked order was passed over; the base's
    // deletion is not started then.
    if (!any) {
        ShowHint(m_msg, QStringLiteral("请选择删除的记录!"));
        return;
    }
    TTreeQueryFrm::actDelExecute();
}

void TCM_OrderListFrm::actAuditExecute() { runAudit(true); }
void TCM_OrderListFrm::actNAuditExecute() { runAudit(false); }

// An empty std::function tests false, so a kind without a text of its own gets the common one. The
// row is passed by index, so the text must be taken from that row and not from the current one.
QString TCM_OrderListFrm::auditLogText(QAction* action, int row, const QString& cust) const {
    return m_kind.auditLogText ? m_kind.auditLogText(*cdsDetail, row) : logText(action, cust);
}

bool TCM_OrderListFrm::auditRefusalStopsRun(const QString& refusal) const {
    // The first-character test keeps out kinds that name no stopping text. Every string contains
    // the empty one, so without the test such a kind would end its run at the first refusal.
    return *m_kind.stopsRun && refusal.contains(u(m_kind.stopsRun));
}

// ---------------------------------------------------------------- editor

TCM_OrderDlgFrm::TCM_OrderDlgFrm(TMainDM& dm, MessageSeam& messages, const CustOrderKind& kind, QWidget* parent)
    : TEditComDlg(dm, messages, parent), m_kind(kind) {
    setObjectName(f(kind.dlgObject));
    setWindowTitle(u(kind.dlgCaption));
    setProperty("Tag", kind.code);
    setStatement(f(kind.statement));
    auto* box = new QVBoxLayout(content);
    TitleLabel = new QLabel(u(kind.dlgTitle), content);
    TitleLabel->setObjectName(QStringLiteral("Label1"));
    box->addWidget(TitleLabel);
    // The forms are stacked as key and info rows, then the old and new groups side by side, then
    // the other fields. They start almost empty; heirs fill them through addInfo, addPair and
    // addOther.
    infoForm = new QFormLayout;
    box->addLayout(infoForm);
    DBEdit1 = new QLineEdit(content);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    infoForm->addRow(kind.meterKeyed ? QStringLiteral("水表编号") : QStringLiteral("用户编号"), DBEdit1);
    bindField(DBEdit1, kind.keyField(), kind.meterKeyed ? QStringLiteral("水表编号") : QStringLiteral("用户编号"));
    // The filter catches the double click that opens the picker; Enter comes through the signal
    // connected next.
    DBEdit1->installEventFilter(this);
    connect(DBEdit1, &QLineEdit::returnPressed, this, [this] { DBEdit1KeyPress(); });
    auto* groups = new QHBoxLayout;
    OldGroup = new QGroupBox(content);
    OldGroup->setObjectName(QStringLiteral("GroupBox1"));
    NewGroup = new QGroupBox(content);
    NewGroup->setObjectName(QStringLiteral("GroupBox2"));
    oldForm = new QFormLayout(OldGroup);
    newForm = new QFormLayout(NewGroup);
    groups->addWidget(OldGroup);
    groups->addWidget(NewGroup);
    box->addLayout(groups);
    otherForm = new QFormLayout;
    box->addLayout(otherForm);
    box->addStretch(1);
}

// Asks the dataset, not the dialog's mode, so it is true again when a save is followed by a fresh
// insert in the same dialog.
bool TCM_OrderDlgFrm::isNew() const { return FDataSet->state() == ClientDataSet::State::Insert; }

// Shows a field that the operator cannot change. The field's name doubles as the object name, as
// in addPair and addOther, so a box can be found by its field.
QLineEdit* TCM_OrderDlgFrm::addInfo(const QString& label, const QString& field) {
    auto* e = new QLineEdit(content);
    e->setObjectName(field);
    e->setEnabled(false);
    e->setReadOnly(true);
    infoForm->addRow(label, e);
    bindField(e, field, label);
    return e;
}

QWidget* TCM_OrderDlgFrm::addPair(const QString& label, const QString& oldField, const QString& newField,
                                  const std::function<QWidget*(QWidget*)>& make) {
    // The factory is called twice, once for each group, because a widget can sit in only one of
    // them. Without a factory both boxes are line edits.
    QWidget* oldBox = make ? make(OldGroup) : new QLineEdit(OldGroup);
    QWidget* newBox = make ? make(NewGroup) : new QLineEdit(NewGroup);
    oldBox->setObjectName(oldField);
    newBox->setObjectName(newField);
    oldBox->setEnabled(false);
    if (auto* e = qobject_cast<QLineEdit*>(oldBox))
        e->setReadOnly(true);
    m_oldBoxes << oldBox;
    // A check box carries its own caption and takes the whole row. Only the old box's type is
    // tested before both are cast, so a factory must make the same type on both calls.
    if (qobject_cast<QCheckBox*>(oldBox)) {
        static_cast<QCheckBox*>(oldBox)->setText(label);
        static_cast<QCheckBox*>(newBox)->setText(label);
        oldForm->addRow(oldBox);
        newForm->addRow(newBox);
    } else {
        oldForm->addRow(label, oldBox);
        newForm->addRow(label, newBox);
    }
    bindField(oldBox, oldField, label);
    bindField(newBox, newField, label);
    return newBox;
}

QWidget* TCM_OrderDlgFrm::addOther(const QString& label, const QString& field, QWidget* control) {
    // A control handed in without a parent gets one from the form layout when its row is added.
    QWidget* c = control ? control : new QLineEdit(content);
    c->setObjectName(field);
    otherForm->addRow(label, c);
    bindField(c, field, label);
    return c;
}

void TCM_OrderDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    if (!FDataSet->isActive())
        return;
    // Nothing in this class fills these three fields, so they must not be demanded of the
    // operator. The index test lets a kind pass whose select lacks one of them.
    for (const char* n : {"RecNo", "Audited", "YearMonth"})
        if (FDataSet->fieldIndex(f(n)) >= 0)
            FDataSet->setFieldRequired(f(n), false);
    if (isNew()) {
        // A new order is stamped with the login date at midnight, not with the clock, and
        // loadControls then brings the stamped values into the bound boxes.
        FDataSet->fieldByName(QStringLiteral("CreateDate")).setValue(m_dm.vars().LoginDate.startOfDay());
        FDataSet->fieldByName(QStringLiteral("CreateUser")).setValue(m_dm.vars().CurUserCode);
        loadControls();
    }
    // The key of a saved order is never changed.
    const bool adding = CheckBox1 && CheckBox1->isVisible();
    DBEdit1->setEnabled(adding);
    if (adding)
        DBEdit1->setFocus();
}

void TCM_OrderDlgFrm::actPostExecute() {
    // The controls are stored first, so that the kind's check can read the values just typed from
    // the dataset.
    storeControls();
    if (!checkBeforeSave())
        return;
    // The base's save returns nothing, so a grown SaveCount is the sign that it succeeded. If the
    // count goes from 2 to 3 the block below may run; if it stays at 2, the entry is left as
    // typed.
    const int before = SaveCount;
    TEditComDlg::actPostExecute();
    // True when the dialog stayed open after the save and already stands on the next new order.
    // That record needs its own date and user stamp, and the focus returns to the key box for the
    // next number.
    if (SaveCount > before && isVisible() && FDataSet->isActive() && isNew() && DBEdit1->isEnabled()) {
        FDataSet->fieldByName(QStringLiteral("CreateDate")).setValue(m_dm.vars().LoginDate.startOfDay());
        FDataSet->fieldByName(QStringLiteral("CreateUser")).setValue(m_dm.vars().CurUserCode);
        loadControls();
        DBEdit1->setFocus();
    }
}

void TCM_OrderDlgFrm::DBEdit1KeyPress() {
    const QString key = DBEdit1->text().trimmed();
    if (key.isEmpty()) {
        ShowHint(m_msg, m_kind.meterKeyed ? QStringLiteral("请输入水表编号!") : QStringLiteral("请输入用户编号!"));
        DBEdit1->setFocus();
        return;
    }
    // On a saved order Enter does nothing, since its key is fixed.
    if (!isNew())
        return;
    if (!loadKey(key))
        DBEdit1->setFocus();
}

void TCM_OrderDlgFrm::DBEdit1DblClick() {
    // No picker opens on a closed dataset, outside the add and modify modes, or while FormShow has
    // the key box locked.
    if (!FDataSet->isActive() || (mode() != EditModeKind::Add && mode() != EditModeKind::Modify) || !DBEdit1->isEnabled())
        return;
    const QString key = pickNumber(m_dm, m_msg, this, m_kind.meterKeyed, m_kind.pickerReMove);
    // The picked row goes through the same lookup and company check as a
    // typed number.
    if (!key.isEmpty())
        loadKey(key);
}

// All checks come before the first write to the order, so a server error, an unknown key, another
// company or the kind's own refusal leaves the order as it was. Each of these answers false, and
// the caller decides about the focus.
bool TCM_OrderDlgFrm::loadKey(const QString& key) {
    ClientDataSet temp;
    temp.setConnection(&m_dm.connection());
    temp.setStatement(f(m_kind.lookupStatement));
    // The parameter's name follows meterKeyed, so the kind's lookup statement must use the
    // matching one.
    temp.setParams({{m_kind.meterKeyed ? QStringLiteral("meter") : QStringLiteral("cust"), key}});
    try {
        temp.open();
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
        return false;
    }
    if (temp.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("未找到编号为：") + key +
                            (*m_kind.notFoundText ? u(m_kind.notFoundText)
                                                  : QStringLiteral("的用户资料，请核对后重新输入!")));
        return false;
    }
    // Blanks at the ends and letter case do not count: "A01 " and "a01" are the same company.
    if (temp.fieldByName(QStringLiteral("CompCode")).asString().trimmed().compare(m_dm.vars().CurCompCode.trimmed(),
                                                                                   Qt::CaseInsensitive) != 0) {
        ShowHint(m_msg, (m_kind.meterKeyed ? QStringLiteral("水表编号为：") : QStringLiteral("用户编号为：")) + key +
                            (m_kind.code == 2011 ? QString() : QStringLiteral(" ")) +
                            QStringLiteral("的用户不是本公司的，您没有权限编辑,请核对后重新输入!"));
        return false;
    }
    if (!acceptLookup(temp, key))
        return false;
    // Saves what the operator has already typed into the dataset. Without this, loadControls at
    // the end would overwrite those entries with the dataset's older values.
    storeControls();
    FDataSet->fieldByName(m_kind.keyField()).setValue(key);
    FDataSet->fieldByName(QStringLiteral("CompCode")).setValue(temp.fieldByName(QStringLiteral("CompCode")).value());
    // The old and the new field get the same value, so the order starts out as no change and the
    // operator alters only what differs. A looked-up value of 20 gives old 20 and new 20; typing
    // 25 then changes only the new one.
    for (const CustOrderKind::Copy& c : m_kind.copies) {
        const QVariant v = temp.fieldByName(f(c.from)).value();
        FDataSet->fieldByName(f(c.oldField)).setValue(v);
        if (*c.newField)
            FDataSet->fieldByName(f(c.newField)).setValue(v);
    }
    // This hook still has the looked-up row, while afterKeyLoaded works without it. Both must run
    // before loadControls, or the values they set would not show in the boxes.
    copyLookup(temp);
    afterKeyLoaded();
    loadControls();
    return true;
}

bool TCM_OrderDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBEdit1 && event->type() == QEvent::MouseButtonDblClick) {
        DBEdit1DblClick();
        return true;
    }
    return TEditComDlg::eventFilter(watched, event);
}

} // namespace aq
