/*
 * Enters and lists charges that add to or refund an earlier bill. The list window filters records
 * by company and by the month or day chosen in a tree, and its refund action opens the entry
 * dialog. The dialog fetches a customer by meter number, keeps a running total of the amount
 * boxes, and on posting checks everything again before one server call creates the charge. The
 * returned charge number is recorded and logged, then its bills are printed. Company switches in
 * the SY_Params row decide which fee items show and whether negative amounts are accepted, and the
 * bill counters in the shared variables must be loaded before they are tested.
 */
#include "MainFrm/counter/TM_ReFoundFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"
#include "MainFrm/pickers/MeterQueryDlg1Frm.h"
#include "platform/common/Condition.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"
#include "platform/money/Exact.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq {

namespace {

// Reads a switch from the SY_Params row. A missing, closed or empty table and an unknown field all
// count as off, so a switch the database lacks disables its feature instead of raising an error.
bool paramOn(TMainDM& dm, const char* name) {
    ClientDataSet* p = dm.SY_Params;
    if (!p || !p->isActive() || p->isEmpty() || p->fieldIndex(QString::fromLatin1(name)) < 0)
        return false;
    return TMainDM::toInt(p->fieldByName(QString::fromLatin1(name)).value()) != 0;
}

// Text counterpart of paramOn: the same missing cases give an empty string, which callers take as
// "keep the default caption".
QString paramText(TMainDM& dm, const QString& name) {
    ClientDataSet* p = dm.SY_Params;
    if (!p || !p->isActive() || p->isEmpty() || p->fieldIndex(name) < 0)
        return QString();
    return p->fieldByName(name).asString().trimmed();
}

// An amount box's value; an empty box is 0; nullopt: not an amount.
std::optional<Decimal> amountOf(const QLineEdit* box) {
    // Empty and invalid must stay distinct: an empty box gives 0, while text that does not parse
    // or has more than four decimal places gives nullopt. So "1.2345" is accepted and "1.23456" is
    // refused.
    const QString t = box->text().trimmed();
    if (t.isEmpty())
        return Decimal();
    const auto e = Exact::parse(t);
    if (!e || e->places() > 4)
        return std::nullopt;
    return e->toDecimal();
}

} // namespace

// ---------------------------------------------------------------- the dialog

TTM_ReFoundDlgFrm::TTM_ReFoundDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("TM_ReFoundDlgFrm"));
    setWindowTitle(QStringLiteral("补蓝票、退款处理"));
    setStatement(QStringLiteral("TM_ReFound"));
    auto* grid = new QGridLayout(content);
    lblBanner = new QLabel(QStringLiteral("    请在要退款的项目中输入金额，正数表示补票(蓝票)，负数表示退款(红票)"), content);
    lblBanner->setStyleSheet(QStringLiteral("color: #b00000;"));
    grid->addWidget(lblBanner, 0, 0, 1, 4);
    // The edit lambda fills the grid from row 1, two label and box pairs to a row: col goes 0, 2,
    // then reaches 4 and wraps to the next row. The calls below therefore fix the layout by their
    // order.
    int row = 1, col = 0;
    auto edit = [&](QLineEdit*& e, const char* name, const QString& caption, bool readOnly = false) -> QLabel* {
        auto* label = new QLabel(caption, content);
        e = new QLineEdit(content);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        grid->addWidget(label, row, col);
        grid->addWidget(e, row, col + 1);
        col += 2;
        if (col == 4) {
            col = 0;
            ++row;
        }
        return label;
    };
    edit(edMeterNo, "edMeterNo", QStringLiteral("水表编号"));
    edit(edCustID, "edCustID", QStringLiteral("用户编号"));
    edit(edCustName, "edCustName", QStringLiteral("用户名称"), true);
    edit(edPhone, "edPhone", QStringLiteral("电话"), true);
    edit(edAddress, "edAddress", QStringLiteral("用户地址"), true);
    edit(edAreaBook, "edAreaBook", QStringLiteral("区册"), true);
    edit(edWRTotail, "edWRTotail", QStringLiteral("水费金额"));
    edit(edWRLFTotail, "edWRLFTotail", QStringLiteral("水费滞纳金"));
    edit(edPRTotail, "edPRTotail", QStringLiteral("污水金额"));
    edit(edPRLFTotail, "edPRLFTotail", QStringLiteral("污水滞纳金"));
    edit(edWSTotail, "edWSTotail", QStringLiteral("垃圾处理费"));
    // The labels of these two items are kept because FormShow may replace their captions with the
    // company's own names.
    lblAR1 = edit(edAR1, "edAR1", QStringLiteral("工业附加费"));
    lblAR2 = edit(edAR2, "edAR2", QStringLiteral("二次加压费"));
    edit(edVAT, "edVAT", QStringLiteral("增值税额"));
    edit(edSum, "edSum", QStringLiteral("合计金额"), true);
    // Closes a half-filled row before the pay kind goes in. With the fifteen boxes above, the last
    // one sits alone in row 8, so the next widgets start in row 9.
    if (col != 0) {
        col = 0;
        ++row;
    }
    cbPayKind = new QComboBox(content);
    cbPayKind->setObjectName(QStringLiteral("cbPayKind"));
    // The index is what gets posted and what a viewed record is restored from, so the order of
    // these entries is part of the stored data: 0 is cash, 1 is the transfer voucher.
    cbPayKind->addItems({QStringLiteral("现金"), QStringLiteral("转帐凭证")});
    deChargeDate = new QDateEdit(content);
    deChargeDate->setObjectName(QStringLiteral("deChargeDate"));
    deChargeDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    deChargeDate->setEnabled(false); // the server dates the refund with the business date
    grid->addWidget(new QLabel(QStringLiteral("付款方式"), content), row, 0);
    grid->addWidget(cbPayKind, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("开票日期"), content), row, 2);
    grid->addWidget(deChargeDate, row, 3);
    ++row;
    mmReason = new QPlainTextEdit(content);
    mmReason->setObjectName(QStringLiteral("mmReason"));
    mmReason->setMaximumHeight(70);
    grid->addWidget(new QLabel(QStringLiteral("退款原因"), content), row, 0);
    grid->addWidget(mmReason, row, 1, 1, 3);
    ++row;
    btnSetInvNo = new QPushButton(QStringLiteral("设置票号"), content);
    btnSetInvNo->setObjectName(QStringLiteral("btnSetInvNo"));
    grid->addWidget(btnSetInvNo, row, 3);
    connect(btnSetInvNo, &QPushButton::clicked, this, [this] {
        // A click is ignored while an override cursor is active, so the settings dialog does not
        // open in the middle of a running operation. After it is accepted the counters are loaded
        // again, since posting tests them.
        if (QApplication::overrideCursor())
            return;
        TTM_SetUpDlgFrm setup(m_dm, m_msg, this, 10);
        if (m_msg.execDialog(setup) == QDialog::Accepted)
            AppSettings(m_dm.vars()).LoadInvNoSet();
    });

    // The filters feed eventFilter: the double click on the meter box opens the picker, and
    // leaving an amount box checks it.
    edMeterNo->installEventFilter(this);
    edCustID->installEventFilter(this);
    for (QLineEdit* box : amountBoxes())
        box->installEventFilter(this);
    // Enter in either box starts the same lookup, which goes by the meter number alone.
    connect(edMeterNo, &QLineEdit::returnPressed, this, [this] { findMeter(); });
    connect(edCustID, &QLineEdit::returnPressed, this, [this] { findMeter(); });
    // Default printing step, held in a replaceable function; actPostExecute skips printing when it
    // is empty.
    printBills = [this](const QString& id) { PrintBills(m_dm, id); };
}

// The single list of editable amounts, used for resetting, checking, summing, locking and
// filtering. An amount added to the dialog must be added here to take part in those. edSum stays
// out, otherwise the total would be added to itself.
QList<QLineEdit*> TTM_ReFoundDlgFrm::amountBoxes() const {
    return {edWRTotail, edWRLFTotail, edPRTotail, edPRLFTotail, edWSTotail, edAR1, edAR2, edVAT};
}

// Whether refunds, entered as negative amounts, are allowed at all; with the switch off only
// additional charges pass amountLeft.
bool TTM_ReFoundDlgFrm::canMinus() const { return paramOn(m_dm, "TM_ReFoundCanMinus"); }

// Runs the base class first, then sets the dialog up by mode: adding starts from a blank record,
// any other mode fills the boxes from the current row of FDataSet and locks them. With a closed or
// empty data set in those other modes the boxes stay as they are.
void TTM_ReFoundDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    // Items 1 and 2 and the sanitation fee as the company uses them.
    edAR1->setEnabled(paramOn(m_dm, "aToll1"));
    edAR2->setEnabled(paramOn(m_dm, "aToll2"));
    if (!paramText(m_dm, QStringLiteral("aName1")).isEmpty())
        lblAR1->setText(paramText(m_dm, QStringLiteral("aName1")));
    if (!paramText(m_dm, QStringLiteral("aName2")).isEmpty())
        lblAR2->setText(paramText(m_dm, QStringLiteral("aName2")));
    edWSTotail->setEnabled(paramOn(m_dm, "WSToll"));
    AppSettings(m_dm.vars()).LoadInvNoSet();
    if (mode() == EditModeKind::Add) {
        newRecord();
    } else if (FDataSet->isActive() && !FDataSet->isEmpty()) {
        // Viewing a record.
        auto text = [&](const char* f) { return FDataSet->fieldByName(QString::fromLatin1(f)).asString().trimmed(); };
        // Amounts are shown with two decimals, whatever precision the record holds.
        auto money = [&](const char* f) { return FDataSet->fieldByName(QString::fromLatin1(f)).asDecimal().toString(2); };
        edMeterNo->setText(text("MeterNo"));
        edCustID->setText(text("CustID"));
        edCustName->setText(text("CustName"));
        edAddress->setText(text("CustAddress"));
        edPhone->setText(text("Phone"));
        edAreaBook->setText(text("AreaBook"));
        edWRTotail->setText(money("WRTotail"));
        edWRLFTotail->setText(money("WRLFTotail"));
        edPRTotail->setText(money("PRTotail"));
        edPRLFTotail->setText(money("PRLFTotail"));
        edWSTotail->setText(money("WSTotail"));
        edAR1->setText(money("ARTotail1"));
        edAR2->setText(money("ARTotail2"));
        // The VAT amount is kept in extra item 10, matching the place actPostExecute gives it.
        edVAT->setText(money("ARTotail10"));
        edSum->setText(money("SumTotail"));
        // Clamped to the two entries of the box, so a stored 3 would show as index 1 and a
        // negative value as index 0.
        cbPayKind->setCurrentIndex(qBound(0, FDataSet->fieldByName(QStringLiteral("PayKind")).asInteger(), 1));
        deChargeDate->setDate(FDataSet->fieldByName(QStringLiteral("ChargeDate")).asDateTime().date());
        mmReason->setPlainText(FDataSet->fieldByName(QStringLiteral("ReFoundDesc")).asString());
        for (QWidget* w : std::initializer_list<QWidget*>{edMeterNo, edCustID, cbPayKind, mmReason, btnSetInvNo})
            w->setEnabled(false);
        // The amounts are made read-only rather than disabled, so they can still be focused and
        // copied from.
        for (QLineEdit* box : amountBoxes())
            box->setReadOnly(true);
    }
    // A new record always has an empty meter number at this point and so starts there; the other
    // branch is reached when a viewed record has filled the box.
    if ((CheckBox1->isVisible() && CheckBox1->isChecked()) || edMeterNo->text().trimmed().isEmpty())
        edMeterNo->setFocus();
    else
        edPRLFTotail->setFocus();
}

// Resets the dialog for the next entry, both on opening and after a post in continuous entry. The
// pay kind is not reset but taken from the last attempt, and the date is the login date, or today
// when that is not valid.
void TTM_ReFoundDlgFrm::newRecord() {
    cbPayKind->setCurrentIndex(RememberedPayKind);
    deChargeDate->setDate(m_dm.vars().LoginDate.isValid() ? m_dm.vars().LoginDate : QDate::currentDate());
    for (QLineEdit* e : {edMeterNo, edCustID, edCustName, edAddress, edPhone, edAreaBook})
        e->clear();
    for (QLineEdit* box : amountBoxes())
        box->setText(QStringLiteral("0"));
    edSum->setText(QStringLiteral("0.00"));
    mmReason->clear();
    // The customer's company has no box of its own and lives in this dynamic property. It must be
    // cleared with the boxes, or the next charge could carry the previous customer's company.
    setProperty("refundCompany", QString());
}

// Works only while adding, so a viewed record is neither looked up nor checked. The double click
// is consumed, but a focus change is still handed to the base class because the box needs it to
// finish losing focus.
bool TTM_ReFoundDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edMeterNo && event->type() == QEvent::MouseButtonDblClick && mode() == EditModeKind::Add) {
        edMeterNoDblClick();
        return true;
    }
    if (event->type() == QEvent::FocusOut && mode() == EditModeKind::Add) {
        for (QLineEdit* box : amountBoxes())
            if (watched == box)
                amountLeft(box);
    }
    return TEditComDlg::eventFilter(watched, event);
}

// Common end of the typed and the picked lookup. Both must check the company before calling, since
// nothing is checked here, and the company stored here is sent with the posted values.
void TTM_ReFoundDlgFrm::takeCustomer(const QString& meter, const QString& cust, const QString& name,
                                     const QString& address, const QString& phone, const QString& company,
                                     const QString& book) {
    edMeterNo->setText(meter);
    edCustID->setText(cust);
    edCustName->setText(name);
    edAddress->setText(address);
    edPhone->setText(phone);
    edAreaBook->setText(book);
    setProperty("refundCompany", company);
}

// Looks the typed meter up on the server and takes the customer over only if the row belongs to
// the current company. On an empty result, an error or a foreign company it leaves the boxes
// untouched, so an earlier customer stays displayed.
void TTM_ReFoundDlgFrm::findMeter() {
    const QString meter = edMeterNo->text().trimmed();
    if (meter.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请输入水表编号!"));
        edMeterNo->setFocus();
        return;
    }
    if (mode() != EditModeKind::Add)
        return;
    ClientDataSet found;
    found.setConnection(&m_dm.connection());
    found.setStatement(QStringLiteral("TM_ReFound.meter"));
    found.setParams({{QStringLiteral("meter"), meter}});
    try {
        found.open();
    } catch (const ConnectionLost&) {
        // A lost connection is passed on to the caller; other errors are shown here and end the
        // lookup.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return;
    }
    if (found.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(meter));
        return;
    }
    const QString company = found.fieldByName(QStringLiteral("CompCode")).asString().trimmed();
    // Both codes are trimmed before comparing, so padding blanks in a fixed-width column do not
    // make the same company look foreign.
    if (company != m_dm.vars().CurCompCode.trimmed()) {
        ShowHint(m_msg, QStringLiteral("水表编号为：%1的用户不是本公司的，您没有权限编辑,请核对后重新输入!").arg(meter));
        return;
    }
    takeCustomer(found.fieldByName(QStringLiteral("MeterNo")).asString().trimmed(),
                 found.fieldByName(QStringLiteral("CustID")).asString().trimmed(),
                 found.fieldByName(QStringLiteral("FullName")).asString().trimmed(),
                 found.fieldByName(QStringLiteral("Address")).asString().trimmed(),
                 found.fieldByName(QStringLiteral("Phone")).asString().trimmed(), company,
                 found.fieldByName(QStringLiteral("AreaBook")).asString().trimmed());
}

// Lets the operator pick the meter from a query window instead of typing it. Cancelling, or
// accepting with no row in the result, changes nothing. The company column is named CompanyCode
// here, not CompCode as in findMeter.
void TTM_ReFoundDlgFrm::edMeterNoDblClick() {
    TMeterQueryDlg1Frm picker(m_dm, m_msg, this);
    picker.MeterReMove = 0;
    if (m_msg.execDialog(picker) != QDialog::Accepted || !picker.cdsDetail->isActive() || picker.cdsDetail->isEmpty())
        return;
    ClientDataSet* d = picker.cdsDetail;
    const QString meter = d->fieldByName(QStringLiteral("MeterNo")).asString().trimmed();
    const QString company = d->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed();
    // A picked meter is held to the same company rule as a typed one.
    if (company != m_dm.vars().CurCompCode.trimmed()) {
        ShowHint(m_msg, QStringLiteral("水表编号为：%1的用户不是本公司的，您没有权限编辑,请核对后重新输入!").arg(meter));
        return;
    }
    // The remaining columns are optional in the picker's result: one that is absent gives an empty
    // text.
    auto text = [&](const char* f) {
        return d->fieldIndex(QString::fromLatin1(f)) >= 0 ? d->fieldByName(QString::fromLatin1(f)).asString().trimmed()
                                                          : QString();
    };
    takeCustomer(meter, text("CustID"), text("FullName"), text("Address"), text("Phone"), company, text("AreaBook"));
}

// Adds the boxes up anew instead of adjusting the old total, so repeated calls cannot drift. A box
// that does not parse counts as 0 here; refusing it is the work of amountLeft.
void TTM_ReFoundDlgFrm::recomputeSum() {
    Decimal sum;
    for (QLineEdit* box : amountBoxes())
        sum += amountOf(box).value_or(Decimal());
    edSum->setText(sum.toString(2));
}

// Checks one amount and refreshes the total, both when the box loses focus and again on posting.
// An empty box becomes "0". Invalid text, or a value such as -5 when canMinus is false, is
// reported, gets the focus back and returns false, leaving the old total displayed.
bool TTM_ReFoundDlgFrm::amountLeft(QLineEdit* box) {
    if (box->text().trimmed().isEmpty())
        box->setText(QStringLiteral("0"));
    const auto v = amountOf(box);
    if (!v) {
        ShowHint(m_msg, QStringLiteral("请输入有效的金额!"));
        box->setFocus();
        return false;
    }
    if (*v < Decimal() && !canMinus()) {
        ShowHint(m_msg, QStringLiteral("系统不允许在退款处理中输入负数，请核对后重新输入!"));
        box->setFocus();
        return false;
    }
    recomputeSum();
    return true;
}

// Posts the charge. The checks run from the amounts to the bill numbers, and each failure returns
// with the entry intact; the server is called only after the operator confirms. In the viewing
// modes it just closes the dialog.
void TTM_ReFoundDlgFrm::actPostExecute() {
    if (mode() != EditModeKind::Add) {
        finish(QDialog::Accepted);
        return;
    }
    // Every amount again: a box the operator never left is checked too.
    for (QLineEdit* box : amountBoxes())
        if (!amountLeft(box))
            return;
    // Reads the total that amountLeft has just refreshed, so the loop above has to come first.
    // Amounts that cancel out are refused too: 5 in water and -5 in sewage give 0.
    const Decimal sum = amountOf(edSum).value_or(Decimal());
    if (sum.isZero()) {
        ShowHint(m_msg, QStringLiteral("退款金额不能等于0!"));
        return;
    }
    if (mmReason->toPlainText().trimmed().isEmpty()) {
        ShowHint(m_msg, QStringLiteral("原因不能为空,请输入退款原因!"));
        mmReason->setFocus();
        return;
    }
    if (edMeterNo->text().trimmed().isEmpty() || edCustID->text().trimmed().isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请输入水表编号!"));
        edMeterNo->setFocus();
        return;
    }
    CommonVar& v = m_dm.vars();
    // Loads the counters again right before testing them, because the variables may hold values
    // from when the dialog opened.
    AppSettings(v).LoadInvNoSet();
    auto a = [&](QLineEdit* box) { return amountOf(box).value_or(Decimal()); };
    // A bill number is demanded only for the kinds this charge touches: water with its late fee
    // needs the water bill, while sewage, its late fee and sanitation share the other one. A
    // charge of sewage 10 alone passes without any water bill number.
    if (!(a(edWRTotail) + a(edWRLFTotail)).isZero() && (v.WRInvCurr == 0 || v.WRInvLeft <= 0)) {
        ShowHint(m_msg, QStringLiteral("请设置水费发票号码!"));
        btnSetInvNo->setFocus();
        return;
    }
    if (!(a(edPRTotail) + a(edPRLFTotail) + a(edWSTotail)).isZero() && (v.PRInvCurr == 0 || v.PRInvLeft <= 0)) {
        ShowHint(m_msg, QStringLiteral("请设置行政事业发票号码!"));
        btnSetInvNo->setFocus();
        return;
    }
    // Stored before the question, so the choice is remembered even when the operator answers no.
    RememberedPayKind = cbPayKind->currentIndex();
    if (m_msg.ask(kHintCaption(), QStringLiteral("  确认要做退款处理吗？   "), MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    // The values in the record's order; the reason as typed (bound by the server).
    QVariantList values{edMeterNo->text().trimmed(), edCustID->text().trimmed(), edCustName->text(), edAddress->text(),
                        edPhone->text(), property("refundCompany").toString(), edAreaBook->text()};
    // The values are positional, so the order here must match what RefundCharge expects. Seven
    // customer fields are followed by these five amounts, extra items 1 to 10, the total, then
    // user, date, user, pay kind and reason: 28 values in all.
    const Decimal items[] = {a(edWRTotail), a(edWRLFTotail), a(edPRTotail), a(edPRLFTotail), a(edWSTotail)};
    for (const Decimal& d : items)
        values << d.toString();
    values << a(edAR1).toString() << a(edAR2).toString();
    // Items 3 to 9 have no box in this dialog and go as zeros, which keeps the VAT in the tenth
    // place.
    for (int i = 3; i <= 9; ++i)
        values << QStringLiteral("0");
    values << a(edVAT).toString() << sum.toString() << v.CurUserCode << deChargeDate->date().toString(Qt::ISODate)
           << v.CurUserCode << cbPayKind->currentIndex() << mmReason->toPlainText();
    // The action is off during the call, so triggering it again cannot post the same charge twice.
    actPost->setEnabled(false);
    BitBtn1->setEnabled(false);
    const QString id = m_dm.RefundCharge(values).trimmed();
    actPost->setEnabled(true);
    BitBtn1->setEnabled(true);
    if (id.isEmpty())
        return; // the server said why; the record stays for the operator to correct
    // In continuous entry one dialog can post several charges, so the numbers are collected and
    // the count goes up with each success.
    Refunded << id;
    ++SaveCount;
    AddLog(m_dm, QStringLiteral("5018"), QStringLiteral("退款处理成功,流水号:[%1],退款金额：[%2]").arg(id, sum.toString(2)));
    AppSettings(v).LoadInvNoSet();
    if (printBills)
        printBills(id);
    // Continuous entry: the dialog stays open with a fresh record and the cursor in the meter box.
    // Otherwise it closes as accepted.
    if (CheckBox1->isVisible() && CheckBox1->isChecked()) {
        newRecord();
        edMeterNo->setFocus();
        return;
    }
    finish(QDialog::Accepted);
}

// ---------------------------------------------------------------- the list

TTM_ReFoundFrm::TTM_ReFoundFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("TM_ReFoundFrm"));
    setWindowTitle(QStringLiteral("补蓝票、退款处理"));
    cdsDetail->setStatement(QStringLiteral("TM_ReFound"));
    const QString company = m_dm.vars().CurCompCode.trimmed();
    // Starting condition of the list: unaudited records of the current company. A tree click later
    // sets its own condition by company and creation date.
    cdsDetail->setWhere(Condition::all({Condition::eq(QStringLiteral("Audited"), 0),
                                        Condition::eq(QStringLiteral("CompCode"), company)}));
    const struct {
        const char* field;
        const char* caption;
        int width;
    } cols[] = {{"ChargeID", "流水号", 130},     {"MeterNo", "水表编号", 90},    {"CustID", "用户编号", 90},
                {"CustName", "用户名称", 110},   {"CustAddress", "用户地址", 140}, {"Phone", "电话", 90},
                {"AreaBook", "区册", 60},        {"WRTotail", "水费金额", 70},   {"WRLFTotail", "水费滞纳金", 70},
                {"PRTotail", "污水金额", 70},    {"PRLFTotail", "污水滞纳金", 70}, {"WSTotail", "垃圾处理费", 70}};
    for (const auto& c : cols)
        dxDBGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption), c.width);
    // The extra items 1-10 (the dialog keeps the VAT amount in item 10).
    for (int i = 1; i <= 10; ++i)
        dxDBGrid1->addColumn(QStringLiteral("ARTotail%1").arg(i),
                             i == 10 ? QStringLiteral("增值税额") : QStringLiteral("附加费%1").arg(i), 70);
    const struct {
        const char* field;
        const char* caption;
        int width;
    } tail[] = {{"SumTotail", "合计金额", 80},  {"CreateUser", "创建人", 60}, {"CreateDate", "创建日期", 130},
                {"ChargeDate", "开票日期", 90}, {"ChargeUser", "退款人", 60}, {"ReFoundDesc", "退款原因", 160}};
    for (const auto& c : tail)
        dxDBGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption), c.width);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));

    // The period and the trees.
    seYear = new QSpinBox(this);
    seYear->setObjectName(QStringLiteral("seYear"));
    seYear->setRange(2000, 2100);
    seMonth = new QSpinBox(this);
    seMonth->setObjectName(QStringLiteral("seMonth"));
    seMonth->setRange(1, 12);
    // The period is a number of the form year times 100 plus month: 202403 gives 2024 and 3.
    // Without a period today's date is used.
    const int period = m_dm.vars().CurrPeriod;
    seYear->setValue(period > 0 ? period / 100 : QDate::currentDate().year());
    seMonth->setValue(period > 0 ? period % 100 : QDate::currentDate().month());
    ToolBar4->addWidget(new QLabel(QStringLiteral(" 所属年月 "), this));
    ToolBar4->addWidget(seYear);
    ToolBar4->addWidget(seMonth);
    auto* reload = new QAction(QStringLiteral("刷新列表"), this);
    connect(reload, &QAction::triggered, this, [this] { loadDateTree(); });
    ToolBar4->addAction(reload);
    actReFound = new QAction(QStringLiteral("退款"), this);
    actReFound->setObjectName(QStringLiteral("actReFound"));
    actReFound->setToolTip(QStringLiteral("退款处理"));
    // The same number is tested by CheckPower in actNewExecute; the two must be changed together.
    actReFound->setProperty("Tag", 5018001);
    connect(actReFound, &QAction::triggered, this, [this] { actNewExecute(); });
    ToolBar4->addAction(actReFound);
    // The general new, edit and delete actions are hidden; the refund action above leads to
    // actNewExecute instead.
    actNew->setVisible(false);
    actEdit->setVisible(false);
    actDel->setVisible(false);

    dxDBTreeMaster->addColumn(QStringLiteral("_date"), QStringLiteral("日期"), 140);
    dxDBTreeMaster->setTreeFields(QStringLiteral("id"), QStringLiteral("parentID"));
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { treeClicked(); });
    RzGroup2->setVisible(true);
    dxDBTreeList1->addColumn(QStringLiteral("CompOrUserName"), QStringLiteral("收费员"), 140);
    dxDBTreeList1->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    connect(dxDBTreeList1->view(), &QAbstractItemView::clicked, this, [this] { treeClicked(); });
}

// Fits the grid to the company's settings and loads both trees. Columns can be shown or renamed
// only because the constructor has already added them.
void TTM_ReFoundFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    // The items the company uses, under their names; sanitation with WSToll.
    for (int i = 1; i <= 10; ++i) {
        const int col = dxDBGrid1->columnByField(QStringLiteral("ARTotail%1").arg(i));
        // An item whose switch is off or missing is hidden. The temporary byte array lives until
        // the end of the statement, so the pointer stays valid during the call to paramOn.
        dxDBGrid1->setColumnVisible(col, paramOn(m_dm, QStringLiteral("aToll%1").arg(i).toLatin1().constData()));
        const QString name = paramText(m_dm, QStringLiteral("aName%1").arg(i)).trimmed();
        // Item 10 follows the same rule, so a company name for it replaces the VAT caption set in
        // the constructor.
        if (!name.isEmpty())
            dxDBGrid1->setColumnCaption(col, name);
    }
    dxDBGrid1->setColumnVisible(dxDBGrid1->columnByField(QStringLiteral("WSTotail")), paramOn(m_dm, "WSToll"));
    loadDateTree();
    try {
        // The collector tree does not depend on the year and month, so it is loaded here and not
        // by the refresh action.
        const CallResult r = m_dm.connection().callProcedure(QStringLiteral("SY_CompanyUserTree"),
                                                             {m_dm.vars().CurCompCode.trimmed(), QStringLiteral("1")});
        cdsMaster2->close();
        cdsMaster2->openFromPacket(r.data);
        cdsMaster2->setReadOnly(true);
        dxDBTreeList1->fullExpand();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// Fetches the date tree for the year and month in the boxes. Changing the boxes does not reload it
// by itself; that takes the refresh action. The old data is closed only after the call has
// returned, so a failed call leaves the previous tree in place.
void TTM_ReFoundFrm::loadDateTree() {
    parts::Hourglass hourglass;
    try {
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("SY_GetComDateTree"),
            {QStringLiteral("TM_ReFound"), seYear->value(), seMonth->value(), m_dm.vars().CurCompCode});
        cdsMaster->close();
        cdsMaster->openFromPacket(r.data);
        cdsMaster->setReadOnly(true);
        dxDBTreeMaster->fullExpand();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// Reloads the list after a click in either tree. Clicks made while an override cursor is active
// are dropped, so a reload cannot start inside another one.
void TTM_ReFoundFrm::treeClicked() {
    if (QApplication::overrideCursor())
        return;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    parts::Hourglass cursor;
    QList<Condition> where{Condition::eq(QStringLiteral("CompCode"), m_dm.vars().CurCompCode.trimmed())};
    // The range is half open, from the first day up to but not including the first of the next
    // month. December 2024 runs from 2024-12-01 to before 2025-01-01, so no month length is
    // needed.
    QDate from(seYear->value(), seMonth->value(), 1), to = from.addMonths(1);
    // A day of the date tree narrows the list to that day; the collectors do not narrow it.
    if (cdsMaster->isActive() && !cdsMaster->isEmpty() && cdsMaster->fieldByName(QStringLiteral("id")).asInteger() != 1 &&
        sender() != dxDBTreeList1->view()) {
        // Only the first ten characters are parsed, as yyyy-MM-dd. The node "2024-03-05" narrows
        // the range to that day, up to before 2024-03-06; a text that is no date leaves the whole
        // month.
        const QDate day = QDate::fromString(cdsMaster->fieldByName(QStringLiteral("_date")).asString().trimmed().left(10),
                                            Qt::ISODate);
        if (day.isValid()) {
            from = day;
            to = day.addDays(1);
        }
    }
    where << Condition::compare(QStringLiteral("CreateDate"), CondOp::Ge, from.startOfDay())
          << Condition::compare(QStringLiteral("CreateDate"), CondOp::Lt, to.startOfDay());
    // The set is closed before it gets the new condition, and a filter left on the old rows is
    // switched off so that it cannot hide new ones.
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    cdsDetail->setWhere(Condition::all(where));
    try {
        cdsDetail->open();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// The permission is tested here, at the action itself, so it holds for whatever route leads to
// this method.
void TTM_ReFoundFrm::actNewExecute() {
    if (!CheckPower(m_dm, 5018001))
        return;
    LoadEditDlg(QStringLiteral("A"), DlgMode, QString());
}

// Creates this window's own dialog and stores it in EditDlg before the base method runs. The
// prepareDialog hook, when set, gets the dialog in between, while it can still be adjusted.
void TTM_ReFoundFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    auto* dlg = new TTM_ReFoundDlgFrm(m_dm, m_msg, this);
    EditDlg = dlg;
    if (prepareDialog)
        prepareDialog(*dlg);
    TTreeQueryFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

} // namespace aq
