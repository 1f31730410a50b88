/*
 * Takes one payment for a project and shows existing payments without posting them again. For a
 * new payment, FDataSetNewRecord sets the defaults, copyProject brings in the amounts of the
 * picked project, and recomputeCash keeps the cash part in step with amount and pay kind. The
 * record in FDataSet serves as a buffer: actPostExecute checks it, sends its values to
 * spPR_Charging and reads back a serial. That serial decides whether the payment is logged and its
 * bill printed. Inputs and record are kept equal by storeControls and loadControls, whose order
 * matters wherever fields are set in code.
 */
#include "MainFrm/projects/PR_05DlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/projects/PR_QueryDlgFrm.h"
#include "MainFrm/projects/PR_StepFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>

namespace aq {
namespace {

constexpr auto kCaption = u"系统提示";

// Missing amounts count as zero, so a project without any payment can be used in the subtraction
// and the comparisons below without special cases.
Decimal pr05DecimalOf(const QVariant& v) {
    return v.isNull() || !v.isValid() ? Decimal() : TMainDM::toDecimal(v);
}

} // namespace

// Inputs that come from the project, the login or a calculation are read-only here. The user
// enters only the pay kind, the amount, the VAT data and the note.
TPR_05DlgFrm::TPR_05DlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_05DlgFrm"));
    setWindowTitle(QStringLiteral("工程收费"));
    setProperty("Tag", 6015);
    setStatement(QStringLiteral("PR.charging"));
    auto* grid = new QGridLayout(content);
    int row = 0, col = 0;
    // Fills the grid from left to right with two label and input pairs per row. The first two
    // calls take row 0, with labels in columns 0 and 2, and the third starts row 1.
    const auto place = [&](const QString& label, QWidget* w) {
        grid->addWidget(new QLabel(label, content), row, col * 2);
        grid->addWidget(w, row, col * 2 + 1);
        if (++col == 2) {
            col = 0;
            ++row;
        }
    };
    // The object name is built from the field name, so PaiedTotail gives edtPaiedTotail. The input
    // is returned for the callers that keep it as a member.
    const auto line = [&](const char* field, const QString& label, bool readOnly) {
        auto* e = new QLineEdit(content);
        e->setObjectName(QStringLiteral("edt") + QString::fromLatin1(field));
        e->setReadOnly(readOnly);
        place(label, e);
        bindField(e, QString::fromLatin1(field), label);
        return e;
    };
    // The number and its button share one grid cell, but the binding below goes to the inner
    // input, not to this container. The number cannot be typed; it arrives through the picker
    // together with the amounts that belong to it.
    auto* projectCell = new QWidget(content);
    auto* h = new QHBoxLayout(projectCell);
    h->setContentsMargins(0, 0, 0, 0);
    dxDBButtonEdit1 = new QLineEdit(projectCell);
    dxDBButtonEdit1->setObjectName(QStringLiteral("dxDBButtonEdit1"));
    dxDBButtonEdit1->setReadOnly(true);
    btnProject = new QPushButton(QStringLiteral("..."), projectCell);
    btnProject->setFixedWidth(28);
    h->addWidget(dxDBButtonEdit1);
    h->addWidget(btnProject);
    place(QStringLiteral("工程编号"), projectCell);
    bindField(dxDBButtonEdit1, QStringLiteral("ProjectsNo"), QStringLiteral("工程编号"));
    connect(btnProject, &QPushButton::clicked, this, [this] { dxDBButtonEdit1ButtonClick(); });
    auto* date = new QDateEdit(content);
    date->setObjectName(QStringLiteral("edtChargeDate"));
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setEnabled(false); // the server stamps the business date
    place(QStringLiteral("收费日期"), date);
    bindField(date, QStringLiteral("ChargeDate"), QStringLiteral("收费日期"));
    line("ChargeUser", QStringLiteral("收 费 人"), true);
    line("CustID", QStringLiteral("用户编号"), true);
    line("FullName", QStringLiteral("用户全称"), true);
    line("CustAddr", QStringLiteral("用户地址"), true);
    cbPayKind = new QComboBox(content);
    cbPayKind->setObjectName(QStringLiteral("cbPayKind"));
    cbPayKind->addItems({QStringLiteral("现金"), QStringLiteral("转帐凭证"), QStringLiteral("银联POS")});
    place(QStringLiteral("付款方式"), cbPayKind);
    bindField(cbPayKind, QStringLiteral("PayKind"), QStringLiteral("付款方式"));
    line("PayedTotail", QStringLiteral("已收金额"), true);
    line("DealTotail", QStringLiteral("应收金额"), true);
    edtPaied = line("PaiedTotail", QStringLiteral("本次实收"), false);
    edtCash = line("CashTotail", QStringLiteral("其中现金"), true);
    auto* vat = new QCheckBox(QStringLiteral("开增值税票"), content);
    vat->setObjectName(QStringLiteral("cbIsVAT"));
    place(QString(), vat);
    bindField(vat, QStringLiteral("IsVAT"), QStringLiteral("开增值税票"));
    line("VATTotail", QStringLiteral("增值税金"), false);
    line("VATNo", QStringLiteral("增值税票号"), false);
    edtDesc = line("ChargeDesc", QStringLiteral("说明"), false);
    // Not bound to a field: the bill number belongs to the operator's settings and not to the
    // payment record, so FDataSetNewRecord writes the text itself.
    edtBillNo = new QLineEdit(content);
    edtBillNo->setObjectName(QStringLiteral("edtBillNo"));
    edtBillNo->setReadOnly(true);
    place(QStringLiteral("票据号码"), edtBillNo);
    cbPrint = new QCheckBox(QStringLiteral("打印票据"), content);
    cbPrint->setObjectName(QStringLiteral("cbPrint"));
    cbPrint->setChecked(true);
    place(QString(), cbPrint);
    // A pay-kind change recomputes the cash part as an amount change does.
    connect(cbPayKind, &QComboBox::currentIndexChanged, this, [this] { recomputeCash(); });
    // Reacts when the input is left or Enter is pressed, not on each key, so a half-typed amount
    // is not stored and reloaded under the user's hands.
    connect(edtPaied, &QLineEdit::editingFinished, this, [this] { recomputeCash(); });
}

// Keeps recomputeCash and the project picker away from a record that is closed or only shown.
bool TPR_05DlgFrm::editing() const {
    return FDataSet->isActive() &&
           (FDataSet->state() == ClientDataSet::State::Edit || FDataSet->state() == ClientDataSet::State::Insert);
}

// The base class opens the record first, since the defaults need an inserted record to go into.
void TPR_05DlgFrm::FormShow() {
    TEditComDlg::FormShow();
    if (mode() == EditModeKind::Add && FDataSet->isActive())
        FDataSetNewRecord();
    if (mode() != EditModeKind::Add) {
        // An existing payment is only shown: it is never posted again.
        btnProject->setEnabled(false);
        cbPrint->setChecked(false);
        cbPrint->setEnabled(false);
    }
    // Focus goes to the picker when payments are entered in a series or no project is chosen yet,
    // because the other amounts depend on that choice.
    if ((CheckBox1->isVisible() && CheckBox1->isChecked()) || dxDBButtonEdit1->text().trimmed().isEmpty())
        btnProject->setFocus();
}

// Prepares an inserted record for the next payment. It runs when the dialog is shown and again for
// each further payment in a series, so anything that must not carry over has to be reset here.
void TPR_05DlgFrm::FDataSetNewRecord() {
    CommonVar& v = m_dm.vars();
    // The bill number settings are read afresh before the current number is displayed below.
    AppSettings(v).LoadInvNoSet();
    const auto set = [this](const char* f, const QVariant& value) {
        FDataSet->fieldByName(QString::fromLatin1(f)).setValue(value);
    };
    set("TollType", DefaultTollType);
    set("PayKind", DefaultPayKind);
    set("ChargeDate", v.LoginDate.startOfDay());
    set("ChargeUser", v.CurUserCode);
    set("IsVAT", false);
    edtBillNo->setText(QString::number(v.OTInvCurr));
    // Amounts start as decimal zero instead of null, so the inputs show a figure and the later
    // arithmetic has a value to work on.
    for (const char* f : {"CashTotail", "PayedTotail", "DealTotail", "PaiedTotail", "VATTotail"})
        set(f, QVariant::fromValue(Decimal()));
    set("CompCode", v.CurCompCode);
    // One id for each new record, sent as the last value of the call. It must change with the
    // record and stay the same while the record is unchanged, so that a repeated call can be told
    // from a second payment.
    m_requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    loadControls();
}

// Picking is possible only while a new payment is being entered. Closing the picker without a
// choice leaves the record as it was.
void TPR_05DlgFrm::dxDBButtonEdit1ButtonClick() {
    if (!editing() || mode() != EditModeKind::Add)
        return;
    const std::optional<QVariantMap> project = TPR_QueryDlgFrm::pick(m_dm, m_msg, this);
    if (project)
        copyProject(*project);
}

// Takes over the project and works out what is still owed. The current inputs are stored first,
// because the reload further down would otherwise drop a note or pay kind already entered.
void TPR_05DlgFrm::copyProject(const QVariantMap& p) {
    storeControls();
    const auto set = [this](const char* f, const QVariant& value) {
        FDataSet->fieldByName(QString::fromLatin1(f)).setValue(value);
    };
    for (const char* f : {"ProjectsNo", "CustAddr", "ProjectType", "CustID"})
        set(f, p.value(QString::fromLatin1(f)));
    set("FullName", p.value(QStringLiteral("CustName")));
    const Decimal paid = pr05DecimalOf(p.value(QStringLiteral("PaidTotail")));
    // DealTotail is the full amount in the project but the open remainder in the payment. With
    // 1000 due and 300 paid, the record gets PayedTotail 300, DealTotail 700 and a proposed
    // payment of 700, which the user may lower.
    const Decimal receivable = pr05DecimalOf(p.value(QStringLiteral("DealTotail"))) - paid;
    set("PayedTotail", QVariant::fromValue(paid));
    set("DealTotail", QVariant::fromValue(receivable));
    set("PaiedTotail", QVariant::fromValue(receivable));
    // The inputs must show the new amounts before recomputeCash runs, since that method begins by
    // storing the inputs and would write the old figures back.
    loadControls();
    recomputeCash();
}

// Stores the inputs, sets the cash part and reloads them. Pay kind 0 is cash: a payment of 700
// then has a cash part of 700, while any other kind sets it to 0.
void TPR_05DlgFrm::recomputeCash() {
    if (!editing())
        return;
    storeControls();
    const bool cash = FDataSet->fieldByName(QStringLiteral("PayKind")).value().toInt() == 0;
    FDataSet->fieldByName(QStringLiteral("CashTotail"))
        .setValue(cash ? FDataSet->fieldByName(QStringLiteral("PaiedTotail")).value() : QVariant::fromValue(Decimal()));
    loadControls();
}

// Validates the payment, asks for confirmation, sends it and handles the answer. Each failed check
// returns with the record still open, so the user can correct it and press OK again.
void TPR_05DlgFrm::actPostExecute() {
    if (!FDataSet->isActive() || FDataSet->isEmpty())
        return;
    // View, and an existing payment opened to modify or copy: nothing is
    // posted again.
    if (mode() != EditModeKind::Add) {
        finish(QDialog::Accepted);
        return;
    }
    if (!checkStorable())
        return;
    // Brings the inputs into the record once more, so the checks below see the amount as it stands
    // on screen and the cash part matches it.
    recomputeCash();
    const QString caption = QString::fromUtf16(kCaption);
    const Decimal paid = pr05DecimalOf(FDataSet->fieldByName(QStringLiteral("PaiedTotail")).value());
    const Decimal receivable = pr05DecimalOf(FDataSet->fieldByName(QStringLiteral("DealTotail")).value());
    // Together the three checks demand 0 < paid <= receivable. With 700 open, part payments and
    // 700 itself pass, while 0, -1 and 701 are refused.
    if (paid.isZero()) {
        m_msg.showMessage(caption, QStringLiteral("本次实收金额不能等于0!"), MsgIcon::Information);
        return;
    }
    if (paid < Decimal()) {
        m_msg.showMessage(caption, QStringLiteral("本次实收金额不能小于0!"), MsgIcon::Information);
        return;
    }
    if (paid > receivable) {
        m_msg.showMessage(caption, QStringLiteral("本次实收金额不能大于应收金额!"), MsgIcon::Information);
        return;
    }
    CommonVar& v = m_dm.vars();
    // A bill number is needed only if a bill is to be printed. The settings are read again because
    // they may have changed since the record was started; a current number and at least one
    // remaining bill are required.
    if (cbPrint->isChecked()) {
        AppSettings(v).LoadInvNoSet();
        if (v.OTInvCurr == 0 || v.OTInvLeft < 1) {
            m_msg.showMessage(caption, QStringLiteral("请设置工程发票号码!"), MsgIcon::Information);
            return;
        }
    }
    // Kept in the dialog so the next payment of a series starts with the same pay kind.
    DefaultPayKind = FDataSet->fieldByName(QStringLiteral("PayKind")).value().toInt();
    if (!CheckRequired())
        return;
    if (m_msg.ask(caption, QStringLiteral("  确认本次操作吗？   "), MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    // OK stays disabled during the call, so it cannot be triggered again before the answer has
    // been handled.
    actPost->setEnabled(false);
    // The values are passed by position, so their order below must stay that of the procedure's
    // parameters. Amounts travel as decimal text, which avoids rounding through floating point.
    const auto f = [this](const char* name) { return FDataSet->fieldByName(QString::fromLatin1(name)).value(); };
    // Bound values: the date as ISO text, the note as typed.
    LastSent = {v.LoginDate.toString(QStringLiteral("yyyy-MM-dd")),
                v.CurUserCode,
                f("PayKind").toInt(),
                f("TollType").toInt(),
                f("ProjectsNo").toString().trimmed(),
                f("ProjectType").toInt(),
                f("CustID").toString().trimmed(),
                f("FullName").toString(),
                f("CustAddr").toString(),
                pr05DecimalOf(f("PayedTotail")).toString(),
                pr05DecimalOf(f("DealTotail")).toString(),
                paid.toString(),
                pr05DecimalOf(f("CashTotail")).toString(),
                f("ChargeDesc").toString(),
                TMainDM::toBool(f("IsVAT")) ? QStringLiteral("True") : QStringLiteral("False"),
                pr05DecimalOf(f("VATTotail")).toString(),
                f("VATNo").toString().trimmed(),
                f("CompCode").toString().trimmed(),
                QStringLiteral("PR_05DlgFrm"),
                m_requestId};
    QString serial;
    try {
        const CallResult r = m_dm.connection().callProcedure(QStringLiteral("spPR_Charging"), LastSent);
        // The serial is the first cell of the first row. It stays empty when there is no row or
        // the server reports an error, and an empty serial means nothing is logged or printed.
        if (!r.data.rows.isEmpty() && !r.data.rows.first().isEmpty())
            serial = r.data.rows.first().first().toString().trimmed();
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
    if (!serial.isEmpty()) {
        LastChargeID = serial;
        ++SaveCount;
        AddLog(m_dm, QStringLiteral("6015001"),
               QStringLiteral("工程收费处理成功,流水号:[") + serial + QStringLiteral("],本次实收金额：[") +
                   paid.toString(2) + u']');
        if (cbPrint->isChecked()) {
            AppSettings(v).LoadInvNoSet();
            PrintBills(m_dm, serial);
        }
    }
    actPost->setEnabled(true);
    if (CheckBox1->isVisible() && CheckBox1->isChecked()) {
        FDataSet->cancel();
        FDataSet->append();
        FDataSetNewRecord();
        btnProject->setFocus();
    } else {
        finish(QDialog::Accepted);
    }
}

// Registers a factory, so the list of step 5 can create this dialog without knowing its class. It
// has to be called before that list first needs the dialog.
void registerChargingDialog() {
    ProjectStepDef::setDialog(5, [](TMainDM& dm, MessageSeam& m, QWidget* p) -> TEditComDlg* {
        return new TPR_05DlgFrm(dm, m, p);
    });
}

} // namespace aq
