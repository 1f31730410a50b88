/*
 * Walks the user through three pages and makes consignment bills in bulk. The options and range
 * pages only gather choices; run() on the last page turns ticked books into customers and
 * customers into bills, one server call at a time. The step number and the caption of actNextStep
 * together decide what Next and Cancel do. The counter CurConsignBillNo and the late-fee choices
 * live in the shared CommonVar, so they outlast the dialog. FormCreate has to run after the
 * constructor, because it fills the lists and opens the books dataset.
 */
#include "MainFrm/bank/BK_ConsignDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BankRunParts.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/common/Common.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace aq {

namespace {

// Logged as text with each bill that run() gets a number for.
constexpr int kConsignNew = 5019001;

// The display format is for the eye only; run() sends its dates as Qt::ISODate text whatever is
// shown here.
QDateEdit* consignDateBox(QWidget* parent, const char* name, const QDate& d) {
    auto* e = new QDateEdit(d, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return e;
}

// The ticks travel as the Boolean text the server reads.
QString boolText(bool b) { return BoolToStr(b); }

} // namespace

// Builds the pages and wires the signals but leaves the bank, payee, reader and book lists empty
// until FormCreate. The slots can therefore fire while cdsBooks is still closed, which is why they
// test isActive().
TBK_ConsignDlgFrm::TBK_ConsignDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TWizardFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("BK_ConsignDlgFrm"));
    setWindowTitle(QStringLiteral("委托收费向导"));
    const CommonVar& v = dm.vars();

    // Options.
    auto* form = new QFormLayout(Step0);
    RadioGroup1 = new bankrun::RadioGroup(Step0, QStringLiteral("RadioGroup1"), QStringLiteral("托收类型"),
                                          {QStringLiteral("上门收费"), QStringLiteral("银行托收")});
    form->addRow(RadioGroup1->box());
    cmbBank = bankrun::makeBankBox(Step0, QStringLiteral("cmbBank"));
    form->addRow(QStringLiteral("银行代码"), cmbBank);
    auto* fees = new QHBoxLayout;
    CheckBox1 = new QCheckBox(QStringLiteral("收取滞纳金"), Step0);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("重算滞纳金"), Step0);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    dxDateEdit2 = consignDateBox(Step0, "dxDateEdit2", v.LoginDate);
    fees->addWidget(CheckBox1);
    fees->addWidget(CheckBox2);
    fees->addWidget(new QLabel(QStringLiteral("滞纳金截止"), Step0));
    fees->addWidget(dxDateEdit2);
    form->addRow(fees);

    // Range.
    auto* range = new QVBoxLayout(Step1);
    auto* top = new QFormLayout;
    range->addLayout(top);
    dxDateEdit1 = consignDateBox(Step1, "dxDateEdit1", v.LoginDate);
    top->addRow(QStringLiteral("托收日期"), dxDateEdit1);
    cmbPayee = new QComboBox(Step1);
    cmbPayee->setObjectName(QStringLiteral("cmbPayee"));
    top->addRow(QStringLiteral("指定收款人"), cmbPayee);
    dxPickEdit1 = new QComboBox(Step1);
    dxPickEdit1->setObjectName(QStringLiteral("dxPickEdit1"));
    dxPickEdit1->addItems({QStringLiteral("现金"), QStringLiteral("转帐凭证"), QStringLiteral("银联卡")});
    top->addRow(QStringLiteral("付款方式"), dxPickEdit1);
    dxEdit1 = new QLineEdit(Step1);
    dxEdit1->setObjectName(QStringLiteral("dxEdit1"));
    dxEdit1->setMaxLength(10);
    top->addRow(QStringLiteral("托收单号"), dxEdit1);
    dxLookupEdit1 = new QComboBox(Step1);
    dxLookupEdit1->setObjectName(QStringLiteral("dxLookupEdit1"));
    top->addRow(QStringLiteral("抄表员名称"), dxLookupEdit1);
    auto* ticks = new QHBoxLayout;
    ActNoAll = new QCheckBox(QStringLiteral("全选"), Step1);
    ActNoAll->setObjectName(QStringLiteral("ActNoAll"));
    CheckBox3 = new QCheckBox(QStringLiteral("是否补打"), Step1);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    ticks->addWidget(new QLabel(QStringLiteral("选择范围"), Step1));
    ticks->addWidget(ActNoAll);
    ticks->addWidget(CheckBox3);
    ticks->addStretch(1);
    range->addLayout(ticks);
    cdsBooks = new ClientDataSet(this);
    cdsBooks->setObjectName(QStringLiteral("cdsBooks"));
    dxDBGrid3 = new DBGrid(Step1);
    dxDBGrid3->setObjectName(QStringLiteral("dxDBGrid3"));
    for (const auto& [f, t] : {std::pair{"Selected", "选择"}, {"suUserCode", "代码"}, {"suUserName", "抄表员"},
                               {"AreaBook", "区册"}, {"BookName", "册名"}})
        dxDBGrid3->addColumn(QString::fromLatin1(f), QString::fromUtf8(t), 90);
    dxDBGrid3->setDataSet(cdsBooks);
    range->addWidget(dxDBGrid3, 1);

    // Run and final page.
    auto* work = new QVBoxLayout(Step2);
    lblStatus = new QLabel(Step2);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    ProgressBar1 = new QProgressBar(Step2);
    ProgressBar2 = new QProgressBar(Step2);
    for (QProgressBar* b : {ProgressBar1, ProgressBar2})
        b->setRange(0, 100);
    lblDone = new QLabel(QStringLiteral("    恭喜恭喜！本次操作顺利完成！"), Step2);
    lblDone->setObjectName(QStringLiteral("lblDone"));
    lblDone->setVisible(false);
    work->addWidget(lblStatus);
    work->addWidget(ProgressBar1);
    work->addWidget(ProgressBar2);
    work->addWidget(lblDone);
    work->addStretch(1);

    // Recalculation makes sense only when late fees are charged, so switching fees off also clears
    // CheckBox2. That in turn fires the handler below and stores false in ReCalcLateFee.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        CheckBox2->setEnabled(on);
        dxDateEdit2->setEnabled(on);
        if (!on)
            CheckBox2->setChecked(false);
    });
    // The recalculation choice is remembered for the session.
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { m_dm.vars().ReCalcLateFee = on; });
    connect(dxDateEdit2, &QDateEdit::dateChanged, this, [this](const QDate& d) { m_dm.vars().ReCalcLateFeeDate = d; });
    connect(dxLookupEdit1, &QComboBox::currentIndexChanged, this, [this](int) { dxLookupEdit1Change(); });
    connect(ActNoAll, &QCheckBox::clicked, this, [this] { ActNoAllExecute(); });
    // A double click on a grid row is the way to tick a single book; the row number goes to
    // toggleBook as it is.
    connect(dxDBGrid3, &DBGrid::rowDoubleClicked, this, [this](int row) { toggleBook(row); });
    actCancel->setVisible(true);
    bindAction(actNextStep, [this] { actNextStepExecute(); });
    bindAction(actPriorStep, [this] { actPriorStepExecute(); });
    bindAction(actCancel, [this] { actCancelExecute(); });
    // Starts on the options page; showOptions sets the texts, since setStep alone leaves the
    // captions to the caller.
    setStep(0);
    showOptions();
}

// Loads what the constructor left empty. The staff, reader and book lists come from cache files
// whose names end in the trimmed company code; when the staff or reader file does not load, its
// box is simply not filled.
void TBK_ConsignDlgFrm::FormCreate() {
    TWizardFrm::FormCreate();
    const CommonVar& v = m_dm.vars();
    bankrun::fillBanks(m_dm, *cmbBank);
    QImage picture;
    LoadJpegRes(v, QStringLiteral("Bankout"), picture);
    if (!picture.isNull() && Image3)
        Image3->setPixmap(QPixmap::fromImage(picture));
    const QString company = v.CurCompCode.trimmed();
    ClientDataSet staff;
    if (custfiles::loadCacheFile(m_dm, staff, custfiles::cacheName("V_Toller_", company)))
        custfiles::fillCodes(cmbPayee, staff, QStringLiteral("suUserCode"), QStringLiteral("suUserCode;suUserName"));
    ClientDataSet readers;
    if (custfiles::loadCacheFile(m_dm, readers, custfiles::cacheName("V_Recorder_", company)))
        custfiles::fillCodes(dxLookupEdit1, readers, QStringLiteral("suUserCode"), QStringLiteral("suUserCode;suUserName"));
    // The tick is a client-side column added before the books are loaded. toggleBook writes it and
    // run() reads it, both by the name Selected.
    cdsBooks->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    custfiles::loadCacheFile(m_dm, *cdsBooks, custfiles::cacheName("V_RE_Range_", company));
    // The next number is the server's (numbers are unique per company).
    dxEdit1->setText(m_dm.GetConsignBillNo());
    CheckBox1->setChecked(false);
    CheckBox2->setEnabled(true);
    dxDateEdit2->setEnabled(true);
    // Restores the choice remembered in CommonVar. It is set after CheckBox1, whose off signal
    // would otherwise clear it again.
    CheckBox2->setChecked(v.ReCalcLateFee);
    dxDateEdit2->setDate(v.LoginDate);
}

// Index 1 is bank consignment, "003". Every other index, including -1 for no selection, counts as
// door-to-door, "006". The code decides whether a bank is required, where the bill number comes
// from and which customers the server lists.
QString TBK_ConsignDlgFrm::kind() const {
    return RadioGroup1->itemIndex() == 1 ? QStringLiteral("003") : QStringLiteral("006");
}

// Used at start and again when Prior returns here, so it must undo every caption and visibility
// change that the range page made.
void TBK_ConsignDlgFrm::showOptions() {
    rpHeader->setText(QStringLiteral("欢迎使用本向导"));
    yuTitle->setText(QStringLiteral("欢迎使用本向导..."));
    Label11->setText(QStringLiteral("欢迎使用“委托收费向导”,请选择托收类型、查询条件，点击\"下一步\"按钮！"));
    BitBtn1->setVisible(false);
    actNextStep->setText(QStringLiteral("下一步"));
    actCancel->setText(QStringLiteral("取消"));
    if (RzPanel2)
        RzPanel2->setVisible(true);
}

// Narrows the book grid to the chosen reader, or shows all books when the chosen entry carries no
// code. Ticks are stored in the rows, so changing the filter does not clear them.
void TBK_ConsignDlgFrm::dxLookupEdit1Change() {
    // FormCreate fills the reader box before it loads the books, so a change may arrive while
    // there is nothing to filter.
    if (!cdsBooks->isActive())
        return;
    const QString reader = dxLookupEdit1->currentData().toString().trimmed();
    if (reader.isEmpty()) {
        cdsBooks->setFiltered(false);
        return;
    }
    // Quotes in the code are doubled to keep the filter expression whole: A'1 becomes 'A''1'.
    cdsBooks->setFilter(QStringLiteral("suUserCode = '%1'").arg(QString(reader).replace(u'\'', QStringLiteral("''"))));
    cdsBooks->setFiltered(true);
}

// Flips one tick. The row counts within the dataset as currently filtered, and one outside it,
// such as -1, is ignored.
void TBK_ConsignDlgFrm::toggleBook(int row) {
    if (!cdsBooks->isActive() || row < 0 || row >= cdsBooks->recordCount())
        return;
    const int tick = cdsBooks->fieldIndex(QStringLiteral("Selected"));
    cdsBooks->setValueAt(row, tick, !TMainDM::toBool(cdsBooks->valueAt(row, tick)));
}

// Flips row by row through toggleBook, reaching only the rows the current filter leaves in the
// dataset.
void TBK_ConsignDlgFrm::ActNoAllExecute() {
    for (int r = 0; cdsBooks->isActive() && r < cdsBooks->recordCount(); ++r)
        toggleBook(r);
}

// Works from the range page alone: during a run m_busy blocks it, and afterwards the step is 2, so
// a finished run cannot be reopened.
void TBK_ConsignDlgFrm::actPriorStepExecute() {
    if (m_busy || step() != 1)
        return;
    cdsBooks->setFiltered(false);
    setStep(0);
    showOptions();
}

// Ignored while bills are being made. Once run() has set the caption to 完成 there is nothing left
// to cancel, so the dialog closes as accepted without asking.
void TBK_ConsignDlgFrm::actCancelExecute() {
    if (m_busy)
        return;
    if (actNextStep->text() == QStringLiteral("完成")) {
        accept();
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral("确定要取消本次操作吗?"), MsgButtons::OkCancel) == MsgAnswer::Ok)
        reject();
}

// The 完成 test comes before the step tests because the step stays at 2 after a run; the caption is
// the only sign that the wizard has finished.
void TBK_ConsignDlgFrm::actNextStepExecute() {
    if (m_busy)
        return;
    if (actNextStep->text() == QStringLiteral("完成")) {
        accept();
        return;
    }
    if (step() == 0) {
        // A bank is needed only for "003"; door-to-door bills are sent with an empty bank code.
        if (kind() == QStringLiteral("003") && bankrun::bankOf(*cmbBank).isEmpty()) {
            ShowHint(m_msg, QStringLiteral("请选择银行代码!"));
            cmbBank->setFocus();
            return;
        }
        setStep(1);
        rpHeader->setText(QStringLiteral("选择要托收区册范围"));
        yuTitle->setText(QStringLiteral("选择要托收区册范围"));
        Label11->setText(QStringLiteral("选择要托收区册范围，指定收款人，点击\"下一步\"按钮，开始生成托收单!"));
        BitBtn1->setVisible(true);
        if (RzPanel2)
            RzPanel2->setVisible(true);
        return;
    }
    if (step() == 1)
        run();
}

// Checks number and books first, while returning still leaves the user on the range page. Then it
// goes book by book and customer by customer, carrying the next bill number in CurConsignBillNo.
void TBK_ConsignDlgFrm::run() {
    CommonVar& v = m_dm.vars();
    // Door-to-door: the number typed; bank consignment: the counter. Either
    // way the server keeps numbers unique and answers the one it gave.
    if (kind() == QStringLiteral("006")) {
        const QString typed = dxEdit1->text().trimmed();
        if (typed.isEmpty()) {
            ShowHint(m_msg, QStringLiteral("请输入托收单号!"));
            dxEdit1->setFocus();
            return;
        }
        bool ok = false;
        const qint64 n = typed.toLongLong(&ok);
        // Text such as "12a" fails to parse, while "0" and "-5" parse but are refused as not
        // positive.
        if (!ok || n <= 0) {
            ShowHint(m_msg, QStringLiteral("请输入托收单号,请输入纯数字!"));
            dxEdit1->setFocus();
            return;
        }
        v.CurConsignBillNo = int(n);
    } else if (v.CurConsignBillNo <= 0) {
        // Asked for only when the shared counter holds no positive number; a counter left by an
        // earlier run is carried on.
        v.CurConsignBillNo = m_dm.GetConsignBillNo().toInt();
    }
    QStringList books;
    const int tick = cdsBooks->fieldIndex(QStringLiteral("Selected"));
    const int book = cdsBooks->fieldIndex(QStringLiteral("AreaBook"));
    // The reader filter is lifted before collecting, so books ticked under one reader still count
    // after another was chosen.
    cdsBooks->setFiltered(false);
    for (int r = 0; cdsBooks->isActive() && r < cdsBooks->recordCount(); ++r)
        if (TMainDM::toBool(cdsBooks->valueAt(r, tick)))
            books << cdsBooks->valueAt(r, book).toString().trimmed();
    if (books.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("   没有选择抄表册范围,请选择抄表册 "));
        return;
    }
    // Must be set before the first processEvents below, which can deliver clicks in mid-run; Next,
    // Prior and Cancel all return at once while it is true.
    m_busy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3})
        b->setEnabled(false);
    setStep(2);
    const QString payee = cmbPayee->currentData().toString().trimmed();
    try {
        for (int i = 0; i < books.size(); ++i) {
            QApplication::processEvents();
            lblStatus->setText(QStringLiteral("正在批量处理区册:[%1]/[%2]").arg(i + 1).arg(books.size()));
            // Counts the book being started, not those finished: with 3 books the bar shows 33,
            // 67, 100. The list is known to be non-empty here, so the division holds.
            ProgressBar1->setValue(int(std::lround((i + 1) * 100.0 / books.size())));
            ClientDataSet custs;
            custs.setConnection(&m_dm.connection());
            // The customers of one book, chosen by the server from book, kind and payee; an empty
            // payee is passed on as empty.
            custs.setStatement(QStringLiteral("BK.consignCustomers"));
            custs.setParams({{QStringLiteral("book"), books[i]}, {QStringLiteral("kind"), kind()},
                             {QStringLiteral("payee"), payee}});
            custs.open();
            const int c = custs.fieldIndex(QStringLiteral("CustID"));
            const int t = custs.fieldIndex(QStringLiteral("Toller"));
            for (int r = 0; r < custs.recordCount(); ++r) {
                QApplication::processEvents();
                const QString cust = custs.valueAt(r, c).toString().trimmed();
                lblStatus->setText(QStringLiteral("正在生成托收数据:[%1]/[%2]").arg(r + 1).arg(custs.recordCount()));
                ProgressBar2->setValue(int(std::lround((r + 1) * 100.0 / custs.recordCount())));
                // Customers square or in credit are passed over (the server
                // refuses them too).
                if (m_dm.GetDealTotal(cust) <= Decimal())
                    continue;
                // The values are positional, so their order must match what SetConsignBill
                // expects. The collector comes from the customer's own row, not from the payee
                // box.
                const QString no = m_dm.SetConsignBill(
                    {cust, boolText(CheckBox1->isChecked()), boolText(CheckBox2->isChecked()),
                     dxDateEdit2->date().toString(Qt::ISODate), QString::number(v.CurConsignBillNo), kind(),
                     dxPickEdit1->currentIndex(), kind() == QStringLiteral("003") ? bankrun::bankOf(*cmbBank) : QString(),
                     v.CurUserCode, custs.valueAt(r, t).toString().trimmed(), boolText(CheckBox3->isChecked()),
                     dxDateEdit1->date().toString(Qt::ISODate)});
                // No number back means no bill is counted: the log, the counter and m_made stay
                // untouched and the next customer reuses the same number.
                if (no.trimmed().isEmpty())
                    continue;
                AddLog(m_dm, QString::number(kConsignNew), QStringLiteral("批量托收:用户编号:[%1]").arg(cust));
                // Continues from the number the server gave, not the one proposed: if 120 was sent
                // and 125 came back, the next customer is sent 126.
                v.CurConsignBillNo = no.trimmed().toInt() + 1;
                ++m_made;
            }
        }
    } catch (const ConnectionLost&) {
        // Override cursors stack in Qt, so the one set above must be taken off before the
        // exception leaves.
        QApplication::restoreOverrideCursor();
        m_busy = false;
        throw;
    } catch (const std::exception& e) {
        ShowPlain(m_msg, exceptionText(e));
    }
    QApplication::restoreOverrideCursor();
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3})
        b->setEnabled(true);
    m_busy = false;
    lblDone->setVisible(true);
    rpHeader->setText(QStringLiteral("完成"));
    yuTitle->setText(QStringLiteral("完成"));
    Label11->setText(QStringLiteral("托收单已生成，请到托收管理中查询、打印和销账。"));
    // This caption is also the finished state that actNextStepExecute and actCancelExecute test,
    // so changing the text here means changing it there.
    actNextStep->setText(QStringLiteral("完成"));
    BitBtn1->setVisible(false);
    if (RzPanel2)
        RzPanel2->setVisible(false);
}

} // namespace aq
