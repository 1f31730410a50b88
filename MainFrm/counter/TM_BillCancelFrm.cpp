/*
 * Handles requests to void a bill: a list window, an edit dialog for one request, and a picker for
 * existing bills. In the dialog, Enter in the number box looks the typed number up, and a double
 * click opens the picker; both ways hand the bill found to copyBill, which fills the request's
 * fields. A number with no bill can be requested as a blank form instead. The boxes and the
 * dataset FDataSet hold the same values, so the code calls storeControls before it writes fields
 * and loadControls afterwards; otherwise typed text would be lost or stale values shown.
 */
#include "MainFrm/counter/TM_BillCancelFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/TM_BillMngDlgs.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

namespace aq {

namespace {

/// The kinds as a request names them; index = stored value (7: other bills).
void fillRequestKinds(QComboBox* box) {
    // The box is bound to BillType by index, so these entries must keep their order, and a new
    // kind can only be added at the end.
    box->addItems({QStringLiteral("水费发票"), QStringLiteral("水费收据"), QStringLiteral("增值税票"),
                   QStringLiteral("预付款票据"), QStringLiteral("行政事业票据"), QStringLiteral("共用事业票据"),
                   QStringLiteral("工程收费票据"), QStringLiteral("其它票据")});
}

} // namespace

// ---- 发票作废 ----

TTM_BillCancelFrm::TTM_BillCancelFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCH_AdjustFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("TM_BillCancelFrm"));
    setWindowTitle(QStringLiteral("发票作废"));
    setFamily(QStringLiteral("TM_BillCancel"), QStringLiteral("TM_BillCancel.list"), QStringLiteral("spTM_BillCancel"), 5020);
    if (GroupBox1)
        GroupBox1->hide(); // no fast search here
    billmng::addKindName(cdsDetail);
    const struct {
        const char* field;
        const char* caption;
        int width;
    } columns[] = {{"Audited", "审核", 44},       {"RecNo", "编号", 60},        {"BillTypeName", "票据类型", 90},
                   {"BillCode", "发票代码", 90},  {"BillNo", "票据编号", 80},   {"CancelType", "作废类型", 70},
                   {"CancelDesc", "作废原因", 160}, {"ChargeID", "流水号", 130}, {"ChargeUser", "收费员", 70},
                   {"ChargeDate", "收费日期", 90}, {"CreateDate", "申请日期", 90}, {"CreateUser", "申请人", 70},
                   {"CancelUser", "作废人", 70},  {"CancelDate", "作废日期", 90}, {"AuditUser", "审核人", 70},
                   {"AuditDate", "审核日期", 90}, {"bRecNo", "原票据ID", 70}};
    for (const auto& c : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption), c.width);
}

void TTM_BillCancelFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    // Set before the inherited step, so that it works with this window's own dialog. The window is
    // the parent and owns it.
    EditDlg = new TTM_BillCancelDlgFrm(m_dm, m_msg, this);
    TCH_AdjustFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

QString TTM_BillCancelFrm::logText(QAction* action, const QString& billNo) const {
    // For an action with the tool tip "X" and bill 105, this gives "X[发票作废] 票据编号:105".
    return action->toolTip() + u'[' + windowTitle() + QStringLiteral("] 票据编号:") + billNo;
}

// ---- 票据查询 ----

TTM_InvSelectDlgFrm::TTM_InvSelectDlgFrm(TMainDM& dm, MessageSeam& msg, QWidget* parent) : TDlgQueryFrm(dm, msg, parent) {
    setObjectName(QStringLiteral("TM_InvSelectDlgFrm"));
    billmng::addKindName(cdsDetail);
    setWindowTitle(QStringLiteral("票据查询"));
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    const CommonVar& v = m_dm.vars();
    auto* head = new QFrame(this);
    auto* g = new QGridLayout(head);
    edFrom = new QDateEdit(v.LoginDate, head);
    edTo = new QDateEdit(v.LoginDate.addDays(1), head);
    for (QDateEdit* d : {edFrom, edTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    cbCashier = new QComboBox(head);
    billmng::fillCashiers(m_dm, cbCashier);
    // The lock stops the operator, not the code: PickBill can still put a cashier into the box
    // before the picker is shown.
    if (v.CompParentNo != 0)
        cbCashier->setEnabled(false); // a branch picks among its operator's own bills
    edCustID = new QLineEdit(head);
    edCustName = new QLineEdit(head);
    cbType = new QComboBox(head);
    billmng::fillKinds(cbType);
    edNoFrom = new QLineEdit(head);
    edNoTo = new QLineEdit(head);
    const QList<std::pair<const char*, QWidget*>> cells = {
        {"收费日期从", edFrom}, {"到", edTo},       {"开票人员", cbCashier}, {"用户编号", edCustID},
        {"用户名称", edCustName}, {"票据类型", cbType}, {"票据编号从", edNoFrom}, {"到", edNoTo}};
    // Four pairs of label and field go on a row: cell 5 lands in row 1, with its label in column 2
    // and its field in column 3.
    for (int i = 0; i < cells.size(); ++i) {
        g->addWidget(new QLabel(QString::fromUtf8(cells[i].first), head), i / 4, (i % 4) * 2);
        g->addWidget(cells[i].second, i / 4, (i % 4) * 2 + 1);
    }
    if (QLayout* body = Panel1->layout()) {
        // Detached and added again so that the filter head ends up above the grid.
        body->removeWidget(dxDBGrid1);
        body->addWidget(head);
        body->addWidget(dxDBGrid1);
    }
    ActQuery = new QAction(QStringLiteral("查询"), this);
    ActQuery->setObjectName(QStringLiteral("ActQuery"));
    connect(ActQuery, &QAction::triggered, this, [this] { Query(); });
    ToolBar4->addAction(ActQuery);
    actQuery->setVisible(false);
    for (QLineEdit* e : {edCustID, edCustName})
        connect(e, &QLineEdit::returnPressed, this, [this] { Query(); });
    const QList<std::pair<const char*, const char*>> cols = {
        {"BillNo", "票据编号"}, {"BillTypeName", "票据类型"}, {"String8", "发票代码"}, {"Printed", "打印"},
        {"Canceled", "作废"},   {"Checked", "结账"},     {"CustID", "用户编号"}, {"CustName", "用户名称"},
        {"SumTotail", "金额"},  {"ChargeID", "流水号"},  {"ChargeUser", "收费员"}, {"ChargeDate", "收费日期"}};
    for (const auto& [f, c] : cols)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(c), 80);
    // The inherited handler has to go first, or a click would run it as well and could get round
    // the checks in BitBtn1Click.
    disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

bool TTM_InvSelectDlgFrm::Query() {
    parts::Hourglass cursor;
    // Closed before the call, so after a failure there is no old row left that could be picked.
    cdsDetail->close();
    // No kind chosen is sent as an empty text, which keeps it apart from kind 0, sent as "0".
    const QString type = cbType->currentIndex() < 0 ? QString() : QString::number(cbType->currentIndex());
    try {
        cdsDetail->openFromPacket(
            m_dm.connection()
                .callProcedure(QStringLiteral("TM_QueryBillDetails"),
                               {m_dm.vars().CurCompCode, edFrom->date().toString(QStringLiteral("yyyy-MM-dd")),
                                edTo->date().toString(QStringLiteral("yyyy-MM-dd")), billmng::cashierCode(cbCashier),
                                edCustID->text().trimmed(), edCustName->text().trimmed(), type,
                                edNoFrom->text().trimmed(), edNoTo->text().trimmed()})
                .data);
        cdsDetail->first();
    } catch (const ConnectionLost&) {
        // A lost connection is passed on to the caller; other errors are shown here and answered
        // with false.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(messages(), exceptionText(e));
        return false;
    }
    return true;
}

void TTM_InvSelectDlgFrm::BitBtn1Click() {
    // Without a row there is nothing to accept, so the click is ignored and the picker stays open.
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    if (cdsDetail->fieldByName(QStringLiteral("Checked")).asBoolean()) {
        ShowHint(messages(), QStringLiteral("  此票据已经结账，不能作废！ "));
        return;
    }
    if (cdsDetail->fieldByName(QStringLiteral("Canceled")).asBoolean()) {
        ShowHint(messages(), QStringLiteral("  此票据已经作废，不能选择！"));
        return;
    }
    // The chosen bill is not copied here. The dataset stays on the current row, and PickBill reads
    // it from there after the picker has closed.
    accept();
}

// ---- 票据作废 ----

TTM_BillCancelDlgFrm::TTM_BillCancelDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCH_AdjustDlgFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("TM_BillCancelDlgFrm"));
    setWindowTitle(QStringLiteral("票据作废"));
    setProperty("Tag", 5020);
    setStatement(QStringLiteral("TM_BillCancel.list"));
    auto* form = new QFormLayout(content);
    const auto line = [&](const QString& label, const char* field, bool readOnly) {
        return addLine(form, label, field, readOnly);
    };
    cbType = new QComboBox(content);
    cbType->setObjectName(QStringLiteral("BillType"));
    fillRequestKinds(cbType);
    form->addRow(QStringLiteral("票据类型"), cbType);
    bindField(cbType, QStringLiteral("BillType"), QStringLiteral("票据类型"));
    edCode = line(QStringLiteral("发票代码"), "BillCode", false);
    edBillNo = line(QStringLiteral("票据编号"), "BillNo", false);
    // Enter and the double click in the number box reach this dialog through eventFilter.
    edBillNo->installEventFilter(this);
    edCashier = line(QStringLiteral("收费员"), "ChargeUser", false);
    line(QStringLiteral("流水号"), "ChargeID", true);
    cbCancelType = new QComboBox(content);
    cbCancelType->setObjectName(QStringLiteral("CancelType"));
    // Bound by index: 0 is a blank form, 1 a printed bill. FormShow, copyBill and BillNoKeyPress
    // set these same values.
    cbCancelType->addItems({QStringLiteral("空白票据作废"), QStringLiteral("已打票据作废")});
    form->addRow(QStringLiteral("作废类型"), cbCancelType);
    bindField(cbCancelType, QStringLiteral("CancelType"), QStringLiteral("作废类型"));
    edDesc = line(QStringLiteral("作废原因"), "CancelDesc", false);
    line(QStringLiteral("申请日期"), "CreateDate", true);
    resize(420, 380);
}

void TTM_BillCancelDlgFrm::FormShow() {
    TCH_AdjustDlgFrm::FormShow();
    // Without an open dataset there are no fields to require or to fill, so the rest of the setup
    // is skipped.
    if (!FDataSet->isActive())
        return;
    FDataSet->setFieldRequired(QStringLiteral("BillNo"), true);
    FDataSet->setFieldRequired(QStringLiteral("CancelDesc"), true);
    const CommonVar& v = m_dm.vars();
    // The number can be typed only while a request is being added; on an existing request the
    // number box is disabled, which also closes both ways to another bill.
    const bool adding = CheckBox1 && CheckBox1->isVisible() && mode() == EditModeKind::Add;
    if (isNew()) {
        // The general defaults come first, so the values set below win over them. A new request
        // starts as one for a printed bill, and in a branch with the operator as the cashier.
        setNewDefaults();
        FDataSet->fieldByName(QStringLiteral("CompCode")).setValue(v.CurCompCode);
        FDataSet->fieldByName(QStringLiteral("CancelType")).setValue(1);
        if (v.CompParentNo != 0)
            FDataSet->fieldByName(QStringLiteral("ChargeUser")).setValue(v.CurUserCode);
        // The defaults were written to the fields only, so the boxes have to be refreshed to show
        // them.
        loadControls();
    }
    // A branch's requests are the operator's own bills unless others' are open to it.
    edCashier->setEnabled(v.CompParentNo == 0 || HavePower(m_dm, 5001009));
    edBillNo->setEnabled(adding);
    if (adding)
        edBillNo->setFocus();
}

bool TTM_BillCancelDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edBillNo) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                BillNoKeyPress();
                // Enter is consumed even when the dialog is not in edit mode. Otherwise it would
                // go on to the dialog, where it can trigger the default button and close the
                // request before the bill has been looked up.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick && editing()) {
            // Reached only in edit mode; in other modes the double click goes on to the inherited
            // filter.
            PickBill();
            return true;
        }
    }
    return TCH_AdjustDlgFrm::eventFilter(watched, event);
}

// The bill must hold the source names on the left of each pair. A missing one yields an empty
// QVariant, which then overwrites the field, so the key list in PickBill has to match this one.
void TTM_BillCancelDlgFrm::copyBill(const QVariantMap& bill) {
    for (const auto& [from, to] : {std::pair{"BillNo", "BillNo"}, std::pair{"String8", "BillCode"},
                                   std::pair{"BillType", "BillType"}, std::pair{"ChargeID", "ChargeID"},
                                   std::pair{"ChargeUser", "ChargeUser"}, std::pair{"ChargeDate", "ChargeDate"},
                                   std::pair{"RecNo", "bRecNo"}}) {
        QVariant value = bill.value(QString::fromLatin1(from));
        // Only texts are trimmed; numbers and dates keep their type.
        if (value.typeId() == QMetaType::QString)
            value = value.toString().trimmed();
        // Other bills carry kind 99, but the request's box has just the indexes 0 to 7, so 99 is
        // stored as 7, its last entry.
        if (QByteArray(to) == "BillType" && value.toInt() == 99)
            value = 7;
        FDataSet->fieldByName(QString::fromLatin1(to)).setValue(value);
    }
    // A bill was found, so this is a printed one. It also undoes a 0 left from an earlier blank
    // request.
    FDataSet->fieldByName(QStringLiteral("CancelType")).setValue(1);
    loadControls();
}

void TTM_BillCancelDlgFrm::BillNoKeyPress() {
    if (!editing())
        return;
    bool ok = false;
    // The whole text must be a whole number above zero: " 00123 " becomes 123, while "12a", an
    // empty box and 0 are refused. Values beyond the int range fail the conversion too.
    const int number = edBillNo->text().trimmed().toInt(&ok);
    if (!ok || number <= 0) {
        ShowHint(m_msg, QStringLiteral(" 票据号码只能是数字！ "));
        edBillNo->setFocus();
        return;
    }
    // The bill of this kind, invoice code and number in the session's company.
    DataPacket found;
    try {
        // With no kind chosen, the index is -1 and the search uses kind 0. The invoice code is
        // part of the key, so it has to be filled in before Enter is pressed.
        found = m_dm.select(QStringLiteral("TM_BillCancel.bill"),
                            {{QStringLiteral("company"), m_dm.vars().CurCompCode},
                             {QStringLiteral("type"), std::max(0, cbType->currentIndex())},
                             {QStringLiteral("code"), edCode->text().trimmed()},
                             {QStringLiteral("no"), number}});
    } catch (const std::exception& e) {
        ShowHintError(m_msg, exceptionText(e));
        return;
    }
    if (found.rows.isEmpty()) {
        if (m_msg.ask(kHintCaption(), QStringLiteral("  不存在此票号，是否增加空白票号作废？  "), MsgButtons::OkCancel,
                      MsgIcon::Question) == MsgAnswer::Ok) {
            // Saves what has been typed, above all the number itself, before loadControls
            // refreshes the boxes from the fields.
            storeControls();
            FDataSet->fieldByName(QStringLiteral("CancelType")).setValue(0);
            // A blank form has no bill behind it, so links left from an earlier lookup are
            // emptied.
            FDataSet->fieldByName(QStringLiteral("bRecNo")).setValue(QVariant());
            FDataSet->fieldByName(QStringLiteral("ChargeID")).setValue(QVariant());
            loadControls();
        } else {
            edBillNo->setFocus();
        }
        return;
    }
    // Turns the first row into a map by field name, the form copyBill expects; further matching
    // rows are not looked at.
    QVariantMap bill;
    for (int i = 0; i < found.fields.size(); ++i)
        bill.insert(found.fields[i].name, found.rows.first().value(i));
    // The picker's refusals hold for a typed number too.
    if (bill.value(QStringLiteral("Checked")).toBool()) {
        ShowHint(m_msg, QStringLiteral("  此票据已经结账，不能作废！ "));
        return;
    }
    if (bill.value(QStringLiteral("Canceled")).toBool()) {
        ShowHint(m_msg, QStringLiteral("  此票据已经作废，不能选择！"));
        return;
    }
    // Keeps text such as the reason, which copyBill does not set but its loadControls would
    // overwrite from the dataset.
    storeControls();
    copyBill(bill);
}

void TTM_BillCancelDlgFrm::PickBill() {
    TTM_InvSelectDlgFrm picker(m_dm, m_msg, this);
    // Brings the boxes into the fields first, so the kind and cashier read below are those on the
    // screen. Typed text therefore also survives the refresh in copyBill.
    storeControls();
    // A null kind would convert to 0 and look like a water invoice, so the null test decides
    // whether the picker is preset at all.
    const int type = FDataSet->fieldByName(QStringLiteral("BillType")).value().toInt();
    if (!FDataSet->fieldByName(QStringLiteral("BillType")).value().isNull())
        picker.cbType->setCurrentIndex(type);
    const QString cashier = FDataSet->fieldByName(QStringLiteral("ChargeUser")).asString().trimmed();
    if (!cashier.isEmpty())
        picker.cbCashier->setEditText(cashier);
    // On cancel or an empty list, the request keeps what the boxes held.
    if (m_msg.execDialog(picker) != QDialog::Accepted || !picker.cdsDetail->isActive() || picker.cdsDetail->isEmpty())
        return;
    QVariantMap bill;
    // These are the source names copyBill reads. The picker has already refused settled and voided
    // bills, so those two flags are not needed here.
    for (const char* f : {"BillNo", "String8", "BillType", "ChargeID", "ChargeUser", "ChargeDate", "RecNo"})
        bill.insert(QString::fromLatin1(f), picker.cdsDetail->fieldByName(QString::fromLatin1(f)).value());
    copyBill(bill);
}

} // namespace aq
