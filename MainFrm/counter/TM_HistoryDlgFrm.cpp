/*
 * Takes or reduces a customer's prepaid balance at the counter and posts it as one charge.
 * FormShow prepares a new row and a request id, loadCustomer fills in the customer and the balance
 * carried over, and recalc works out the figures on screen again as the amount changes. SaveData
 * then sends the amount to the TM_RemitDATA procedure and keeps the charge number it returns. The
 * bound controls and FDataSet hold the same row, so storeControls and loadControls must run in the
 * right order around direct field changes. The request id changes only when the dialog is shown or
 * a charge succeeds.
 */
#include "MainFrm/counter/TM_HistoryDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/money/Money.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QUuid>
#include <QVBoxLayout>

namespace aq {

namespace {

// Text that does not parse, such as an empty box, counts as zero, so recalc can run in the middle
// of typing.
Decimal typed(const QLineEdit* e) {
    return Decimal::parse(e->text().trimmed()).value_or(Decimal());
}

QString shown(Decimal d) { return d.toString(2); }

} // namespace

TTM_HistoryDlgFrm::TTM_HistoryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("TM_HistoryDlgFrm"));
    setWindowTitle(QStringLiteral("预存款"));
    setProperty("Tag", 5304);
    setStatement(QStringLiteral("AD.depositRow"));
    auto* form = new QFormLayout;
    // Each box is laid out and bound to its dataset field in one step. The read-only ones are
    // filled from the row or by recalc.
    const auto box = [&](const QString& label, const QString& field, bool readOnly) {
        auto* e = new QLineEdit(content);
        e->setReadOnly(readOnly);
        form->addRow(label, e);
        bindField(e, field, label.trimmed());
        return e;
    };
    edCustID = box(QStringLiteral("用户编号"), QStringLiteral("CustID"), false);
    edCustName = box(QStringLiteral("用户名称"), QStringLiteral("CustName"), true);
    edAddress = box(QStringLiteral("用户地址"), QStringLiteral("CustAddress"), true);
    cbPayKind = new QComboBox(content);
    // One pay-kind table for every window: 0 cash, 1 transfer voucher, 2 bank card.
    cbPayKind->addItems({QStringLiteral("现金"), QStringLiteral("转帐凭证"), QStringLiteral("银联卡")});
    form->addRow(QStringLiteral("付款方式"), cbPayKind);
    bindField(cbPayKind, QStringLiteral("PayKind"), QStringLiteral("付款方式"));
    edLast = box(QStringLiteral("上期余额"), QStringLiteral("LastTotail"), true);
    edDeal = box(QStringLiteral("本期应付"), QStringLiteral("DealTotail"), true);
    edPaied = box(QStringLiteral("本期实收"), QStringLiteral("PaiedTotail"), false);
    edThisAdv = box(QStringLiteral("本期预存"), QStringLiteral("ThisAdv"), true);
    edThisMinus = box(QStringLiteral("本期冲减"), QStringLiteral("ThisMinus"), true);
    edBalance = box(QStringLiteral("本期结余"), QStringLiteral("BalanceTotail"), true);
    edDesc = box(QStringLiteral("说    明"), QStringLiteral("sDesc"), false);
    lblSum = new QLabel(QStringLiteral("实收合计: 0.00"), content);
    form->addRow(QString(), lblSum);
    auto* layout = new QVBoxLayout(content);
    layout->addLayout(form);
    layout->addStretch();
    edCustID->installEventFilter(this);
    // Return looks the customer up only while the row is being inserted, so pressing it on an
    // existing row does not replace that row's customer.
    connect(edCustID, &QLineEdit::returnPressed, this, [this] {
        if (FDataSet->state() == ClientDataSet::State::Insert)
            loadCustomer(edCustID->text());
    });
    // textEdited fires for the operator's typing but not for setText, so amounts filled in by code
    // do not trigger this. loadCustomer therefore calls recalc itself.
    connect(edPaied, &QLineEdit::textEdited, this, [this] { recalc(); });
}

void TTM_HistoryDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    m_requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The defaults belong to a fresh row only; an existing row keeps its own toll type, date and
    // user.
    if (mode() == EditModeKind::Add && FDataSet->state() == ClientDataSet::State::Insert) {
        const CommonVar& v = dm().vars();
        FDataSet->fieldByName(QStringLiteral("TollType")).setValue(TollType);
        FDataSet->fieldByName(QStringLiteral("PayKind")).setValue(0);
        // The charge is dated on the login date, or today when none is valid, at the start of the
        // day.
        FDataSet->fieldByName(QStringLiteral("ChargeDate"))
            .setValue((v.LoginDate.isValid() ? v.LoginDate : QDate::currentDate()).startOfDay());
        FDataSet->fieldByName(QStringLiteral("ChargeUser")).setValue(v.CurUserCode);
        FDataSet->fieldByName(QStringLiteral("DealTotail")).setValue(QVariant::fromValue(Decimal()));
        loadControls();
    }
    // A write-off's amount is the written-off charge's: never typed.
    if (EditMode == QStringLiteral("AA"))
        edPaied->setReadOnly(true);
    // With CheckBox1 shown and ticked, entry starts at the customer number even if one is already
    // filled in. Otherwise a filled number sends the operator straight to the amount.
    if (CheckBox1->isVisible() && CheckBox1->isChecked())
        edCustID->setFocus();
    else if (!edCustID->text().trimmed().isEmpty())
        edPaied->setFocus();
    else
        edCustID->setFocus();
}

// Looks up one customer and copies it into the row. The row is not touched until the number is
// found and the company matches, so a refused lookup leaves the previous customer in place.
bool TTM_HistoryDlgFrm::loadCustomer(const QString& text) {
    const QString cust = text.trimmed();
    if (cust.isEmpty()) {
        ShowHint(messages(), QStringLiteral("请输入用户编号!"));
        return false;
    }
    ClientDataSet row;
    row.setConnection(&dm().connection());
    row.setStatement(QStringLiteral("AD.depositCustomer"));
    row.setParams({{QStringLiteral("cust"), cust}});
    try {
        row.open();
    } catch (const ConnectionLost&) {
        // A lost connection is passed on to the caller; only server errors are reported here as a
        // failed lookup.
        throw;
    } catch (const ServerError& e) {
        ShowHintError(messages(), QStringLiteral("错误原因：") + e.message());
        return false;
    }
    if (row.isEmpty()) {
        ShowHint(messages(), QStringLiteral("未找到编号为：") + cust + QStringLiteral("的用户资料，请核对后重新输入!"));
        edCustID->setFocus();
        return false;
    }
    // Company codes are compared trimmed and without regard to case, so "a01 " matches "A01".
    if (row.fieldByName(QStringLiteral("CompanyCode")).asString().trimmed().compare(dm().vars().CurCompCode.trimmed(),
                                                                                     Qt::CaseInsensitive) != 0) {
        ShowHint(messages(), QStringLiteral("用户编号为：") + cust +
                                 QStringLiteral("的用户不是本公司的，您没有权限编辑,请核对后重新输入!"));
        edCustID->setFocus();
        return false;
    }
    // Typed values go into the row first; otherwise loadControls below would overwrite an amount
    // or description not yet stored.
    storeControls();
    FDataSet->fieldByName(QStringLiteral("CustID")).setValue(row.fieldByName(QStringLiteral("CustID")).asString().trimmed());
    FDataSet->fieldByName(QStringLiteral("CustName")).setValue(row.fieldByName(QStringLiteral("FullName")).asString());
    FDataSet->fieldByName(QStringLiteral("CustAddress")).setValue(row.fieldByName(QStringLiteral("Address")).asString());
    FDataSet->fieldByName(QStringLiteral("LastTotail"))
        .setValue(QVariant::fromValue(row.fieldByName(QStringLiteral("Advance")).asDecimal()));
    FDataSet->fieldByName(QStringLiteral("CompCode")).setValue(row.fieldByName(QStringLiteral("CompanyCode")).asString());
    loadControls();
    // recalc reads the controls, not the dataset, so it has to follow loadControls to see the new
    // customer's balance.
    recalc();
    edPaied->setFocus();
    return true;
}

// Works from the texts of the balance, due and paid boxes. With a balance of 20.00, 10.00 paid and
// 50.00 due, 30.00 falls short, so the tolerance parameters decide whether the due stands or
// becomes 0.00. The result is written back to the due box, and the next call starts from it.
void TTM_HistoryDlgFrm::recalc() {
    const Decimal last = typed(edLast);
    Decimal due = typed(edDeal);
    const Decimal paid = typed(edPaied);
    // A shortfall beyond the tolerance drops the due (the deposit dialog has
    // no rows to owe); the ratio is never applied at a due of 0.
    if (last + paid < due) {
        ClientDataSet* p = dm().SY_Params;
        // With SY_Params absent or closed, the condition and both limits are passed as zero.
        const int condition = p && p->isActive() ? p->fieldByName(QStringLiteral("Adv_Condition")).asInteger() : 0;
        const Decimal conTotail = p && p->isActive() ? p->fieldByName(QStringLiteral("Adv_ConTotail")).asDecimal() : Decimal();
        const Decimal conRatio = p && p->isActive() ? p->fieldByName(QStringLiteral("Adv_ConRatio")).asDecimal() : Decimal();
        if (!money::shortfallTolerated(due, paid, last, condition, conTotail, conRatio))
            due = Decimal();
    }
    const money::AdvanceSplit s = money::advanceSplit(last, due, paid);
    edDeal->setText(shown(due));
    edThisAdv->setText(shown(s.thisAdv));
    edThisMinus->setText(shown(s.thisMinus));
    edBalance->setText(shown(s.balance));
    lblSum->setText(QStringLiteral("实收合计: ") + shown(paid));
}

// True means the dialog was only viewing or the charge was made; every refusal returns false. The
// charge is made by the procedure call, which receives the amount paid but not the split shown by
// recalc.
bool TTM_HistoryDlgFrm::SaveData() {
    if (mode() == EditModeKind::View)
        return true;
    if (!FDataSet->isActive() || FDataSet->isEmpty())
        return false;
    if (edDesc->text().trimmed().isEmpty()) {
        ShowHint(messages(), QStringLiteral("原因不能为空,请输入预收原因!"));
        edDesc->setFocus();
        return false;
    }
    if (!checkStorable())
        return false;
    storeControls();
    // The number is read from the row, so storeControls has to come first.
    const QString cust = FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed();
    if (cust.isEmpty()) {
        ShowHint(messages(), QStringLiteral("请输入用户编号!"));
        edCustID->setFocus();
        return false;
    }
    const Decimal paid = typed(edPaied);
    // The combo index itself is sent as the pay kind, so the order of its items matters. No
    // selection counts as 0, cash.
    const int payKind = cbPayKind->currentIndex() < 0 ? 0 : cbPayKind->currentIndex();
    const QString toll = FDataSet->fieldByName(QStringLiteral("TollType")).asString().trimmed();
    QString chargeId;
    try {
        // The paid amount goes out twice for cash: 50.00 in cash sends 50.00 and 50.00, while the
        // same sum by bank card sends 50.00 and zero. A blank toll type falls back to TollType.
        chargeId = TMainDM::toText(dm().procedureValue(
            QStringLiteral("TM_RemitDATA"),
            QVariantList{dm().vars().CurUserCode, dm().loginDateText(), cust, QString(), QVariant::fromValue(paid),
                         payKind, QVariant::fromValue(payKind == 0 ? paid : Decimal()),
                         toll.isEmpty() ? TollType : toll, edDesc->text().trimmed(), QString(), m_requestId}));
    } catch (const ConnectionLost&) {
        throw;
    } catch (const ServerError& e) {
        ShowHintError(messages(), QStringLiteral("错误原因：") + e.message());
        return false;
    }
    // An answer without a charge number counts as a failure even when the server raised no error.
    // The request id is kept, so another try from the open dialog carries the same one.
    if (chargeId.trimmed().isEmpty()) {
        ShowHintError(messages(), QStringLiteral("预存款未能入帐,请重试!"));
        return false;
    }
    LastChargeID = chargeId.trimmed();
    // The sign of the amount picks the log wording: -30.00 is logged as a reduction, 30.00 as a
    // deposit.
    AddLog(dm(), QString::number(5304),
           (paid < Decimal() ? QStringLiteral("冲减预存款,用户编号:") : QStringLiteral("预存款,用户编号:")) + cust +
               QStringLiteral(",流水号:[") + LastChargeID + QStringLiteral("],金额:") + paid.toString(2));
    // The next deposit of the dialog is another request.
    m_requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return true;
}

bool TTM_HistoryDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    // A double click on the customer number opens the customer picker while the row is being
    // inserted or edited, except in mode "AA". The choice goes through loadCustomer, so it meets
    // the same checks as a typed number.
    if (watched == edCustID && event->type() == QEvent::MouseButtonDblClick &&
        (FDataSet->state() == ClientDataSet::State::Insert || FDataSet->state() == ClientDataSet::State::Edit) &&
        EditMode != QStringLiteral("AA")) {
        TCustQueryDlgFrm picker(dm(), messages(), this);
        if (messages().execDialog(picker) == QDialog::Accepted && picker.cdsDetail->isActive() &&
            !picker.cdsDetail->isEmpty())
            loadCustomer(picker.cdsDetail->fieldByName(QStringLiteral("CustID")).asString());
        // The double click is consumed even when the picker is cancelled, so the line edit does
        // not also handle it.
        return true;
    }
    return TEditComDlg::eventFilter(watched, event);
}

// Differs from its base only in the object name; the tag, statement and posting are inherited.
TAD_HistoryDlgFrm::TAD_HistoryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTM_HistoryDlgFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("AD_HistoryDlgFrm"));
}

} // namespace aq
