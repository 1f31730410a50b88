#include "MainFrm/bank/BK_HistoryFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/TM_PrintComDlgFrm.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BankRunParts.h"
#include "MainFrm/counter/TM_PrintInvDlgFrm.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace aq {

namespace {

constexpr int kReturn = 5215001;
constexpr int kPrint = 5215002;
constexpr int kClear = 5215003;

using bankrun::detailGrid;
using bankrun::runListColumns;

} // namespace

TBK_HistoryFrm::TBK_HistoryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("BK_HistoryFrm"));
    setWindowTitle(QStringLiteral("银行代扣历史"));
    setProperty("Tag", 5215);

    pnlCriteria = new QGroupBox(Panel1);
    pnlCriteria->setObjectName(QStringLiteral("pnlCriteria"));
    auto* row = new QHBoxLayout(pnlCriteria);
    row->addWidget(new QLabel(QStringLiteral("银行代码"), pnlCriteria));
    cmbBank = bankrun::makeBankBox(pnlCriteria, QStringLiteral("cmbBank"));
    row->addWidget(cmbBank, 1);
    row->addWidget(new QLabel(QStringLiteral("用户编号"), pnlCriteria));
    edtCust = new QLineEdit(pnlCriteria);
    edtCust->setObjectName(QStringLiteral("edtCust"));
    edtCust->setMaxLength(10);
    edtCust->setMaximumWidth(110);
    edtCust->installEventFilter(this);
    row->addWidget(edtCust);
    row->addWidget(new QLabel(QStringLiteral("出盘日期"), pnlCriteria));
    for (QDateEdit** d : {&deFrom, &deTo}) {
        *d = new QDateEdit(pnlCriteria);
        (*d)->setCalendarPopup(true);
        (*d)->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        row->addWidget(*d);
        if (d == &deFrom)
            row->addWidget(new QLabel(QStringLiteral("到"), pnlCriteria));
    }
    row->addWidget(new QLabel(QStringLiteral("帐户类型"), pnlCriteria));
    cmbKind = new QComboBox(pnlCriteria);
    cmbKind->setObjectName(QStringLiteral("cmbKind"));
    cmbKind->addItems({QStringLiteral("全部"), QStringLiteral("单位(对公)"), QStringLiteral("个人(对私)")});
    row->addWidget(cmbKind);
    btnQuery = new QPushButton(QStringLiteral("查询"), pnlCriteria);
    btnQuery->setAutoDefault(false);
    row->addWidget(btnQuery);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(Panel1->layout())->insertWidget(0, pnlCriteria);

    const QList<std::pair<const char*, const char*>> columns{
        {"CustID", "用户编号"},     {"YearMonth", "年月"},       {"OutDate", "出盘日期"},   {"CustName", "用户名称"},
        {"FullName", "开票名称"},   {"LastAdv", "上期结余"},     {"DealTotail", "本期欠费"}, {"OtherTotail", "手续费"},
        {"SumTotail", "应扣金额"},  {"InDate", "扣款日期"},      {"PaiedTotail", "实扣金额"}, {"SucceedFlag", "状态"},
        {"bankname", "分理处"},     {"BankNames", "银行名称"},   {"BankFlag", "返回标识"},  {"AccName", "银行户名"},
        {"Accounts", "银行帐号"},
        {"BankDesc", "标识说明"},   {"ChargeID", "流水号"},      {"Review", "复核"}};
    cdsBanks = new ClientDataSet(this);
    bankrun::addBankNames(*cdsDetail, *cdsBanks);
    runListColumns(dxDBGrid1, columns, "CustID");

    // The details of the row under the cursor.
    pgDetails = new QTabWidget(Panel1);
    pgDetails->setObjectName(QStringLiteral("pgDetails"));
    cdsWater = new ClientDataSet(this);
    cdsSanitation = new ClientDataSet(this);
    cdsCharge = new ClientDataSet(this);
    cdsBills = new ClientDataSet(this);
    grdWater = detailGrid(pgDetails, QStringLiteral("水费记录"), cdsWater,
                          {{"MeterNo", "水表编号"}, {"YearMonth", "年月"}, {"LastTon", "上期读数"}, {"ThisTon", "本期读数"},
                           {"CountTon", "水量"}, {"WRTotail", "水费"}, {"PRTotail", "污水处理费"},
                           {"WRLFTotail", "滞纳金"}, {"SumTotail", "合计"}, {"Charged", "收费"}, {"Banked", "代扣"}});
    grdSanitation = detailGrid(pgDetails, QStringLiteral("环卫费"), cdsSanitation,
                               {{"MeterNo", "水表编号"}, {"YearMonth", "年月"}, {"WSTon1", "数量"}, {"WSPrice1", "单价"},
                                {"WSTotail1", "金额"}, {"WSTotail2", "定额"}, {"WSTotail", "环卫费"},
                                {"WSLFTotail", "滞纳金"}, {"WSDesc", "说明"}});
    grdCharge = detailGrid(pgDetails, QStringLiteral("收费记录"), cdsCharge,
                           {{"ChargeDate", "收费日期"}, {"ChargeUser", "收费员"}, {"PayKind", "付款方式"},
                            {"BillKind", "状态"}, {"TollType", "缴费类型"}, {"CustID", "用户编号"},
                            {"LastTotail", "上期结余"}, {"DealTotail", "应收"}, {"PaiedTotail", "实收"},
                            {"BalanceTotail", "结余"}, {"VerifyCode", "校验码"}});
    grdBills = detailGrid(pgDetails, QStringLiteral("票据信息"), cdsBills,
                          {{"BillNo", "票据号"}, {"BillType", "票据类型"}, {"Printed", "打印"}, {"PrintDate", "打印日期"},
                           {"Added", "补打"}, {"Canceled", "作废"}, {"Checked", "结帐"}, {"SumTotail", "金额"}});
    static_cast<QVBoxLayout*>(Panel1->layout())->addWidget(pgDetails);
    for (ClientDataSet* ds : {cdsWater, cdsSanitation, cdsCharge, cdsBills})
        ds->setConnection(&dm.connection());

    actNew->setVisible(false);
    actEdit->setVisible(false);
    actDel->setVisible(false);
    actCopy->setVisible(false);
    ActReturn = makeAction("ActReturn", QStringLiteral("转为失败(解锁)"), QStringLiteral("转为失败,并解锁水费记录！"), {},
                           kReturn);
    ActClearAll = makeAction("ActClearAll", QStringLiteral("清除失败记录"), QStringLiteral("清除失败记录"), {}, kClear);
    ActPrintBill = makeAction("ActPrintBill", QStringLiteral("打印票据"), QStringLiteral("打印票据"), {}, kPrint);
    ActViewBills = makeAction("ActViewBills", QStringLiteral("查看票据"), QStringLiteral("查看票据"));
    ActCustQuery = makeAction("ActCustQuery", QStringLiteral("用户查询"), QStringLiteral("用户查询"), QKeySequence(Qt::Key_F3));
    connect(ActReturn, &QAction::triggered, this, [this] { ActReturnExecute(); });
    connect(ActClearAll, &QAction::triggered, this, [this] { ActClearAllExecute(); });
    connect(ActPrintBill, &QAction::triggered, this, [this] { ActPrintBillExecute(); });
    connect(ActViewBills, &QAction::triggered, this, [this] { ActViewBillsExecute(); });
    connect(ActCustQuery, &QAction::triggered, this, [this] { ActCustQueryExecute(); });
    connect(btnQuery, &QPushButton::clicked, this, [this] { query(); });
    connect(edtCust, &QLineEdit::returnPressed, this, [this] { query(); });
    connect(pgDetails, &QTabWidget::currentChanged, this, [this](int) { showDetails(); });
    // A bill of the bills page opens in the bill view.
    connect(grdBills, &DBGrid::rowDoubleClicked, this, [this](int row) {
        const int recNo = cdsBills->fieldIndex(QStringLiteral("RecNo"));
        if (row < 0 || recNo < 0)
            return;
        TTM_PrintComDlgFrm dlg(m_dm, m_msg, this);
        dlg.setProperty("EditMode", QStringLiteral("Q"));
        dlg.BillRecNo = cdsBills->valueAt(row, recNo).toInt();
        m_msg.execDialog(dlg);
    });
}

bool TBK_HistoryFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtCust && event->type() == QEvent::MouseButtonDblClick) {
        ActCustQueryExecute();
        return true;
    }
    return TQueryFrm::eventFilter(watched, event);
}

void TBK_HistoryFrm::FormShow() {
    TQueryFrm::FormShow();
    const QDate day = m_dm.vars().LoginDate;
    deFrom->setDate(day.addDays(-1));
    deTo->setDate(day);
    bankrun::fillBanks(m_dm, *cmbBank, cdsBanks);
}

QVariant TBK_HistoryFrm::cell(int row, const char* field) const {
    return cdsDetail->valueAt(row, cdsDetail->fieldIndex(QString::fromLatin1(field)));
}

void TBK_HistoryFrm::query() {
    const QString bank = bankrun::bankOf(*cmbBank);
    if (bank.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择银行名称！"));
        return;
    }
    if (m_busy || QApplication::overrideCursor())
        return;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    try {
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("BK_HistoryQuery"),
            {m_dm.vars().CurCompCode, deFrom->date().toString(Qt::ISODate), deTo->date().toString(Qt::ISODate), bank,
             cmbKind->currentIndex(), edtCust->text().remove(u' ')});
        cdsDetail->close();
        cdsDetail->setFiltered(false);
        cdsDetail->openFromPacket(r.data);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowPlain(m_msg, exceptionText(e));
    }
    showDetails();
}

void TBK_HistoryFrm::cdsDetailAfterScroll() {
    TQueryFrm::cdsDetailAfterScroll();
    showDetails();
}

void TBK_HistoryFrm::showDetails() {
    if (!pgDetails->isVisible() && !pgDetails->isVisibleTo(this))
        return;
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    const QString charge = cell(cdsDetail->currentRow(), "ChargeID").toString().trimmed();
    static const char* const statements[] = {"BK_History.chargeWater", "BK_History.chargeSanitation",
                                             "BK_History.charge", "BK_History.bills"};
    ClientDataSet* sets[] = {cdsWater, cdsSanitation, cdsCharge, cdsBills};
    const int page = pgDetails->currentIndex();
    if (page < 0 || (page == 0 && charge.isEmpty()))
        return;
    try {
        ClientDataSet* ds = sets[page];
        ds->close();
        ds->setStatement(QString::fromLatin1(statements[page]));
        ds->setParams({{QStringLiteral("charge"), charge}});
        ds->open();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowPlain(m_msg, exceptionText(e));
    }
}

QList<int> TBK_HistoryFrm::tickedRows(const QString& status) const {
    QList<int> out;
    if (!cdsDetail->isActive())
        return out;
    const int tick = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        if (TMainDM::toBool(cdsDetail->valueAt(r, tick)) &&
            (status.isEmpty() || cell(r, "Succeed").toString().trimmed() == status))
            out << r;
    return out;
}

void TBK_HistoryFrm::dxDBGrid1DblClick() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    const int r = cdsDetail->currentRow();
    const int tick = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    cdsDetail->setValueAt(r, tick, !TMainDM::toBool(cdsDetail->valueAt(r, tick)));
}

void TBK_HistoryFrm::ActReturnExecute() {
    if (!CheckPower(m_dm, kReturn) || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    if (cell(cdsDetail->currentRow(), "Succeed").toString().trimmed() != QStringLiteral("0")) {
        ShowHint(m_msg, QStringLiteral("只有未导入记录才能转为失败，并解锁水费记录！"));
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral("  确定要解锁水费记录，并将出盘状态转为失败吗？  "), MsgButtons::OkCancel) !=
        MsgAnswer::Ok)
        return;
    int done = 0;
    {
        PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
        for (int r : tickedRows(QStringLiteral("0"))) {
            const QString cust = cell(r, "CustID").toString();
            if (!m_dm.CancelBanked(cust, cell(r, "OutDate").toDateTime().date().toString(Qt::ISODate)))
                continue;
            AddLog(m_dm, QString::number(kReturn),
                   QStringLiteral("解锁水费记录，并将出盘状态转为失败,用户编号:[%1]应扣金额：[%2]")
                       .arg(cust.trimmed(), TMainDM::toDecimal(cell(r, "SumTotail")).toString(2)));
            ++done;
        }
    }
    query();
    if (done > 0)
        ShowHint(m_msg, QStringLiteral(" 已将：%1笔“未导入”记录转为“失败”状态，并解锁水费记录！").arg(done));
}

void TBK_HistoryFrm::ActClearAllExecute() {
    if (!CheckPower(m_dm, kClear) || !cdsDetail->isActive())
        return;
    const QList<int> rows = tickedRows(QStringLiteral("2"));
    if (rows.isEmpty())
        return;
    // Deleting is final: asked first.
    if (m_msg.ask(kHintCaption(), QStringLiteral("确定要清除选中的%1笔失败扣款记录吗？").arg(rows.size()),
                  MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    {
        PleaseWait wait(this, QStringLiteral(" 正在清除失败扣款记录......"));
        dxDBGrid1->setEnabled(false);
        int n = 0;
        for (int r : rows) {
            const QString cust = cell(r, "CustID").toString().trimmed();
            if (wait.panel() && wait.panel()->Caption)
                wait.panel()->Caption->setText(QStringLiteral("正在清除失败扣款记录:[%1]").arg(cust));
            wait.setPercent(++n * 100 / int(rows.size()));
            if (!m_dm.DeleteBankHistory(cell(r, "RecNo").toLongLong()))
                continue;
            AddLog(m_dm, QString::number(kClear),
                   QStringLiteral("清除失败扣款历史记录,用户编号:[%1]应扣金额：[%2]")
                       .arg(cust, TMainDM::toDecimal(cell(r, "SumTotail")).toString(2)));
        }
        dxDBGrid1->setEnabled(true);
    }
    query();
}

void TBK_HistoryFrm::ActPrintBillExecute() {
    if (!CheckPower(m_dm, kPrint) || !cdsDetail->isActive())
        return;
    // Settled debits only: a failed row's charge id names a deposit.
    QList<PrintInvCharge> charges;
    for (int r : tickedRows(QString())) {
        const QString charge = cell(r, "ChargeID").toString().trimmed();
        if (charge.isEmpty() || cell(r, "Succeed").toString().trimmed() != QStringLiteral("1"))
            continue;
        PrintInvCharge c;
        c.chargeId = charge;
        c.custName = cell(r, "CustName").toString().remove(u' ');
        c.isVAT = TMainDM::toBool(cell(r, "IsVAT"));
        c.iRecNo = cell(r, "RecNo").toInt();
        charges << c;
    }
    if (charges.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请查询历史记录，并选择要打印的记录！"));
        return;
    }
    OpenPrintInvDlg(m_dm, m_msg, this, charges);
}

void TBK_HistoryFrm::ActViewBillsExecute() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    const QString charge = cell(cdsDetail->currentRow(), "ChargeID").toString().trimmed();
    if (charge.isEmpty())
        return;
    TTM_PrintComDlgFrm dlg(m_dm, m_msg, this);
    dlg.setProperty("EditMode", QStringLiteral("Q"));
    dlg.BillChargeID = charge;
    m_msg.execDialog(dlg);
}

void TBK_HistoryFrm::ActCustQueryExecute() {
    if (!edtCust->hasFocus())
        return;
    TCustQueryDlgFrm dlg(m_dm, m_msg, this);
    dlg.setWindowTitle(QStringLiteral("用户查询"));
    if (m_msg.execDialog(dlg) != QDialog::Accepted || dlg.PickedCustIDs.isEmpty())
        return;
    edtCust->setText(dlg.PickedCustIDs.first().remove(u' '));
    query();
}

void TBK_HistoryFrm::dxDBGrid1CustomDrawCell(GridCellStyle& style) {
    TQueryFrm::dxDBGrid1CustomDrawCell(style);
    if (style.selected || style.datasetRow < 0)
        return;
    if (cell(style.datasetRow, "Succeed").toString().trimmed() == QStringLiteral("2") &&
        TMainDM::toDecimal(cell(style.datasetRow, "PaiedTotail")) <= Decimal())
        style.background = QColor(255, 128, 128);
}

} // namespace aq
