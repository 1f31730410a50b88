#include "MainFrm/bank/BK_ConsignBillFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/TM_PrintComDlgFrm.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BK_ConsignDlgFrm.h"
#include "MainFrm/bank/BankRunParts.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace aq {

namespace {

constexpr int kNew = 5019001;
constexpr int kRemit = 5019002;
constexpr int kUnRemit = 5019003;
constexpr int kOtherPayee = 5011003;

using bankrun::detailGrid;
using bankrun::runListColumns;

QButtonGroup* radios(QWidget* parent, QLayout* layout, const QStringList& items) {
    auto* group = new QButtonGroup(parent);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], parent);
        group->addButton(b, i);
        layout->addWidget(b);
    }
    group->button(0)->setChecked(true);
    return group;
}

QComboBox* payMethods(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->addItems({QStringLiteral("现金"), QStringLiteral("转帐凭证"), QStringLiteral("银联卡")});
    return box;
}

void fillTollers(TMainDM& dm, QComboBox* box) {
    ClientDataSet tollers;
    if (custfiles::loadCacheFile(dm, tollers, custfiles::cacheName("V_Toller_", dm.vars().CurCompCode.trimmed())))
        custfiles::fillCodes(box, tollers, QStringLiteral("suUserCode"), QStringLiteral("suUserCode;suUserName"));
}

} // namespace

// ---------------------------------------------------------------- write-off dialog

TBK_RemitDlgFrm::TBK_RemitDlgFrm(TMainDM& dm, MessageSeam& messages, ClientDataSet* bills, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_msg(messages) {
    setObjectName(QStringLiteral("BK_RemitDlgFrm"));
    setWindowTitle(QStringLiteral("确认销账"));
    FormCreate();
    Label11->setText(QStringLiteral("请确认以下信息是否正确..."));
    auto* form = new QFormLayout(content);
    dxDateEdit1 = new QDateEdit(dm.vars().LoginDate, content);
    dxDateEdit1->setObjectName(QStringLiteral("dxDateEdit1"));
    dxDateEdit1->setCalendarPopup(true);
    dxDateEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    form->addRow(QStringLiteral("销帐日期"), dxDateEdit1);
    auto* result = new QWidget(content);
    auto* resultRow = new QHBoxLayout(result);
    resultRow->setContentsMargins(0, 0, 0, 0);
    RadioGroup1 = radios(result, resultRow, {QStringLiteral("成功"), QStringLiteral("失败")});
    form->addRow(QStringLiteral("托收结果"), result);
    dxMemo1 = new QPlainTextEdit(content);
    dxMemo1->setObjectName(QStringLiteral("dxMemo1"));
    dxMemo1->setMaximumHeight(60);
    form->addRow(QStringLiteral("失败原因"), dxMemo1);
    dxPickEdit1 = payMethods(content);
    dxPickEdit1->setObjectName(QStringLiteral("dxPickEdit1"));
    form->addRow(QStringLiteral("付款方式"), dxPickEdit1);
    dxLookupEdit1 = new QComboBox(content);
    dxLookupEdit1->setObjectName(QStringLiteral("dxLookupEdit1"));
    dxLookupEdit1->setEditable(true);
    fillTollers(dm, dxLookupEdit1);
    dxLookupEdit1->setCurrentText(dm.vars().CurUserCode);
    form->addRow(QStringLiteral("销帐人"), dxLookupEdit1);
    auto* note = new QLabel(QStringLiteral("注意：\n　　如果选择了失败，系统将自动作废已经打印的票据，用水记录将可以再次托收或收费。"),
                            content);
    note->setWordWrap(true);
    form->addRow(note);
    dxDBGrid1 = new DBGrid(content);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    for (const auto& [f, t] : {std::pair{"ConsignNo", "托收单号"}, {"CustID", "用户编号"}, {"CustName", "用户名称"},
                               {"SumTotail", "应收金额"}})
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(t), 90);
    dxDBGrid1->setDataSet(bills);
    form->addRow(dxDBGrid1);
    resize(520, 460);
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int) { RadioGroup1Click(); });
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TBK_RemitDlgFrm::RadioGroup1Click() {
    if (RadioGroup1->checkedId() == 1)
        ShowHint(m_msg, QStringLiteral("请注意：您选择了托收结果为：\"失败\",系统将自动作废已经打印的票据！"));
}

QString TBK_RemitDlgFrm::operatorCode() const {
    const int i = dxLookupEdit1->findText(dxLookupEdit1->currentText());
    const QString data = i >= 0 ? dxLookupEdit1->itemData(i).toString() : QString();
    return (data.isEmpty() ? dxLookupEdit1->currentText() : data).trimmed();
}

void TBK_RemitDlgFrm::BitBtn1Click() {
    if (RadioGroup1->checkedId() == 1 && dxMemo1->toPlainText().trimmed().isEmpty()) {
        ShowHint(m_msg, QStringLiteral("销帐结果为失败时，请输入失败的原因！"));
        dxMemo1->setFocus();
        return;
    }
    if (operatorCode().isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择销账人！"));
        dxLookupEdit1->setFocus();
        return;
    }
    accept();
}

// ---------------------------------------------------------------- bills window

TBK_ConsignBillFrm::TBK_ConsignBillFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("BK_ConsignBillFrm"));
    setWindowTitle(QStringLiteral("托收管理"));
    setProperty("Tag", 5019);

    pnlCriteria = new QGroupBox(QStringLiteral("查询条件"), Panel1);
    pnlCriteria->setObjectName(QStringLiteral("pnlCriteria"));
    auto* rows = new QVBoxLayout(pnlCriteria);
    auto* row = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    rows->addLayout(row);
    rows->addLayout(row2);
    row->addWidget(new QLabel(QStringLiteral("托收日期"), pnlCriteria));
    for (QDateEdit** d : {&dxDateEdit1, &dxDateEdit2}) {
        *d = new QDateEdit(pnlCriteria);
        (*d)->setCalendarPopup(true);
        (*d)->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        row->addWidget(*d);
        if (d == &dxDateEdit1)
            row->addWidget(new QLabel(QStringLiteral("到"), pnlCriteria));
    }
    row->addWidget(new QLabel(QStringLiteral("托收方式"), pnlCriteria));
    dxPickEdit1 = new QComboBox(pnlCriteria);
    dxPickEdit1->setObjectName(QStringLiteral("dxPickEdit1"));
    dxPickEdit1->addItem(QStringLiteral("上门收费"), QStringLiteral("006"));
    dxPickEdit1->addItem(QStringLiteral("银行托收"), QStringLiteral("003"));
    row->addWidget(dxPickEdit1);
    row->addWidget(new QLabel(QStringLiteral("银行代码"), pnlCriteria));
    cmbBank = bankrun::makeBankBox(pnlCriteria, QStringLiteral("cmbBank"));
    row->addWidget(cmbBank, 1);
    row2->addWidget(new QLabel(QStringLiteral("收款人"), pnlCriteria));
    cmbPayee = new QComboBox(pnlCriteria);
    cmbPayee->setObjectName(QStringLiteral("cmbPayee"));
    row2->addWidget(cmbPayee);
    row2->addWidget(new QLabel(QStringLiteral("用户编号"), pnlCriteria));
    dxEdit1 = new QLineEdit(pnlCriteria);
    dxEdit1->setObjectName(QStringLiteral("dxEdit1"));
    dxEdit1->setMaxLength(10);
    row2->addWidget(dxEdit1);
    row2->addWidget(new QLabel(QStringLiteral("用户名称"), pnlCriteria));
    dxEdit2 = new QLineEdit(pnlCriteria);
    dxEdit2->setObjectName(QStringLiteral("dxEdit2"));
    dxEdit2->setMaxLength(10);
    row2->addWidget(dxEdit2);
    row2->addWidget(new QLabel(QStringLiteral("状态"), pnlCriteria));
    RadioGroup1 = radios(pnlCriteria, row2,
                         {QStringLiteral("全部"), QStringLiteral("未销帐"), QStringLiteral("已销帐"), QStringLiteral("失败")});
    btnQuery = new QPushButton(QStringLiteral("查询"), pnlCriteria);
    btnQuery->setAutoDefault(false);
    row2->addWidget(btnQuery);
    row2->addStretch(1);
    static_cast<QVBoxLayout*>(Panel1->layout())->insertWidget(0, pnlCriteria);

    const QList<std::pair<const char*, const char*>> columns{
        {"ConsignNo", "托收单号"}, {"ChargeID", "流水号"},    {"CustID", "用户编号"},    {"AreaBook", "区册号"},
        {"CustName", "用户名称"},  {"FullName", "开票名称"},  {"Address", "地址"},       {"OutDate", "托收日期"},
        {"TollType", "托收方式"},  {"ConsignBankCode", "托收银行"}, {"BankCode", "银行代码"}, {"BankNames", "银行名称"},
        {"bankname", "分理处"},    {"LastAdv", "上期结余"},   {"DealTotail", "本期欠费"},
        {"OtherTotail", "手续费"}, {"SumTotail", "应收金额"}, {"PaiedTotail", "收款金额"}, {"Succeed", "状态"},
        {"InDate", "销账日期"},    {"InUserCode", "销账人"},  {"BankDesc", "失败原因"},  {"ChargeUser", "收款人"},
        {"UserCode", "操作员"},    {"Checked", "结账"},       {"RecNoList", "备注"}};
    cdsBanks = new ClientDataSet(this);
    bankrun::addBankNames(*cdsDetail, *cdsBanks);
    runListColumns(dxDBGrid1, columns, "ConsignNo");

    RzPageControl1 = new QTabWidget(Panel1);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    cdsWater = new ClientDataSet(this);
    cdsSanitation = new ClientDataSet(this);
    cdsCharge = new ClientDataSet(this);
    cdsBills = new ClientDataSet(this);
    grdWater = detailGrid(RzPageControl1, QStringLiteral("水费记录"), cdsWater,
                          {{"MeterNo", "水表编号"}, {"YearMonth", "年月"}, {"LastTon", "上期读数"}, {"ThisTon", "本期读数"},
                           {"CountTon", "水量"}, {"WRPrice", "水价"}, {"WRTotail", "水费"}, {"PRTotail", "污水处理费"},
                           {"WRLFTotail", "滞纳金"}, {"ForfeitTotail", "罚款"}, {"SumTotail", "合计"}, {"Charged", "收费"}});
    grdSanitation = detailGrid(RzPageControl1, QStringLiteral("环卫费"), cdsSanitation,
                               {{"CustID", "用户编号"}, {"MeterNo", "水表编号"}, {"YearMonth", "年月"}, {"WSTon1", "数量"},
                                {"WSPrice1", "单价"}, {"WSTotail1", "金额"}, {"WSTon2", "数量2"}, {"WSPrice2", "单价2"},
                                {"WSTotail2", "金额2"}, {"WSTotail", "环卫费"}, {"WSLFTotail", "滞纳金"}, {"WSDesc", "说明"}});
    grdCharge = detailGrid(RzPageControl1, QStringLiteral("收费记录"), cdsCharge,
                           {{"ChargeID", "流水号"}, {"ChargeDate", "收费日期"}, {"ChargeUser", "收费员"},
                            {"BillKind", "状态"}, {"TollType", "缴费类型"}, {"LastTotail", "上期结余"},
                            {"DealTotail", "应收"}, {"PaiedTotail", "实收"}, {"BalanceTotail", "结余"}});
    dxDBGrid5 = detailGrid(RzPageControl1, QStringLiteral("票据信息"), cdsBills,
                           {{"BillNo", "票据号"}, {"BillType", "票据类型"}, {"Printed", "打印"}, {"PrintDate", "打印日期"},
                            {"Added", "补打"}, {"Canceled", "作废"}, {"Checked", "结帐"}, {"SumTotail", "金额"}});
    static_cast<QVBoxLayout*>(Panel1->layout())->addWidget(RzPageControl1);
    for (ClientDataSet* ds : {cdsWater, cdsSanitation, cdsCharge, cdsBills})
        ds->setConnection(&dm.connection());

    // 托收 opens the wizard; delete is not offered; the edit action (冲减)
    // has no dialog, so it stays hidden.
    actNew->setText(QStringLiteral("托收"));
    actNew->setToolTip(QStringLiteral("托收"));
    actNew->setProperty("Tag", kNew);
    actEdit->setVisible(false);
    actEdit->setEnabled(false);
    actDel->setVisible(false);
    actDel->setEnabled(false);
    actCopy->setVisible(false);
    ActRemit = makeAction("actSave", QStringLiteral("销账"), QStringLiteral("销账"), {}, kRemit);
    ActUnRemit = makeAction("actCancel", QStringLiteral("反销帐"), QStringLiteral("反销帐"), {}, kUnRemit);
    ActViewBills = makeAction("ActViewBills", QStringLiteral("查看票据"), QStringLiteral("查看票据"));
    ActCustQuery = makeAction("ActCustQuery", QStringLiteral("用户查询"), QStringLiteral("用户查询"), QKeySequence(Qt::Key_F3));
    actNew->setVisible(true);
    ToolBar4->addActions({actNew, ActRemit, ActUnRemit});
    ToolBar4->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    PopupMenu1->addAction(ActViewBills);
    connect(ActRemit, &QAction::triggered, this, [this] { ActRemitExecute(); });
    connect(ActUnRemit, &QAction::triggered, this, [this] { ActUnRemitExecute(); });
    connect(ActViewBills, &QAction::triggered, this, [this] { ActViewBillsExecute(); });
    connect(ActCustQuery, &QAction::triggered, this, [this] { ActCustQueryExecute(); });
    connect(btnQuery, &QPushButton::clicked, this, [this] { actQueryExecute(); });
    connect(dxEdit1, &QLineEdit::returnPressed, this, [this] { actQueryExecute(); });
    connect(dxEdit2, &QLineEdit::returnPressed, this, [this] { actQueryExecute(); });
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int) { RadioGroup1Click(); });
    connect(dxPickEdit1, &QComboBox::currentIndexChanged, this, [this](int) { dxPickEdit1Change(); });
    connect(RzPageControl1, &QTabWidget::currentChanged, this, [this](int) { RzPageControl1Change(); });
}

void TBK_ConsignBillFrm::FormShow() {
    TQueryFrm::FormShow();
    const CommonVar& v = m_dm.vars();
    dxDateEdit1->setDate(v.LoginDate);
    dxDateEdit2->setDate(v.LoginDate);
    bankrun::fillBanks(m_dm, *cmbBank, cdsBanks);
    cmbBank->setCurrentIndex(-1);
    cmbPayee->clear();
    fillTollers(m_dm, cmbPayee);
    // Without the right the payee is the operator, and the key sent is the
    // operator's code (the server limits the list the same way).
    const bool free = HavePower(m_dm, kOtherPayee);
    if (!free) {
        const int i = cmbPayee->findData(v.CurUserCode.trimmed());
        if (i >= 0)
            cmbPayee->setCurrentIndex(i);
        else {
            cmbPayee->addItem(v.CurUserCode.trimmed(), v.CurUserCode.trimmed());
            cmbPayee->setCurrentIndex(cmbPayee->count() - 1);
        }
    }
    cmbPayee->setEnabled(free);
    RzPageControl1->setTabVisible(1, custfiles::param(m_dm, "WSToll") != 0);
}

QString TBK_ConsignBillFrm::payeeKey() const { return cmbPayee->currentData().toString().trimmed(); }

QVariant TBK_ConsignBillFrm::cell(int row, const char* field) const {
    return cdsDetail->valueAt(row, cdsDetail->fieldIndex(QString::fromLatin1(field)));
}

void TBK_ConsignBillFrm::dxPickEdit1Change() {
    if (dxPickEdit1->currentIndex() == 1) {
        if (cmbBank->currentIndex() < 0 && cmbBank->count() > 0)
            cmbBank->setCurrentIndex(0);
    } else {
        cmbBank->setCurrentIndex(-1);
    }
}

void TBK_ConsignBillFrm::filterTo(const QString& status) {
    if (!cdsDetail->isActive())
        return;
    if (status.isEmpty()) {
        cdsDetail->setFiltered(false);
        return;
    }
    cdsDetail->setFilter(QStringLiteral("Succeed = '%1'").arg(status));
    cdsDetail->setFiltered(true);
}

void TBK_ConsignBillFrm::RadioGroup1Click() {
    static const char* const states[] = {"", "0", "1", "2"};
    filterTo(QString::fromLatin1(states[std::clamp(RadioGroup1->checkedId(), 0, 3)]));
}

void TBK_ConsignBillFrm::actQueryExecute() {
    RadioGroup1->button(0)->setChecked(true);
    const QString kind = dxPickEdit1->currentData().toString();
    const QString bank = cmbBank->currentIndex() >= 0 ? bankrun::bankOf(*cmbBank) : QString();
    if (kind == QStringLiteral("003") && bank.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择托收银行！"));
        return;
    }
    if (m_busy || QApplication::overrideCursor())
        return;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    try {
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("BK_ConsignQuery"),
            {m_dm.vars().CurCompCode, dxDateEdit1->date().toString(Qt::ISODate),
             dxDateEdit2->date().toString(Qt::ISODate), kind, bank, payeeKey(), dxEdit1->text().trimmed(),
             dxEdit2->text().trimmed()});
        cdsDetail->close();
        cdsDetail->setFiltered(false);
        cdsDetail->openFromPacket(r.data);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowPlain(m_msg, exceptionText(e));
    }
    RzPageControl1Change();
}

void TBK_ConsignBillFrm::actNewExecute() {
    if (!CheckPower(m_dm, kNew))
        return;
    // The list is not read again afterwards.
    if (openWizard) {
        openWizard(*this);
        return;
    }
    TBK_ConsignDlgFrm wizard(m_dm, m_msg, this);
    m_msg.execDialog(wizard);
}

void TBK_ConsignBillFrm::cdsDetailAfterScroll() {
    TQueryFrm::cdsDetailAfterScroll();
    RzPageControl1Change();
}

void TBK_ConsignBillFrm::RzPageControl1Change() {
    if (!RzPageControl1->isVisibleTo(this) || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    const int row = cdsDetail->currentRow();
    const QString charge = cell(row, "ChargeID").toString().trimmed();
    const QString other = cell(row, "NoChargeid").toString().trimmed();
    const QString hold = cell(row, "HoldRef").toString().trimmed();
    const int page = RzPageControl1->currentIndex();
    if (page < 0)
        return;
    try {
        switch (page) {
        case 0:
        case 1: {
            ClientDataSet* ds = page == 0 ? cdsWater : cdsSanitation;
            ds->close();
            ds->setStatement(page == 0 ? QStringLiteral("BK.consignWater") : QStringLiteral("BK.consignSanitation"));
            ds->setParams({{QStringLiteral("h"), hold}});
            ds->open();
            break;
        }
        default: {
            ClientDataSet* ds = page == 2 ? cdsCharge : cdsBills;
            ds->close();
            ds->setStatement(page == 2 ? QStringLiteral("BK.consignCharges") : QStringLiteral("BK.consignBills"));
            ds->setParams({{QStringLiteral("id"), charge}, {QStringLiteral("id2"), other}});
            ds->open();
        }
        }
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowPlain(m_msg, exceptionText(e));
    }
}

QList<int> TBK_ConsignBillFrm::tickedRows(const QString& status) const {
    QList<int> out;
    if (!cdsDetail->isActive())
        return out;
    const int tick = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        if (TMainDM::toBool(cdsDetail->valueAt(r, tick)) && cell(r, "Succeed").toString().trimmed() == status)
            out << r;
    return out;
}

void TBK_ConsignBillFrm::dxDBGrid1DblClick() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    const int r = cdsDetail->currentRow();
    const int tick = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    cdsDetail->setValueAt(r, tick, !TMainDM::toBool(cdsDetail->valueAt(r, tick)));
}

void TBK_ConsignBillFrm::ActRemitExecute() {
    if (m_busy || QApplication::overrideCursor() || !CheckPower(m_dm, kRemit))
        return;
    QList<qint64> bills;
    QList<std::pair<QString, QString>> names;
    for (int r : tickedRows(QStringLiteral("0"))) {
        bills << cell(r, "RecNo").toLongLong();
        names << std::pair{cell(r, "ConsignNo").toString().trimmed(), cell(r, "CustID").toString().trimmed()};
    }
    if (bills.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请查询历史记录，并选择要销帐的记录！"));
        return;
    }
    filterTo(QStringLiteral("0"));
    QString user, date, reason, result;
    int method = 0;
    {
        TBK_RemitDlgFrm dlg(m_dm, m_msg, cdsDetail, this);
        if (onRemitDialog)
            onRemitDialog(dlg);
        if (m_msg.execDialog(dlg) != QDialog::Accepted)
            return;
        user = dlg.operatorCode();
        date = dlg.dxDateEdit1->date().toString(Qt::ISODate);
        method = dlg.dxPickEdit1->currentIndex();
        result = QString::number(dlg.RadioGroup1->checkedId());
        reason = dlg.dxMemo1->toPlainText().trimmed();
    }
    m_busy = true;
    {
        PleaseWait wait(this, QStringLiteral(" 正在销帐, 请稍等..."));
        wait.setPercent(0);
        dxDBGrid1->setEnabled(false);
        for (int i = 0; i < bills.size(); ++i) {
            if (wait.panel() && wait.panel()->Caption)
                wait.panel()->Caption->setText(QStringLiteral(" 正在销帐,托收单号:[%1]").arg(names[i].first));
            wait.setPercent(int(std::lround((i + 1) * 100.0 / bills.size())));
            if (!m_dm.SetConsignFlag(QString::number(bills[i]), user, date, method, result, reason))
                continue;
            AddLog(m_dm, QString::number(kRemit),
                   QStringLiteral(" 托收销帐：托收单号%1,用户编号：%2").arg(names[i].first, names[i].second));
        }
        dxDBGrid1->setEnabled(true);
    }
    m_busy = false;
    actQueryExecute();
}

void TBK_ConsignBillFrm::ActUnRemitExecute() {
    if (m_busy || QApplication::overrideCursor() || !CheckPower(m_dm, kUnRemit))
        return;
    const QList<int> rows = tickedRows(QStringLiteral("1"));
    if (rows.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请查询历史记录，并选择要反销帐的记录！"));
        return;
    }
    QList<std::tuple<qint64, QString, QString, bool>> bills;
    for (int r : rows)
        bills << std::tuple{cell(r, "RecNo").toLongLong(), cell(r, "ConsignNo").toString().trimmed(),
                            cell(r, "CustID").toString().trimmed(), TMainDM::toBool(cell(r, "Checked"))};
    filterTo(QStringLiteral("1"));
    if (m_msg.ask(kHintCaption(), QStringLiteral("  确定要反销帐选中的记录吗？  "), MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    m_busy = true;
    {
        PleaseWait wait(this, QStringLiteral(" 正在反销帐, 请稍等..."));
        wait.setPercent(0);
        dxDBGrid1->setEnabled(false);
        for (int i = 0; i < bills.size(); ++i) {
            const auto& [rec, no, cust, checked] = bills[i];
            if (checked)
                continue; // checked out: passed over without a message
            if (wait.panel() && wait.panel()->Caption)
                wait.panel()->Caption->setText(QStringLiteral(" 正在反销帐,托收单号:[%1]").arg(no));
            wait.setPercent(int(std::lround((i + 1) * 100.0 / bills.size())));
            if (!m_dm.SetConsignCancel(rec))
                continue;
            AddLog(m_dm, QString::number(kUnRemit), QStringLiteral(" 托收反销帐：托收单号%1,用户编号：%2").arg(no, cust));
        }
        dxDBGrid1->setEnabled(true);
    }
    m_busy = false;
    actQueryExecute();
}

void TBK_ConsignBillFrm::ActViewBillsExecute() {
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

void TBK_ConsignBillFrm::ActCustQueryExecute() {
    if (!dxEdit1->hasFocus())
        return;
    TCustQueryDlgFrm dlg(m_dm, m_msg, this);
    dlg.setWindowTitle(QStringLiteral("用户查询"));
    if (m_msg.execDialog(dlg) == QDialog::Accepted && !dlg.PickedCustIDs.isEmpty()) {
        dxEdit1->setText(dlg.PickedCustIDs.first().trimmed());
        actQueryExecute();
    }
}

void TBK_ConsignBillFrm::dxDBGrid1CustomDrawCell(GridCellStyle& style) {
    TQueryFrm::dxDBGrid1CustomDrawCell(style);
    if (style.selected || style.datasetRow < 0)
        return;
    if (cell(style.datasetRow, "Succeed").toString().trimmed() == QStringLiteral("2") &&
        TMainDM::toDecimal(cell(style.datasetRow, "PaiedTotail")) <= Decimal())
        style.background = QColor(255, 128, 128);
}

} // namespace aq
