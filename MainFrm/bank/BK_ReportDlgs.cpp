/*
 * Builds the bank collection report dialogs from a Report description: the derived constructors at
 * the end only pass their Report, and TBankReportDlg does the rest. The constructor lays out the
 * criteria bar, FormShow proposes the dates and fills the bank list, and query() sends arguments()
 * to the report's procedure with cdsDetail as the target. actPrintExecute() then works on the
 * ticked rows of that same dataset. Criteria a report doesn't ask for are never created, so their
 * pointers stay null and arguments() has to skip them.
 */
#include "MainFrm/bank/BK_ReportDlgs.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BankRunParts.h"
#include "MainFrm/counter/TM_PrintInvDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {

// Keeps its own copy of report in m_report, because the derived constructors pass a temporary that
// is gone once construction ends. The char pointers in it must stay valid as long as the dialog,
// which string literals do.
TBankReportDlg::TBankReportDlg(TMainDM& dm, MessageSeam& messages, const Report& report, QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent), m_report(report) {
    setObjectName(QString::fromLatin1(report.objectName));
    // Captions, labels and column titles hold Chinese and are decoded as UTF-8; object, field and
    // procedure names are plain ASCII, so Latin-1 is enough for them.
    setWindowTitle(QString::fromUtf8(report.caption));
    setProperty("Tag", report.tag);
    yuTitle->setText(QString::fromUtf8(report.caption));
    for (const auto& [field, title] : report.columns)
        dxDBGrid1->addColumn(QString::fromLatin1(field), QString::fromUtf8(title), 90);
    dxDBGrid1->setColumnVisible(tickColumn(), true);
    // RecNo is the key for every report, including those whose column list doesn't show it.
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));

    auto* bar = new QWidget(Panel1);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 2, 4, 2);
    h->addWidget(new QLabel(QStringLiteral("银行"), bar));
    cmbBank = bankrun::makeBankBox(bar, QStringLiteral("cmbBank"));
    h->addWidget(cmbBank);
    h->addWidget(new QLabel(QString::fromUtf8(report.dateLabel), bar));
    // Loops over the addresses of the two members, so deFrom and deTo are created with identical
    // settings and in left-to-right order.
    for (QDateEdit** d : {&deFrom, &deTo}) {
        *d = new QDateEdit(bar);
        (*d)->setCalendarPopup(true);
        (*d)->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        h->addWidget(*d);
    }
    // Both choices share cmbKind, and vatChoice wins if a report sets both flags. The procedure
    // receives the position, so the order of the items matters: here 0 is 全部 and 1 is 扣款成功.
    if (report.vatChoice) {
        cmbKind = new QComboBox(bar);
        cmbKind->setObjectName(QStringLiteral("cmbKind"));
        cmbKind->addItems({QStringLiteral("全部"), QStringLiteral("扣款成功")});
        h->addWidget(cmbKind);
    } else if (report.kinds) {
        cmbKind = bankrun::makeKindBox(bar);
        h->addWidget(new QLabel(QStringLiteral("帐户类型"), bar));
        h->addWidget(cmbKind);
    }
    if (report.chargeRange) {
        h->addWidget(new QLabel(QStringLiteral("流水号从"), bar));
        edtFrom = new QLineEdit(bar);
        edtFrom->setObjectName(QStringLiteral("edtFrom"));
        h->addWidget(edtFrom);
        h->addWidget(new QLabel(QStringLiteral("到"), bar));
        edtTo = new QLineEdit(bar);
        edtTo->setObjectName(QStringLiteral("edtTo"));
        edtTo->installEventFilter(this);
        h->addWidget(edtTo);
    }
    btnQuery = new QPushButton(QStringLiteral("查询"), bar);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    // Keeps Enter in one of the edit boxes from pressing the button, which QDialog does with
    // auto-default buttons.
    btnQuery->setAutoDefault(false);
    h->addWidget(btnQuery);
    h->addStretch(1);
    // Puts the bar above whatever the base class placed in Panel1; this relies on the base having
    // given Panel1 a QVBoxLayout.
    qobject_cast<QVBoxLayout*>(Panel1->layout())->insertWidget(0, bar);
    connect(btnQuery, &QPushButton::clicked, this, [this] { query(); });
}

// Starts from the login date, not the clock of the machine: a login on 31 March proposes 1 March
// to 31 March. Each showing sets the dates again.
void TBankReportDlg::FormShow() {
    TDlgQueryFrm::FormShow();
    const QDate day = m_dm.vars().LoginDate;
    deFrom->setDate(day.addDays(-30));
    deTo->setDate(day);
    bankrun::fillBanks(m_dm, *cmbBank);
}

bool TBankReportDlg::eventFilter(QObject* watched, QEvent* event) {
    // Entering an empty "到" takes "流水号从".
    if (watched == edtTo && event->type() == QEvent::FocusIn && edtTo->text().isEmpty())
        edtTo->setText(edtFrom->text());
    // The event is passed on even after the copy, so the box still gets its focus. A number
    // already in the box is kept.
    return TDlgQueryFrm::eventFilter(watched, event);
}

// The order is positional and must match the procedure: company, from, to, bank, then the optional
// parts. TBK_SuccedPrintDlgFrm sends 4 + 1 (account type) + 2 (charge numbers) = 7 values,
// TBK_VATDetailDlgFrm 4 + 1 = 5, and BK_HistoryQuery takes one more, empty value at the end,
// making 6.
QVariantList TBankReportDlg::arguments() const {
    QVariantList args{m_dm.vars().CurCompCode, deFrom->date().toString(Qt::ISODate), deTo->date().toString(Qt::ISODate),
                      bankrun::bankOf(*cmbBank)};
    if (cmbKind)
        args << cmbKind->currentIndex();
    if (m_report.chargeRange)
        args << edtFrom->text().remove(u' ') << edtTo->text().remove(u' ');
    if (QByteArray(m_report.procedure) == "BK_HistoryQuery")
        args << QString();
    return args;
}

void TBankReportDlg::query() {
    if (bankrun::bankOf(*cmbBank).isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择银行名称！"));
        return;
    }
    // An override cursor means the application is already busy, so a second click during a running
    // query is dropped instead of starting another.
    if (QApplication::overrideCursor())
        return;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    bankrun::readReport(m_dm, m_msg, *cdsDetail, QString::fromLatin1(m_report.procedure), arguments());
}

// TickedOrRefuse stops with a hint when nothing is ticked, TickedOrEmpty goes to the base class
// print without that check, and Bills bypasses the base and opens the print-bills dialog.
void TBankReportDlg::actPrintExecute() {
    const QList<int> ticked = bankrun::tickedRows(*cdsDetail);
    switch (m_report.print) {
    case Print::TickedOrRefuse:
        if (ticked.isEmpty()) {
            ShowHint(m_msg, QStringLiteral("请选择要打印的记录！"));
            return;
        }
        TDlgQueryFrm::actPrintExecute();
        return;
    case Print::TickedOrEmpty:
        TDlgQueryFrm::actPrintExecute();
        return;
    case Print::Bills: {
        if (ticked.isEmpty()) {
            ShowHint(m_msg, QStringLiteral("请查询历史记录，并选择要打印的记录！"));
            return;
        }
        QList<PrintInvCharge> charges;
        for (int r : ticked) {
            PrintInvCharge c;
            c.chargeId = cdsDetail->valueAt(r, cdsDetail->fieldIndex(QStringLiteral("ChargeID"))).toString().remove(u' ');
            c.custName = cdsDetail->valueAt(r, cdsDetail->fieldIndex(QStringLiteral("CustName"))).toString().remove(u' ');
            c.isVAT = TMainDM::toBool(cdsDetail->valueAt(r, cdsDetail->fieldIndex(QStringLiteral("IsVAT"))));
            c.iRecNo = cdsDetail->valueAt(r, cdsDetail->fieldIndex(QStringLiteral("RecNo"))).toInt();
            // A ticked row whose ChargeID is blank after removing spaces has no bill to print and
            // is left out, so charges can be shorter than ticked.
            if (!c.chargeId.isEmpty())
                charges << c;
        }
        OpenPrintInvDlg(m_dm, m_msg, this, charges);
        return;
    }
    }
}

namespace {

using P = TBankReportDlg::Print;

// Shared by TBK_NoSuccedDetailDlgFrm and TBK_OutDetailDlgFrm; a change here shows in both lists.
const QList<std::pair<const char*, const char*>> kHistoryColumns{
    {"RecNo", "序号"},        {"CustID", "用户编号"},   {"YearMonth", "年月"},      {"OutDate", "作帐日期"},
    {"CustName", "用户名称"}, {"Address", "地址"},      {"Phone", "电话"},          {"Connecter", "联系人"},
    {"tMobile", "手机"},      {"SumTotail", "应扣金额"}, {"InDate", "扣款日期"},    {"PaiedTotail", "实扣金额"},
    {"BankCode", "银行代码"}, {"BankName", "分理处"},   {"BankFlag", "银行返回码"}, {"AccName", "户名"},
    {"Accounts", "帐户"},     {"AccKinds", "帐户类型"}, {"BankDesc", "失败原因"}};

} // namespace

// The three booleans are kinds, vatChoice and chargeRange, in that order; this is the one report
// that sets vatChoice.
TBK_VATDetailDlgFrm::TBK_VATDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TBankReportDlg(dm, messages,
                     {"BK_VATDetailDlgFrm", "银行代扣增值税明细", 5216, "BK_VATDetails", "扣款日期", false, true, false,
                      P::TickedOrRefuse,
                      {{"BankCode", "银行代码"}, {"CustID", "用户编号"}, {"CustName", "用户名称"}, {"VATNo", "增值税号"},
                       {"Accounts", "银行帐号"}, {"CountTon", "本月用水量"}, {"WRPrice", "单价"}, {"WRTotail", "水费"},
                       {"ChargeID", "流水号"}, {"Succeed", "状态"}}},
                     parent) {}

TBK_SucceedDetailsDlgFrm::TBK_SucceedDetailsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TBankReportDlg(dm, messages,
                     {"BK_SucceedDetailsDlgFrm", "银行代扣成功明细", 5217, "BK_SucceedDetails", "扣款日期", true, false,
                      false, P::TickedOrRefuse,
                      {{"CustID", "用户编号"}, {"CustName", "用户名称"}, {"Accounts", "账号"}, {"AccKinds", "账户类型"},
                       {"LastAdv", "上期结余"}, {"DealTotail", "本期欠费"}, {"OtherTotail", "手续费"},
                       {"SumTotail", "实扣金额"}, {"InDate", "扣款日期"}, {"ChargeID", "流水号"}, {"IsVAT", "增值税"},
                       {"WRTotail", "水费"}, {"PRTotail", "污水费"}, {"ARTotail", "附加费"}, {"LFTotail", "滞纳金"},
                       {"ForfeitTotail", "罚款"}, {"WSTotail", "环卫费"}, {"BankCode", "银行代码"},
                       {"BankName", "银行名称"}}},
                     parent) {}

TBK_NoSuccedDetailDlgFrm::TBK_NoSuccedDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TBankReportDlg(dm, messages,
                     {"BK_NoSuccedDetailDlgFrm", "银行代扣催缴单", 5214, "BK_NoSuccedQuery", "作帐日期", true, false,
                      false, P::TickedOrEmpty, kHistoryColumns},
                     parent) {}

// The only report with a charge number range and with Print::Bills. Its procedure must return
// ChargeID, CustName, IsVAT and RecNo, since actPrintExecute() reads them by name.
TBK_SuccedPrintDlgFrm::TBK_SuccedPrintDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TBankReportDlg(dm, messages,
                     {"BK_SuccedPrintDlgFrm", "银行代扣票据打印", 5212, "BK_SuccedPrintQuery", "扣款日期", true, false,
                      true, P::Bills,
                      {{"RecNo", "序号"}, {"CustID", "用户编号"}, {"YearMonth", "年月"}, {"OutDate", "作帐日期"},
                       {"CustName", "用户名称"}, {"Address", "地址"}, {"Phone", "电话"}, {"SumTotail", "应扣金额"},
                       {"InDate", "扣款日期"}, {"PaiedTotail", "实扣金额"}, {"Succeed", "成功"},
                       {"BankCode", "银行代码"}, {"BankName", "分理处"}, {"BankFlag", "返回码"}, {"AccName", "户名"},
                       {"Accounts", "帐户"}, {"AccKinds", "帐户类型"}, {"IsVAT", "增值税"}, {"ChargeID", "流水号"}}},
                     parent) {}

// Adds the 状态 column to a copy of the shared list, which itself stays unchanged.
TBK_OutDetailDlgFrm::TBK_OutDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TBankReportDlg(dm, messages,
                     {"BK_OutDetailDlgFrm", "银行对帐单", 5213, "BK_HistoryQuery", "作帐日期", true, false, false,
                      P::TickedOrEmpty, kHistoryColumns + QList<std::pair<const char*, const char*>>{{"Succeed", "状态"}}},
                     parent) {}

} // namespace aq
