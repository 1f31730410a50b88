/*
 * Lists consignment bills, writes them off as succeeded or failed, and reverses write-offs. A
 * query fills cdsDetail, the status radios filter it locally, and the detail pages follow the
 * current bill through the parameters in kConsignBills. Both actions copy the ticked rows out
 * first, then filter the list, ask the operator, work through the copies one by one and query
 * again. TBK_RemitDlgFrm only gathers and checks the answers for a write-off; the changes are made
 * by TMainDM.
 */
#include "MainFrm/bank/BK_ConsignBillFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BK_ConsignDlgFrm.h"
#include "MainFrm/bank/BankRunParts.h"
#include "MainFrm/customers/CustWindowParts.h"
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

// Rights codes. The first three are also the tags of the toolbar actions, and those of write-off
// and reversal are the codes their log entries are filed under. kOtherPayee decides in FormShow
// whether the payee can be chosen.
constexpr int kNew = 5019001;
constexpr int kRemit = 5019002;
constexpr int kUnRemit = 5019003;
constexpr int kOtherPayee = 5011003;

// The bill's details: the rows it holds, the charges and bills of its
// charge and of the charge it returned (NoChargeid).
const THolderListFrm::Kind kConsignBills{
    {{"ConsignNo", "托收单号"}, {"ChargeID", "流水号"},    {"CustID", "用户编号"},    {"AreaBook", "区册号"},
     {"CustName", "用户名称"},  {"FullName", "开票名称"},  {"Address", "地址"},       {"OutDate", "托收日期"},
     {"TollType", "托收方式"},  {"ConsignBankCode", "托收银行"}, {"BankCode", "银行代码"}, {"BankNames", "银行名称"},
     {"bankname", "分理处"},    {"LastAdv", "上期结余"},   {"DealTotail", "本期欠费"},
     {"OtherTotail", "手续费"}, {"SumTotail", "应收金额"}, {"PaiedTotail", "收款金额"}, {"Succeed", "状态"},
     {"InDate", "销账日期"},    {"InUserCode", "销账人"},  {"BankDesc", "失败原因"},  {"ChargeUser", "收款人"},
     {"UserCode", "操作员"},    {"Checked", "结账"},       {"RecNoList", "备注"}},
    "ConsignNo",
    {{"水费记录",
      {{"MeterNo", "水表编号"}, {"YearMonth", "年月"}, {"LastTon", "上期读数"}, {"ThisTon", "本期读数"},
       {"CountTon", "水量"}, {"WRPrice", "水价"}, {"WRTotail", "水费"}, {"PRTotail", "污水处理费"},
       {"WRLFTotail", "滞纳金"}, {"ForfeitTotail", "罚款"}, {"SumTotail", "合计"}, {"Charged", "收费"}},
      "BK.consignWater",
      {{"h", "HoldRef"}}},
     {"环卫费",
      {{"CustID", "用户编号"}, {"MeterNo", "水表编号"}, {"YearMonth", "年月"}, {"WSTon1", "数量"},
       {"WSPrice1", "单价"}, {"WSTotail1", "金额"}, {"WSTon2", "数量2"}, {"WSPrice2", "单价2"},
       {"WSTotail2", "金额2"}, {"WSTotail", "环卫费"}, {"WSLFTotail", "滞纳金"}, {"WSDesc", "说明"}},
      "BK.consignSanitation",
      {{"h", "HoldRef"}}},
     {"收费记录",
      {{"ChargeID", "流水号"}, {"ChargeDate", "收费日期"}, {"ChargeUser", "收费员"}, {"BillKind", "状态"},
       {"TollType", "缴费类型"}, {"LastTotail", "上期结余"}, {"DealTotail", "应收"}, {"PaiedTotail", "实收"},
       {"BalanceTotail", "结余"}},
      "BK.consignCharges",
      {{"id", "ChargeID"}, {"id2", "NoChargeid"}}},
     {"票据信息",
      {{"BillNo", "票据号"}, {"BillType", "票据类型"}, {"Printed", "打印"}, {"PrintDate", "打印日期"},
       {"Added", "补打"}, {"Canceled", "作废"}, {"Checked", "结帐"}, {"SumTotail", "金额"}},
      "BK.consignBills",
      {{"id", "ChargeID"}, {"id2", "NoChargeid"}}}},
    "查询条件"};

// Each button's id is its position in items, and callers rely on these numbers. The list must not
// be empty, since button 0 is checked at the end.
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

// The position in this list is what ActRemitExecute sends as the payment method: 现金 is 0, 转帐凭证 is
// 1, 银联卡 is 2. Reordering the items would change the meaning of the number sent.
QComboBox* payMethods(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->addItems({QStringLiteral("现金"), QStringLiteral("转帐凭证"), QStringLiteral("银联卡")});
    return box;
}

// Fills the box from the cache file of the current company. When the file cannot be loaded the box
// stays as it was, so callers must cope with an empty list.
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
    // Starts at the login date of the session, not at the clock of the workstation.
    dxDateEdit1 = new QDateEdit(dm.vars().LoginDate, content);
    dxDateEdit1->setObjectName(QStringLiteral("dxDateEdit1"));
    dxDateEdit1->setCalendarPopup(true);
    dxDateEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    form->addRow(QStringLiteral("销帐日期"), dxDateEdit1);
    auto* result = new QWidget(content);
    auto* resultRow = new QHBoxLayout(result);
    resultRow->setContentsMargins(0, 0, 0, 0);
    // Success has id 0 and failure id 1. These ids are sent as the result and differ from the
    // Succeed values of the list, where 1 is written off and 2 is failed.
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
    // Editable, so a code can be typed even when the cached list of tollers is missing;
    // operatorCode copes with both.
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
    // The grid shows the caller's dataset itself, not a copy, so the filter set on it before the
    // dialog opens decides which rows appear.
    dxDBGrid1->setDataSet(bills);
    form->addRow(dxDBGrid1);
    resize(520, 460);
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int) { RadioGroup1Click(); });
    // Removes the inherited click handling, so that OK passes through the checks in BitBtn1Click
    // before the dialog can close.
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TBK_RemitDlgFrm::RadioGroup1Click() {
    if (RadioGroup1->checkedId() == 1)
        ShowHint(m_msg, QStringLiteral("请注意：您选择了托收结果为：\"失败\",系统将自动作废已经打印的票据！"));
}

// If the text matches a list entry, the code stored with that entry is returned; otherwise the
// typed text itself counts as the code. A typed 0012 that matches no entry gives 0012, and blanks
// give an empty string, which BitBtn1Click refuses.
QString TBK_RemitDlgFrm::operatorCode() const {
    const int i = dxLookupEdit1->findText(dxLookupEdit1->currentText());
    const QString code = i >= 0 ? dxLookupEdit1->itemData(i).toString() : QString();
    return (code.isEmpty() ? dxLookupEdit1->currentText() : code).trimmed();
}

// A failure needs a reason and every result needs an operator. The text is trimmed first, so
// blanks do not count as a reason.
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
    : THolderListFrm(dm, messages, kConsignBills, parent) {
    setObjectName(QStringLiteral("BK_ConsignBillFrm"));
    setWindowTitle(QStringLiteral("托收管理"));
    setProperty("Tag", 5019);

    auto* rows = new QVBoxLayout(pnlCriteria);
    auto* row = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    rows->addLayout(row);
    rows->addLayout(row2);
    row->addWidget(new QLabel(QStringLiteral("托收日期"), pnlCriteria));
    addDateRange(row, dxDateEdit1, dxDateEdit2);
    row->addWidget(new QLabel(QStringLiteral("托收方式"), pnlCriteria));
    dxPickEdit1 = new QComboBox(pnlCriteria);
    dxPickEdit1->setObjectName(QStringLiteral("dxPickEdit1"));
    // The item data is the code sent to the query; the position matters too, as dxPickEdit1Change
    // takes index 1 for 银行托收.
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
    setCustomerBox(dxEdit1);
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

    // The names are given in page order and must match the order of the detail pages in
    // kConsignBills: water, sanitation, charges, bills.
    namePages(RzPageControl1, "RzPageControl1", {&grdWater, &grdSanitation, &grdCharge, &dxDBGrid5},
              {&cdsWater, &cdsSanitation, &cdsCharge, &cdsBills});

    // 托收 opens the wizard; delete is not offered; the edit action (冲减)
    // has no dialog, so it stays hidden.
    actNew->setText(QStringLiteral("托收"));
    actNew->setToolTip(QStringLiteral("托收"));
    actNew->setProperty("Tag", kNew);
    actEdit->setVisible(false);
    // Disabled as well as hidden, because a hidden action alone could still be enabled again by
    // name or code elsewhere in the window.
    actEdit->setEnabled(false);
    actDel->setVisible(false);
    actDel->setEnabled(false);
    actCopy->setVisible(false);
    ActRemit = makeAction("actSave", QStringLiteral("销账"), QStringLiteral("销账"), {}, kRemit);
    ActUnRemit = makeAction("actCancel", QStringLiteral("反销帐"), QStringLiteral("反销帐"), {}, kUnRemit);
    actNew->setVisible(true);
    ToolBar4->addActions({actNew, ActRemit, ActUnRemit});
    ToolBar4->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    PopupMenu1->addAction(ActViewBills);
    connect(ActRemit, &QAction::triggered, this, [this] { ActRemitExecute(); });
    connect(ActUnRemit, &QAction::triggered, this, [this] { ActUnRemitExecute(); });
    connect(btnQuery, &QPushButton::clicked, this, [this] { actQueryExecute(); });
    connect(dxEdit1, &QLineEdit::returnPressed, this, [this] { actQueryExecute(); });
    connect(dxEdit2, &QLineEdit::returnPressed, this, [this] { actQueryExecute(); });
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int) { RadioGroup1Click(); });
    // Connected after the items were added, so filling the box does not run the handler.
    connect(dxPickEdit1, &QComboBox::currentIndexChanged, this, [this](int) { dxPickEdit1Change(); });
}

// Sets the criteria for a fresh window: both dates at the login date, no bank chosen, and the
// payee either free or fixed to the operator.
void TBK_ConsignBillFrm::FormShow() {
    THolderListFrm::FormShow();
    const CommonVar& v = m_dm.vars();
    dxDateEdit1->setDate(v.LoginDate);
    dxDateEdit2->setDate(v.LoginDate);
    bankrun::fillBanks(m_dm, *cmbBank, cdsBanks);
    // No bank is the right start for 上门收费, the first method in the list.
    cmbBank->setCurrentIndex(-1);
    cmbPayee->clear();
    fillTollers(m_dm, cmbPayee);
    // Without the right the payee is the operator, and the key sent is the
    // operator's code (the server limits the list the same way).
    const bool free = HavePower(m_dm, kOtherPayee);
    if (!free) {
        // Looks for the operator by code in the item data, since the visible text also holds the
        // name.
        const int i = cmbPayee->findData(v.CurUserCode.trimmed());
        if (i >= 0)
            cmbPayee->setCurrentIndex(i);
        else {
            // If the list lacks the operator, for instance because the cache could not be loaded,
            // an entry is added with the code as text and data. payeeKey thus returns the
            // operator's code in either case.
            cmbPayee->addItem(v.CurUserCode.trimmed(), v.CurUserCode.trimmed());
            cmbPayee->setCurrentIndex(cmbPayee->count() - 1);
        }
    }
    cmbPayee->setEnabled(free);
    // Page 1 is 环卫费; it is shown only when the parameter WSToll is not 0.
    RzPageControl1->setTabVisible(1, custfiles::param(m_dm, "WSToll") != 0);
}

// Gives an empty string when no entry is selected, because the data of a missing item is an
// invalid variant.
QString TBK_ConsignBillFrm::payeeKey() const { return cmbPayee->currentData().toString().trimmed(); }

// Choosing 银行托收 preselects the first bank if none is chosen yet, as the query refuses that method
// without one. Going back to 上门收费 clears the bank, so no leftover bank narrows the query.
void TBK_ConsignBillFrm::dxPickEdit1Change() {
    if (dxPickEdit1->currentIndex() == 1) {
        if (cmbBank->currentIndex() < 0 && cmbBank->count() > 0)
            cmbBank->setCurrentIndex(0);
    } else {
        cmbBank->setCurrentIndex(-1);
    }
}

// Narrows the loaded rows without asking the server. An empty status shows every row again, and
// nothing happens before the first query.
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

// Translates the radio position into a Succeed value: 已销帐 has id 2 and gives the filter Succeed =
// '1', while 全部 has id 0 and gives an empty text that turns the filter off. The clamp keeps the id
// inside the four entries, also when no button is checked and the id is -1.
void TBK_ConsignBillFrm::RadioGroup1Click() {
    static const char* const states[] = {"", "0", "1", "2"};
    filterTo(QString::fromLatin1(states[std::clamp(RadioGroup1->checkedId(), 0, 3)]));
}

void TBK_ConsignBillFrm::actQueryExecute() {
    // A new query is not limited by status, so the radio returns to 全部.
    RadioGroup1->button(0)->setChecked(true);
    const QString kind = dxPickEdit1->currentData().toString();
    // An unselected bank becomes an empty string, which is accepted for every method except 003.
    const QString bank = cmbBank->currentIndex() >= 0 ? bankrun::bankOf(*cmbBank) : QString();
    if (kind == QStringLiteral("003") && bank.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择托收银行！"));
        return;
    }
    // The values go by position: company, both dates, method, bank, payee, customer number and
    // customer name. Dates are sent in ISO form, independent of the workstation's settings.
    openList(QStringLiteral("BK_ConsignQuery"),
             {m_dm.vars().CurCompCode, dxDateEdit1->date().toString(Qt::ISODate),
              dxDateEdit2->date().toString(Qt::ISODate), kind, bank, payeeKey(), dxEdit1->text().trimmed(),
              dxEdit2->text().trimmed()});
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

// Writes off the ticked bills with one common date, result, method and operator. It does not start
// while other work is running, seen by m_busy or an override cursor.
void TBK_ConsignBillFrm::ActRemitExecute() {
    if (m_busy || QApplication::overrideCursor() || !CheckPower(m_dm, kRemit))
        return;
    // The two lists run in parallel: names[i] belongs to bills[i] and serves the progress text and
    // the log.
    QList<qint64> bills;
    QList<std::pair<QString, QString>> names;
    // Status 0 is 未销帐. Everything needed is copied now, since row numbers no longer hold once
    // filterTo changes the visible rows.
    for (int r : tickedRows(QStringLiteral("0"))) {
        bills << cell(r, "RecNo").toLongLong();
        names << std::pair{cell(r, "ConsignNo").toString().trimmed(), cell(r, "CustID").toString().trimmed()};
    }
    if (bills.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请查询历史记录，并选择要销帐的记录！"));
        return;
    }
    // The dialog's grid shares cdsDetail, so this leaves only bills not yet written off in view
    // there.
    filterTo(QStringLiteral("0"));
    // The answers are copied out because the dialog lives only in the block below. It is gone,
    // with its grid on cdsDetail, before the work starts.
    QString user, date, reason, result;
    int method = 0;
    {
        TBK_RemitDlgFrm dlg(m_dm, m_msg, cdsDetail, this);
        // Gives the holder of this hook access to the dialog before it is shown.
        if (onRemitDialog)
            onRemitDialog(dlg);
        if (m_msg.execDialog(dlg) != QDialog::Accepted)
            return;
        user = dlg.operatorCode();
        date = dlg.dxDateEdit1->date().toString(Qt::ISODate);
        method = dlg.dxPickEdit1->currentIndex();
        // Sent as the radio id in text form: "0" for success, "1" for failure.
        result = QString::number(dlg.RadioGroup1->checkedId());
        reason = dlg.dxMemo1->toPlainText().trimmed();
    }
    const int count = int(bills.size());
    workThrough(QStringLiteral(" 正在销帐, 请稍等..."), count, [&](int i, PleaseWait& wait) {
        showProgress(wait, QStringLiteral(" 正在销帐,托收单号:[%1]").arg(names[i].first), i, count);
        // Each bill is a call of its own. If one is refused the callback returns early, so the log
        // names only bills really written off; those done before it stay written off.
        if (!m_dm.SetConsignFlag(QString::number(bills[i]), user, date, method, result, reason))
            return;
        AddLog(m_dm, QString::number(kRemit),
               QStringLiteral(" 托收销帐：托收单号%1,用户编号：%2").arg(names[i].first, names[i].second));
    });
    // Reads the list again, because the rows loaded still carry the old status.
    actQueryExecute();
}

// Reverses the write-off of the ticked bills after one question for all of them. The guards are
// the same as in ActRemitExecute.
void TBK_ConsignBillFrm::ActUnRemitExecute() {
    if (m_busy || QApplication::overrideCursor() || !CheckPower(m_dm, kUnRemit))
        return;
    // Only bills with status 1, 已销帐, are taken; failed ones with status 2 are not reversed here.
    const QList<int> rows = tickedRows(QStringLiteral("1"));
    if (rows.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请查询历史记录，并选择要反销帐的记录！"));
        return;
    }
    // Record number, bill number, customer number and the Checked flag are held per bill, copied
    // before filterTo changes the row numbers.
    QList<std::tuple<qint64, QString, QString, bool>> bills;
    for (int r : rows)
        bills << std::tuple{cell(r, "RecNo").toLongLong(), cell(r, "ConsignNo").toString().trimmed(),
                            cell(r, "CustID").toString().trimmed(), TMainDM::toBool(cell(r, "Checked"))};
    filterTo(QStringLiteral("1"));
    if (m_msg.ask(kHintCaption(), QStringLiteral("  确定要反销帐选中的记录吗？  "), MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    // Checked bills are included in the count: with five ticked and two of them checked out,
    // progress runs to five and three are reversed.
    const int count = int(bills.size());
    workThrough(QStringLiteral(" 正在反销帐, 请稍等..."), count, [&](int i, PleaseWait& wait) {
        const auto& [rec, no, cust, checked] = bills[i];
        if (checked)
            return; // checked out: passed over without a message
        showProgress(wait, QStringLiteral(" 正在反销帐,托收单号:[%1]").arg(no), i, count);
        // Only a successful reversal is logged; after a refusal the callback returns before
        // AddLog.
        if (!m_dm.SetConsignCancel(rec))
            return;
        AddLog(m_dm, QString::number(kUnRemit), QStringLiteral(" 托收反销帐：托收单号%1,用户编号：%2").arg(no, cust));
    });
    // Brings the new status into the list, also when some of the bills were passed over or
    // refused.
    actQueryExecute();
}

} // namespace aq
