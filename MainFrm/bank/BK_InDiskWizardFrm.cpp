/*
 * Reads a bank's return file, stores its answers on the server, settles the run and makes bills
 * for the successful debits. choose loads the bank's column layout and answer codes; importFile
 * loads the run into cdsList, sends the lines read through storeLine and loads the run again to
 * show what the server holds. Statistics, settlement and bills work from cdsList, not from the
 * file. m_refused carries an incomplete reading forward and blocks the settlement.
 * m_firstLineChosen says whether the operator's first line stands or the file is searched for one.
 */
#include "MainFrm/bank/BK_InDiskWizardFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/InvNoBlock.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/money/Exact.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSet>
#include <QStringDecoder>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

namespace aq {

namespace {

// The range limits a bill number to eight digits and rules out negative ones.
QSpinBox* numberBox(QWidget* parent, const char* name) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, 99999999);
    return s;
}

// The first text is the name a layout row uses for the column, the second the label in the memo.
// The order must match the cases of keyValue, since storeLine uses one index for both.
const char* const kKeyNames[][2] = {{"[用户编号]", "用户编号"}, {"[银行帐号]", "银行帐号"}, {"[帐户名称]", "帐户名称"},
                                    {"[应扣金额]", "应扣金额"}, {"[实扣金额]", "实扣金额"}, {"[返回码]", "返回码"},
                                    {"[备注]", "备注"}};

// The lines of a text file without their line ends; false when it cannot be read.
bool readLines(const QString& file, QList<QByteArray>& lines) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A closing line feed leaves one empty piece at the end, which is dropped. "a\r\nb\r\n" splits
    // into "a\r", "b\r" and "" and ends as "a" and "b". Blank lines inside the file stay, so an
    // index plus one is still the line's number in the file.
    lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return true;
}

// Whether a text line is the end of the data: the end-of-data text in its
// first column (an empty end-of-data text never matches).
bool endOfData(const QByteArray& line, const QList<bank::LayoutRow>& layout, const QString& endFlag) {
    if (endFlag.isEmpty() || layout.isEmpty())
        return false;
    // Without a separator the first column is cut by its width, and at least one character is
    // taken even if the layout gives 0. With the separator "," the line "END,3" has the first
    // column "END", which matches the end text "END".
    const QString separator = bank::endString(layout.first().endStr).trimmed();
    const QString text = QStringDecoder("GBK").decode(line);
    const QString firstColumn =
        separator.isEmpty() ? text.left(qMax(1, layout.first().colLength)) : text.section(separator, 0, 0);
    // The end text may stand anywhere in the first column, so a short one such as "1" would also
    // end the data at an ordinary line containing that digit.
    return firstColumn.contains(endFlag);
}

// One row of a workbook as the layout names its cells (column ColSeq); an
// empty cell ends the row's reading. Amounts are read exactly; nullopt when
// one is not a number of at most two places.
std::optional<bank::ReturnValues> workbookRow(const QMap<int, QString>& cells, const QList<bank::LayoutRow>& layout,
                                              int custLength) {
    bank::ReturnValues v;
    // The amounts start as "0" so that a layout without one of the amount columns still gives a
    // number to parse below.
    v.dueText = v.actualText = QStringLiteral("0");
    for (const bank::LayoutRow& l : layout) {
        if (l.colDesc.isEmpty() || l.colDesc == QStringLiteral("无"))
            continue;
        const QString cell = cells.value(l.colSeq).remove(u' ');
        // The remaining columns keep their starting values. If the layout reads customer, due and
        // actual in that order and the due cell is empty, both amounts stay "0", whatever the
        // actual cell holds.
        if (cell.isEmpty())
            break;
        // Workbook cells may have lost their leading zeros, so a short number is filled up from
        // the left: with a length of 10, "4711" becomes "0000004711". A longer number is left as
        // it is, and a length of 0 fills nothing.
        if (l.colDesc == QStringLiteral("[用户编号]"))
            v.customer = cell.size() < custLength ? cell.rightJustified(custLength, u'0') : cell;
        else if (l.colDesc == QStringLiteral("[银行帐号]"))
            v.account = cell;
        else if (l.colDesc == QStringLiteral("[帐户名称]"))
            v.name = cell;
        else if (l.colDesc == QStringLiteral("[应扣金额]"))
            v.dueText = cell;
        else if (l.colDesc == QStringLiteral("[实扣金额]"))
            v.actualText = cell;
        else if (l.colDesc == QStringLiteral("[返回码]"))
            v.code = cell;
        else if (l.colDesc == QStringLiteral("[备注]"))
            v.note = cell;
    }
    // Amounts exactly as the text reader reads them (cells hold the value with its point).
    const auto due = Exact::parse(v.dueText), actual = Exact::parse(v.actualText);
    // "12.5" passes and "12.345" is refused rather than rounded. A heading text in an amount
    // column is refused in the same way, which lets firstAnswerLine pass over heading rows.
    if (!due || !actual || due->places() > 2 || actual->places() > 2)
        return std::nullopt;
    v.due = due->toDecimal();
    v.actual = actual->toDecimal();
    return v;
}

// Cases 0 to 6 follow kKeyNames; the amounts come back as the text that was read, not as the
// parsed value.
QString keyValue(const bank::ReturnValues& v, int key) {
    switch (key) {
    case 0: return v.customer;
    case 1: return v.account;
    case 2: return v.name;
    case 3: return v.dueText;
    case 4: return v.actualText;
    case 5: return v.code;
    default: return v.note;
    }
}

} // namespace

TBK_InDiskWizardFrm::TBK_InDiskWizardFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TBankRunWizardFrm(dm, messages, "Bankin",
                        {"选择销帐条件", "导入银行文件", "查看销帐数据", "代扣销帐完成", "代扣销帐完成"},
                        {"", "选择银行文件存放路径,点击\"下一步\"开始导入，并销帐处理!",
                         "列表中显示销帐明细数据,点击\"下一步\"确认并保存本次操作!",
                         "银行代扣销帐操作完成，点击\"下一步\"按钮，打印票据信息!",
                         "银行代扣销帐操作完成，点击\"完成\"按钮，关闭对话框!"},
                        parent) {
    setObjectName(QStringLiteral("BK_InDiskWizardFrm"));
    setWindowTitle(QStringLiteral("银行代扣销帐向导"));
    setProperty("Tag", 5211);

    // Page 1: the file.
    auto* file = new QVBoxLayout(Step1);
    auto* fileForm = new QFormLayout;
    auto* fileRow = new QHBoxLayout;
    edtFile = new QLineEdit(Step1);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    btnFile = new QToolButton(Step1);
    btnFile->setText(QStringLiteral("..."));
    fileRow->addWidget(edtFile, 1);
    fileRow->addWidget(btnFile);
    fileForm->addRow(QStringLiteral("银行文件:"), fileRow);
    dxDateEdit2 = dateBox(Step1, "dxDateEdit2");
    fileForm->addRow(QStringLiteral("扣款日期:"), dxDateEdit2);
    dxSpinEdit1 = new QSpinBox(Step1);
    dxSpinEdit1->setObjectName(QStringLiteral("dxSpinEdit1"));
    dxSpinEdit1->setRange(1, 100);
    fileForm->addRow(QStringLiteral("读入起始行:"), dxSpinEdit1);
    dxEdit1 = new QLineEdit(Step1);
    dxEdit1->setObjectName(QStringLiteral("dxEdit1"));
    fileForm->addRow(QStringLiteral("结束行标志:"), dxEdit1);
    btnTest = new QPushButton(QStringLiteral("测试"), Step1);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    fileForm->addRow(btnTest);
    file->addLayout(fileForm);
    Memo1 = new QPlainTextEdit(Step1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    file->addWidget(Memo1, 1);

    // Page 2: the run as the server holds it.
    auto* list = new QVBoxLayout(Step2);
    dxDBGrid1->addColumn(QStringLiteral("SucceedFlag"), QStringLiteral("标志"), 60);
    const int cust = dxDBGrid1->addColumn(QStringLiteral("CustID"), QStringLiteral("用户编号"), 100);
    dxDBGrid1->setColumnFooter(cust, SummaryKind::Count, QStringLiteral("0"));
    dxDBGrid1->addColumn(QStringLiteral("OutDate"), QStringLiteral("出盘日期"), 90);
    dxDBGrid1->addColumn(QStringLiteral("AccName"), QStringLiteral("帐户名称"), 120);
    dxDBGrid1->addColumn(QStringLiteral("Accounts"), QStringLiteral("银行帐号"), 140);
    dxDBGrid1->addColumn(QStringLiteral("LastAdv"), QStringLiteral("上期结余"), 80);
    dxDBGrid1->addColumn(QStringLiteral("DealTotail"), QStringLiteral("本期欠费"), 80);
    dxDBGrid1->addColumn(QStringLiteral("OtherTotail"), QStringLiteral("手续费"), 70);
    const int due = dxDBGrid1->addColumn(QStringLiteral("SumTotail"), QStringLiteral("应扣金额"), 90);
    dxDBGrid1->setColumnFooter(due, SummaryKind::Sum, QStringLiteral("0.00"));
    dxDBGrid1->addColumn(QStringLiteral("InDate"), QStringLiteral("扣款日期"), 90);
    const int paid = dxDBGrid1->addColumn(QStringLiteral("PaiedTotail"), QStringLiteral("实扣金额"), 90);
    dxDBGrid1->setColumnFooter(paid, SummaryKind::Sum, QStringLiteral("0.00"));
    dxDBGrid1->addColumn(QStringLiteral("BankFlag"), QStringLiteral("返回码"), 70);
    dxDBGrid1->addColumn(QStringLiteral("BankDesc"), QStringLiteral("说明"), 120);
    const int note = dxDBGrid1->addColumn(QStringLiteral("RecNoList"), QStringLiteral("备注"), 100);
    dxDBGrid1->setColumnVisible(note, false);
    dxDBGrid1->setDataSet(cdsList);
    // A row whose amount taken differs from the amount due stands out.
    dxDBGrid1->setCustomDrawCell([this](GridCellStyle& style) {
        // Selected rows keep their own colour, and without a dataset row there is nothing to
        // compare.
        if (style.selected || style.datasetRow < 0 || !cdsList->isActive())
            return;
        const int dueField = cdsList->fieldIndex(QStringLiteral("SumTotail"));
        const int paidField = cdsList->fieldIndex(QStringLiteral("PaiedTotail"));
        // The comparison ignores the status: a row with 50.00 due and 0.00 taken is coloured
        // whether it failed or has not been answered yet.
        if (dueField >= 0 && paidField >= 0 &&
            TMainDM::toDecimal(cdsList->valueAt(style.datasetRow, dueField)) !=
                TMainDM::toDecimal(cdsList->valueAt(style.datasetRow, paidField)))
            style.background = QColor(255, 128, 128);
    });
    list->addWidget(dxDBGrid1);

    // Page 3: statistics and settlement.
    auto* settle = new QVBoxLayout(Step3);
    tblStats = new QTableWidget(2, 5, Step3);
    tblStats->setObjectName(QStringLiteral("tblStats"));
    tblStats->setHorizontalHeaderLabels({QStringLiteral("导入"), QStringLiteral("成 功"), QStringLiteral("失 败"),
                                         QStringLiteral("未导入"), QStringLiteral("合 计")});
    tblStats->setVerticalHeaderLabels({QStringLiteral("记录数"), QStringLiteral("金  额")});
    tblStats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblStats->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    settle->addWidget(tblStats);
    // The box acts twice in the settlement: it brings up the question about rows not imported, and
    // its state goes to the server with each holder.
    chkFailUnimported = new QCheckBox(QStringLiteral("未导入数据作失败处理,并解锁"), Step3);
    chkFailUnimported->setObjectName(QStringLiteral("chkFailUnimported"));
    chkFailUnimported->setChecked(true);
    chkMakeBills = new QCheckBox(QStringLiteral("完成后立即生成票据信息"), Step3);
    chkMakeBills->setObjectName(QStringLiteral("chkMakeBills"));
    settle->addWidget(chkFailUnimported);
    settle->addWidget(chkMakeBills);
    settle->addStretch(1);

    // Page 4: bills.
    Step4 = new QWidget;
    Step4->setObjectName(QStringLiteral("Step4"));
    // The page is added behind the existing ones and is reached as page 4, the number
    // SettleReturnRows uses. The constructor's title and hint lists have five entries to cover it.
    RzPageControl1->addTab(Step4, QString());
    auto* bills = new QGridLayout(Step4);
    spnEvery = new QSpinBox(Step4);
    spnEvery->setObjectName(QStringLiteral("spnEvery"));
    // The lower limit of 1 matters because makeBills divides by this value to find its pauses.
    spnEvery->setRange(1, 100);
    spnEvery->setSingleStep(10);
    spnEvery->setValue(10);
    spnPause = new QSpinBox(Step4);
    spnPause->setObjectName(QStringLiteral("spnPause"));
    // A pause of 0 seconds switches the pauses off.
    spnPause->setRange(0, 30);
    spnPause->setValue(5);
    bills->addWidget(new QLabel(QStringLiteral("每打印："), Step4), 0, 0);
    bills->addWidget(spnEvery, 0, 1);
    bills->addWidget(new QLabel(QStringLiteral("笔,停顿："), Step4), 0, 2);
    bills->addWidget(spnPause, 0, 3);
    chkWater = new QCheckBox(QStringLiteral("水费票据"), Step4);
    chkWater->setObjectName(QStringLiteral("chkWater"));
    chkWater->setChecked(true);
    chkAdmin = new QCheckBox(QStringLiteral("行政事业票据"), Step4);
    chkAdmin->setObjectName(QStringLiteral("chkAdmin"));
    chkAdmin->setChecked(true);
    chkPublic = new QCheckBox(QStringLiteral("公用事业票据"), Step4);
    chkPublic->setObjectName(QStringLiteral("chkPublic"));
    chkPrintNow = new QCheckBox(QStringLiteral("立即打印"), Step4);
    chkPrintNow->setObjectName(QStringLiteral("chkPrintNow"));
    chkPrintNow->setChecked(true);
    edtWR = numberBox(Step4, "edtWR");
    edtPR = numberBox(Step4, "edtPR");
    edtWS = numberBox(Step4, "edtWS");
    edtZZ = numberBox(Step4, "edtZZ");
    lblWR = new QLabel(QStringLiteral("自来水发票"), Step4);
    lblWRLeft = new QLabel(Step4);
    lblPRLeft = new QLabel(Step4);
    lblWSLeft = new QLabel(Step4);
    lblZZLeft = new QLabel(Step4);
    bills->addWidget(chkWater, 1, 0);
    bills->addWidget(lblWR, 1, 1);
    bills->addWidget(edtWR, 1, 2);
    bills->addWidget(lblWRLeft, 1, 3);
    bills->addWidget(chkAdmin, 2, 0);
    bills->addWidget(new QLabel(QStringLiteral("行政事业票据"), Step4), 2, 1);
    bills->addWidget(edtPR, 2, 2);
    bills->addWidget(lblPRLeft, 2, 3);
    bills->addWidget(chkPublic, 3, 0);
    bills->addWidget(new QLabel(QStringLiteral("公用事业票据"), Step4), 3, 1);
    bills->addWidget(edtWS, 3, 2);
    bills->addWidget(lblWSLeft, 3, 3);
    bills->addWidget(new QLabel(QStringLiteral("增值税票据"), Step4), 4, 1);
    bills->addWidget(edtZZ, 4, 2);
    bills->addWidget(lblZZLeft, 4, 3);
    bills->addWidget(chkPrintNow, 5, 0);
    btnSetNo = new QPushButton(QStringLiteral("设置票号"), Step4);
    btnSetNo->setObjectName(QStringLiteral("btnSetNo"));
    bills->addWidget(btnSetNo, 5, 2);
    bills->setRowStretch(6, 1);

    // The status text and progress bar are moved into the button panel only if its layout is a box
    // layout; otherwise they stay where they are.
    if (auto* l = qobject_cast<QBoxLayout*>(Panel2->layout())) {
        l->addWidget(lblStatus);
        l->addWidget(ProgressBar1);
    }

    actSimulate = new QAction(QStringLiteral("模拟测试"), this);
    actSimulate->setObjectName(QStringLiteral("actSimulate"));
    actSimulate->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F12")));
    // Adding the action to the window itself makes its shortcut work without a button or menu
    // entry.
    addAction(actSimulate);
    connect(actSimulate, &QAction::triggered, this, [this] { actSimulateExecute(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { actTestExecute(); });
    connect(btnFile, &QToolButton::clicked, this, [this] {
        const QString name = m_msg.getOpenFileName(QStringLiteral("银行返回文件"), QString(),
                                                   QStringLiteral("(*.txt) 文本文件 (*.txt);;(*.xls) Excel文件 (*.xls)"));
        if (name.isEmpty())
            return;
        edtFile->setText(name);
        // Shown at once: where the layout finds the first answer of the run.
        if (!m_firstLineChosen && queryList())
            if (const int line = firstAnswerLine(name); line > 0) {
                // The signal is blocked so that a line found by the program does not count as the
                // operator's choice. Otherwise the next file would no longer be searched.
                const QSignalBlocker found(dxSpinEdit1);
                dxSpinEdit1->setValue(line);
            }
    });
    connect(btnSetNo, &QPushButton::clicked, this, [this] {
        if (m_busy)
            return;
        TTM_SetUpDlgFrm dlg(m_dm, m_msg, this, 10);
        if (m_msg.execDialog(dlg) == QDialog::Accepted)
            ShowInvoiceNumbers();
    });
    // A first line the operator sets stands; otherwise the file's first
    // answer line is used (firstAnswerLine).
    connect(dxSpinEdit1, &QSpinBox::valueChanged, this, [this](int) { m_firstLineChosen = true; });
    // Leaving one of the four boxes checks all four numbers together, since CheckCurrentInvoiceNo
    // reads every box.
    for (QSpinBox* box : {edtWR, edtPR, edtWS, edtZZ})
        connect(box, &QSpinBox::editingFinished, this, [this] { CheckCurrentInvoiceNo(); });
    bindAction(actNextStep, [this] { actNextStepExecute(); });
    showPage(0);
}

void TBK_InDiskWizardFrm::FormCreate() {
    TBankRunWizardFrm::FormCreate();
    dxDateEdit2->setDate(m_dm.vars().LoginDate);
}

// The button's text decides first: once SettleReturnRows or MakeRunBills has set it to "完成", a
// click closes the wizard whatever page is showing. Otherwise the page number selects the step,
// and a step that fails leaves the operator on the same page.
void TBK_InDiskWizardFrm::actNextStepExecute() {
    if (m_busy)
        return;
    if (actNextStep->text() == QStringLiteral("完成")) {
        accept();
        return;
    }
    switch (page()) {
    case 0:
        if (choose())
            showPage(1);
        break;
    case 1:
        importFile();
        break;
    case 2:
        // The table is filled before its page appears, from the list as reloaded after the import.
        fillStatistics();
        showPage(3);
        break;
    case 3:
        SettleReturnRows();
        break;
    default:
        MakeRunBills();
    }
}

// Checks in turn the bank, its file layout, its answer codes and whether the run has data, and
// stops at the first that is missing. The layout and codes loaded here are what the readers and
// storeLine use later, so they belong to the bank chosen at this moment.
bool TBK_InDiskWizardFrm::choose() {
    if (!requireBank())
        return false;
    if (!shown([&] { m_layout = bankrun::loadLayout(m_dm, QStringLiteral("BK_FormatIn"), bank()); }))
        return false;
    if (m_layout.isEmpty())
        return refuseChoice(QStringLiteral("未找到此银行返回文件格式，请先定义此银行的返回文件格式!"));
    if (!shown([&] { m_codes = bankrun::loadCodes(m_dm, bank()); }))
        return false;
    if (m_codes.isEmpty())
        return refuseChoice(QStringLiteral("未找到此银行返回代码说明，请先定义此银行的返回代码说明!"));
    if (!m_dm.BankHaveData(m_dm.vars().CurCompCode, dxDateEdit1->date().toString(Qt::ISODate), bank(),
                           RzRadioGroup1->itemIndex()))
        return refuseChoice(QStringLiteral("未找到银行代扣数据，请检查!"));
    CommonVar& v = m_dm.vars();
    dxDateEdit2->setDate(v.LoginDate);
    AppSettings settings(v);
    // The bank's stored values must be loaded before the two boxes are filled, because the boxes
    // take them from the shared variables.
    settings.LoadBankParam(bank());
    dxEdit1->setText(v.BankEndFlag);
    {
        // Setting the remembered line must not look like a choice made by the operator.
        const QSignalBlocker remembered(dxSpinEdit1);
        dxSpinEdit1->setValue(v.BankBeginCol);
    }
    // A choice made for an earlier bank or file is forgotten, so the new file is searched for its
    // first answer again.
    m_firstLineChosen = false;
    return true;
}

// Loads one day's run of the chosen bank and account kind by giving the same day as start and end
// and leaving the customer empty. The test, the import, the settlement and the simulation depend
// on this fresh copy in cdsList.
bool TBK_InDiskWizardFrm::queryList() {
    const QString day = dxDateEdit1->date().toString(Qt::ISODate);
    return openList(QStringLiteral("BK_HistoryQuery"),
                    {m_dm.vars().CurCompCode, day, day, bank(), RzRadioGroup1->itemIndex(), QString()});
}

void TBK_InDiskWizardFrm::importFile() {
    const QString file = edtFile->text().trimmed();
    if (file.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择银行文件保存路径!"));
        edtFile->setFocus();
        return;
    }
    {
        Busy busy(*this);
        PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
        // The run is loaded before reading because customerLength and firstAnswerLine take their
        // data from it. If that load fails, the file is not read and the import counts as refused.
        if (queryList())
            m_refused = !readFile(false);
        else
            m_refused = true;
        // The second load replaces the rows from before the import with the stored answers, which
        // the statistics and the settlement then use.
        queryList();
    }
    // Remembered for the bank as read (the first line may have come from the file).
    CommonVar& v = m_dm.vars();
    v.BankEndFlag = dxEdit1->text();
    v.BankBeginCol = dxSpinEdit1->value();
    AppSettings(v).SaveBankParam(bank());
    // The list is shown after an incomplete reading as well; m_refused stops the operator later,
    // at the settlement.
    showPage(2);
}

void TBK_InDiskWizardFrm::actTestExecute() {
    if (edtFile->text().trimmed().isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择银行文件保存路径!"));
        return;
    }
    // The comparison needs the run's rows: loaded first.
    if (!queryList())
        return;
    lblStatus->setText(QStringLiteral("请对比下面测试结果和银行原文件内容是否一致?"));
    // The result is dropped, so a test does not change m_refused, and with test set no answers are
    // passed on to the server.
    readFile(true);
}

bool TBK_InDiskWizardFrm::readFile(bool test) {
    const QString file = edtFile->text().trimmed();
    // The search is repeated here because a path can be typed in without the file dialog. If no
    // answer is found, the line in the box is used.
    if (!m_firstLineChosen)
        if (const int line = firstAnswerLine(file); line > 0) {
            const QSignalBlocker found(dxSpinEdit1);
            dxSpinEdit1->setValue(line);
        }
    // The text ".xls" anywhere in the path selects the workbook reader, so "run.xlsx" goes there
    // as well; other names are read as text.
    return file.contains(QStringLiteral(".xls")) ? ImportExcelReturnFile(file, dxSpinEdit1->value(), test)
                                                 : ImportTextReturnFile(file, dxSpinEdit1->value(), test);
}

// The length comes from the first row of the run, on the assumption that customer numbers are
// equally long. An empty run gives 0, which switches off the filling with zeros in workbookRow.
int TBK_InDiskWizardFrm::customerLength() const {
    return cdsList->isEmpty() ? 0
                              : cdsList->valueAt(0, cdsList->fieldIndex(QStringLiteral("CustID"))).toString().trimmed().size();
}

// Returns the number, counted from 1, of the first line whose customer belongs to the loaded run,
// or 0 when there is none. With two heading lines followed by a known customer the result is 3. It
// shows no messages itself, as the actual reader reports problems with the file.
int TBK_InDiskWizardFrm::firstAnswerLine(const QString& file) const {
    if (m_layout.isEmpty() || !cdsList->isActive())
        return 0;
    // The customers are gathered once in a set so that testing a line does not search the whole
    // run again.
    QSet<QString> run;
    const int custField = cdsList->fieldIndex(QStringLiteral("CustID"));
    for (int r = 0; r < cdsList->recordCount(); ++r)
        run.insert(cdsList->valueAt(r, custField).toString().trimmed());
    const int custLength = customerLength();
    const int last = dxSpinEdit1->maximum();
    const QString endFlag = dxEdit1->text().trimmed();
    if (file.contains(QStringLiteral(".xls"))) {
        QMap<int, QMap<int, QString>> cells;
        try {
            cells = bankrun::readWorkbook(file);
        } catch (const std::exception&) {
            return 0; // the reader tells
        }
        for (int r = 1; r <= last; ++r) {
            const QString first = cells.value(r).value(1).trimmed();
            // Meeting the end mark before a known customer means there is no answer to find. An
            // empty mark is ignored, since it would match the first row with an empty cell.
            if (first == endFlag && !endFlag.isEmpty())
                return 0;
            const auto v = workbookRow(cells.value(r), m_layout, custLength);
            if (v && run.contains(v->customer.trimmed()))
                return r;
        }
        return 0;
    }
    QList<QByteArray> lines;
    if (!readLines(file, lines))
        return 0;
    for (int i = 0; i < qMin(int(lines.size()), last); ++i) {
        // Blank lines are passed over but still counted, so the result remains the line's position
        // in the file.
        if (lines[i].trimmed().isEmpty())
            continue;
        if (endOfData(lines[i], m_layout, endFlag))
            return 0;
        // Heading lines often do not fit the layout; such a line is skipped here, while the import
        // reports the same error.
        try {
            if (run.contains(bank::ParseReturnLine(lines[i], m_layout, custLength, i + 1).customer.trimmed()))
                return i + 1;
        } catch (const bank::BankFileError&) {
            // a heading the layout cannot read
        }
    }
    return 0;
}

// One line read: its memo lines, then stored with `answers` (import) or
// compared (test, no answers).
void TBK_InDiskWizardFrm::storeLine(const bank::ReturnValues& v, Pages* answers) {
    for (int k = 0; k < 7; ++k) {
        const QString value = keyValue(v, k);
        int width = 0;
        for (const bank::LayoutRow& l : m_layout)
            if (l.colDesc == QString::fromUtf8(kKeyNames[k][0]))
                width = l.colLength;
        // A column appears in the memo if the layout gives it a width or if a value was read;
        // columns the layout does not use and that are empty are left out. The number shown is the
        // layout's width, not the length of the value.
        if (width > 0 || !value.isEmpty())
            Memo1->appendPlainText(QString::fromUtf8(kKeyNames[k][1]) + QStringLiteral(":[") + value +
                                   QStringLiteral("] 字符串长度:") + QString::number(width));
    }
    const CommonVar& vars = m_dm.vars();
    if (answers) {
        // The status, amount and description sent on are those DecideReturnStatus derives from
        // both amounts and the code. The amount in the file is therefore input to that decision,
        // and s.actual is what gets stored.
        const bank::ReturnStatus s = bank::DecideReturnStatus(v.due, v.actual, v.code, m_codes);
        // The call is queued with its own failure text, which names the customer. The readers must
        // call send at the end, or queued answers would be left behind.
        answers->add({{TMainDM::pageCall(QStringLiteral("BK_ImportFiles"),
                                         {vars.CurCompCode, v.customer, dxDateEdit1->date().toString(Qt::ISODate),
                                          bank(), s.actual.toString(2), dxDateEdit2->date().toString(Qt::ISODate),
                                          v.code, s.desc, vars.CurUserCode, QString(s.status)})},
                      QString(), QStringLiteral("导入银行返回数据失败:用户编号:[%1]").arg(v.customer.trimmed())});
        return;
    }
    const int custField = cdsList->fieldIndex(QStringLiteral("CustID"));
    const int dueField = cdsList->fieldIndex(QStringLiteral("SumTotail"));
    const int accField = cdsList->fieldIndex(QStringLiteral("Accounts"));
    int found = -1;
    // The file's number only has to be the beginning of the run's number, and the first match
    // wins: "00123" finds "0012345678". An empty number is excluded because every text begins with
    // an empty one.
    for (int r = 0; r < cdsList->recordCount() && found < 0; ++r)
        if (!v.customer.isEmpty() && cdsList->valueAt(r, custField).toString().trimmed().startsWith(v.customer))
            found = r;
    if (found < 0) {
        // With no match, the row under the cursor is quoted as a sample of what the bank was sent;
        // it need not be the row this line was meant for.
        const int r = qMax(0, cdsList->currentRow());
        Memo1->appendPlainText(QStringLiteral("用户编号:[%1] 或银行帐号:[%2]与出盘时给银行的用户编号:[%3]银行帐号:[%4]不符")
                                   .arg(v.customer, v.account, cdsList->valueAt(r, custField).toString().trimmed(),
                                        cdsList->valueAt(r, accField).toString().trimmed()));
        return;
    }
    const Decimal due = TMainDM::toDecimal(cdsList->valueAt(found, dueField));
    if (v.due != due)
        Memo1->appendPlainText(QStringLiteral("应扣金额:[%1] 与出盘时给银行的应扣金额:[%2]不符").arg(v.dueText, due.toString(2)));
    // The test calls a debit successful from equal amounts alone: 50.00 against 50.00 agrees,
    // 50.00 against 0 does not. The answer code is not considered here, whereas the import passes
    // it to DecideReturnStatus.
    Memo1->appendPlainText(QStringLiteral("应扣金额:[%1] 与实扣金额:[%2]%3")
                               .arg(v.dueText, v.actualText,
                                    v.due != v.actual ? QStringLiteral("不符,扣款不成功!") : QStringLiteral("相符,扣款成功!")));
    const QString account = cdsList->valueAt(found, accField).toString().remove(u' ');
    // A layout without an account column leaves the value empty, and then nothing is compared.
    if (!v.account.isEmpty() && v.account.trimmed() != account)
        Memo1->appendPlainText(QStringLiteral("银行帐号:[%1]与出盘时给银行的银行帐号:[%2]不符").arg(v.account, account));
}

// Returns false in every case, so a reader can show its reason and leave in one statement.
bool TBK_InDiskWizardFrm::readerRefuses(const QString& why) {
    ShowHint(m_msg, why);
    return false;
}

// Text is appended, so the results of earlier tests and imports stay above the new ones.
void TBK_InDiskWizardFrm::beginMemo() {
    Memo1->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                           QStringLiteral("开始导入") + cmbBank->currentText() + QStringLiteral("扣款文件!"));
    Memo1->appendPlainText(QStringLiteral("---------------------------------"));
}

// Returns true only if the reader understood every line from firstLine to the end mark or the end
// of the file. The checks of file, layout and first line come before the memo is started, so a
// refusal there leaves neither memo lines nor queued answers.
bool TBK_InDiskWizardFrm::ImportTextReturnFile(const QString& file, int firstLine, bool test) {
    if (!QFileInfo::exists(file))
        return readerRefuses(QStringLiteral("银行返回文件不存在！"));
    setStatus(QStringLiteral("正在检查银行文件的格式......"), 0);
    if (m_layout.isEmpty())
        return readerRefuses(QStringLiteral("银行返回格式未定义,请先定义文件格式！"));
    setStatus(QStringLiteral("正在读取文件..."), 0);
    QList<QByteArray> lines;
    if (!readLines(file, lines))
        return readerRefuses(QStringLiteral("文件读取错误！"));
    if (lines.size() < firstLine)
        return readerRefuses(QStringLiteral("起始行数不能大于文件总行数！"));
    beginMemo();
    const int custLength = customerLength();
    const QString endFlag = dxEdit1->text().trimmed();
    Pages answers(*this, 5211);
    bool whole = true;
    for (int i = firstLine - 1; i < lines.size(); ++i) {
        setStatus(QStringLiteral("正在导入文件：第[%1[行数据,共:[%2]行").arg(i).arg(lines.size()),
                  (i - firstLine + 1) * 100 / qMax(1, lines.size() - firstLine + 1));
        const QByteArray& line = lines[i];
        if (line.trimmed().isEmpty())
            continue; // blank lines carry no answer
        // The end line itself carries no answer, and whatever follows it is not read.
        if (endOfData(line, m_layout, endFlag)) {
            ProgressBar1->setValue(100);
            break;
        }
        try {
            // A line the server refuses (a customer not in the run) is shown
            // by the wrapper and the next line follows; only what the reader
            // could not read leaves the run unsettled.
            storeLine(bank::ParseReturnLine(line, m_layout, custLength, i + 1), test ? nullptr : &answers);
        } catch (const bank::BankFileError& e) {
            Memo1->appendPlainText(e.text());
            ShowHintError(m_msg, e.text());
            // Reading goes on after a bad line, so one pass reports the others too. The flag
            // reaches m_refused through the return value, and the settlement stays blocked
            // although the good answers are stored.
            whole = false;
        }
    }
    // Sends what is still queued, also after bad lines; in a test nothing was queued.
    answers.send();
    return whole;
}

bool TBK_InDiskWizardFrm::ImportExcelReturnFile(const QString& file, int firstLine, bool test) {
    if (!QFileInfo::exists(file))
        return readerRefuses(QStringLiteral("银行返回文件不存在！"));
    QMap<int, QMap<int, QString>> cells;
    try {
        cells = bankrun::readWorkbook(file);
    } catch (const std::exception&) {
        ShowPlain(m_msg, QStringLiteral("不能正确操作Excel文件。可能是该文件已被其他程序打开, 或系统错误。"));
        return false;
    }
    if (m_layout.isEmpty())
        return readerRefuses(QStringLiteral("银行返回格式未定义,请先定义文件格式！"));
    const QString endFlag = dxEdit1->text().trimmed();
    int last = 0;
    // The data ends at the first empty cell in column 1 or at a cell equal to the end mark. With
    // rows 1 to 5 filled and row 6 empty, last is 5 and later rows are ignored. Rows the workbook
    // does not have read as empty, so the loop ends.
    for (int r = 1;; ++r) {
        const QString first = cells.value(r).value(1).trimmed();
        if (first.isEmpty() || first == endFlag)
            break;
        last = r;
    }
    // This also catches a workbook without data, since last is then 0 and the first line is at
    // least 1.
    if (last < firstLine)
        return readerRefuses(QStringLiteral("起始行数不能大于文件总行数！"));
    beginMemo();
    const int custLength = customerLength();
    Pages answers(*this, 5211);
    for (int r = firstLine; r <= last; ++r) {
        setStatus(QStringLiteral("正在导入文件：第%1行数据...").arg(r), (r - firstLine + 1) * 100 / (last - firstLine + 1));
        const auto v = workbookRow(cells.value(r), m_layout, custLength);
        if (!v) {
            // Unlike the text reader, this one stops at the first row it cannot read. The answers
            // before it are sent, the rows after it are not read, and the false result blocks the
            // settlement.
            answers.send(); // the rows read before it are stored
            return readerRefuses(QStringLiteral("导入文件失败!"));
        }
        storeLine(*v, test ? nullptr : &answers);
    }
    answers.send();
    return true;
}

// The five entries match the columns of tblStats: imported, succeeded, failed, not imported,
// total. The first two add up the amount taken, the other three the amount due. Rows with 50 due
// and taken, 30 due and failed, and 20 due and unanswered give the counts 2, 1, 1, 1, 3 and the
// sums 50, 50, 30, 20, 100.
QList<TBK_InDiskWizardFrm::Stat> TBK_InDiskWizardFrm::statistics() const {
    QList<Stat> s(5);
    const int st = cdsList->fieldIndex(QStringLiteral("Succeed"));
    const int paid = cdsList->fieldIndex(QStringLiteral("PaiedTotail"));
    const int due = cdsList->fieldIndex(QStringLiteral("SumTotail"));
    for (int r = 0; r < cdsList->recordCount(); ++r) {
        const QString status = cdsList->valueAt(r, st).toString().trimmed();
        const Decimal p = TMainDM::toDecimal(cdsList->valueAt(r, paid));
        const Decimal d = TMainDM::toDecimal(cdsList->valueAt(r, due));
        if (status != QStringLiteral("0")) {
            s[0].count++;
            s[0].sum += p;
        }
        if (status == QStringLiteral("1")) {
            s[1].count++;
            s[1].sum += p;
        } else if (status == QStringLiteral("2")) {
            s[2].count++;
            s[2].sum += d;
        } else {
            s[3].count++;
            s[3].sum += d;
        }
        s[4].count++;
        s[4].sum += d;
    }
    return s;
}

void TBK_InDiskWizardFrm::fillStatistics() {
    const QList<Stat> s = statistics();
    for (int c = 0; c < 5; ++c) {
        // setItem deletes the item it replaces, so the table can be filled again without clearing
        // it.
        tblStats->setItem(0, c, new QTableWidgetItem(QString::number(s[c].count)));
        tblStats->setItem(1, c, new QTableWidgetItem(s[c].sum.toString(2)));
    }
}

// Sends one settlement call per holder in the list, after refusing an incomplete import and asking
// about rows without an answer. The later path depends on chkMakeBills: either the bill page opens
// or the button turns into the closing one.
void TBK_InDiskWizardFrm::SettleReturnRows() {
    if (m_refused) {
        ShowHintError(m_msg, QStringLiteral("银行返回文件没有完整读入,本次不能销帐,请检查文件后重新导入!"));
        return;
    }
    // The figures are counted afresh from cdsList, so the question names the rows about to be sent
    // even if the table shows older numbers.
    const QList<Stat> s = statistics();
    if (chkFailUnimported->isChecked() && s[3].count > 0 &&
        m_msg.ask(kHintCaption(),
                  QStringLiteral("还有%1笔未导入记录(应扣金额合计%2),确认要作失败处理并解锁吗？").arg(s[3].count).arg(s[3].sum.toString(2)),
                  MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    {
        Busy busy(*this);
        const int count = cdsList->recordCount();
        auto field = [&](const char* f) { return cdsList->fieldIndex(QString::fromLatin1(f)); };
        const int recNo = field("RecNo"), cust = field("CustID"), paid = field("PaiedTotail"), status = field("Succeed"),
                  code = field("BankFlag"), desc = field("BankDesc");
        // Each holder settled with its posting in a page's transaction; a
        // holder the server refuses is rolled back alone and logged.
        Pages pages(*this, 5211);
        for (int r = 0; r < count; ++r) {
            setStatus(QStringLiteral("正在处理银行代扣记录：第%1行/共%2行数据...").arg(r + 1).arg(count),
                      (r + 1) * 100 / count);
            const qint64 holder = cdsList->valueAt(r, recNo).toLongLong();
            // Amount, status, code and description come from the reloaded list, so the holder is
            // settled with what the server stored. The two boxes go along as 1 or 0 in each call.
            pages.add({{TMainDM::pageCall(QStringLiteral("BK_RemitDATA"),
                                          {holder, dxDateEdit2->date().toString(Qt::ISODate), m_dm.vars().CurUserCode,
                                           QVariant::fromValue(TMainDM::toDecimal(cdsList->valueAt(r, paid))),
                                           cdsList->valueAt(r, status).toString(), cdsList->valueAt(r, code).toString(),
                                           cdsList->valueAt(r, desc).toString(), chkFailUnimported->isChecked() ? 1 : 0,
                                           chkMakeBills->isChecked() ? 1 : 0})},
                       QString(),
                       QStringLiteral("银行代扣销帐失败:代扣记录:[%1],用户编号:[%2]")
                           .arg(holder)
                           .arg(cdsList->valueAt(r, cust).toString().trimmed())});
        }
        pages.send();
    }
    // The list is loaded again so that it shows the result, including holders the server refused.
    queryList();
    if (chkMakeBills->isChecked()) {
        // A number box is open for input only if bill management as a whole and its own kind are
        // both switched on; with TM_InvMng off, these three are closed. The VAT box is not changed
        // here.
        const bool invMng = bankrun::sysParamOn(m_dm, "TM_InvMng");
        edtWR->setEnabled(invMng && bankrun::sysParamOn(m_dm, "TM_InvWR"));
        edtPR->setEnabled(invMng && bankrun::sysParamOn(m_dm, "TM_InvPR"));
        edtWS->setEnabled(invMng && bankrun::sysParamOn(m_dm, "TM_InvWS"));
        ShowInvoiceNumbers();
        showPage(4);
    } else {
        actNextStep->setText(QStringLiteral("完成"));
    }
}

void TBK_InDiskWizardFrm::ShowInvoiceNumbers() {
    const CommonVar& v = m_dm.vars();
    // Filling the boxes from the shared variables must not trigger handlers meant for the
    // operator's input; the blockers end with the method.
    const QSignalBlocker b1(edtWR), b2(edtPR), b3(edtWS), b4(edtZZ);
    // If waterShown gives nothing, the water label, number and remainder keep what they showed
    // before.
    if (const auto shown = invno::waterShown(v)) {
        lblWR->setText(shown->label);
        edtWR->setValue(shown->current);
        lblWRLeft->setText(QString::number(shown->left));
    }
    edtPR->setValue(v.PRInvCurr);
    lblPRLeft->setText(QString::number(v.PRInvLeft));
    edtWS->setValue(v.WSInvCurr);
    lblWSLeft->setText(QString::number(v.WSInvLeft));
    edtZZ->setValue(v.ZZInvCurr);
    lblZZLeft->setText(QString::number(v.ZZInvLeft));
}

// Checks the typed numbers against the bill blocks and takes them over; with TM_InvMng off it
// accepts them unchecked and changes nothing. A false result means a message was shown, and the
// box keeps the refused number for correction.
bool TBK_InDiskWizardFrm::CheckCurrentInvoiceNo() {
    CommonVar& v = m_dm.vars();
    if (!bankrun::sysParamOn(m_dm, "TM_InvMng"))
        return true;
    // In the order water, VAT, administrative, public utility; a box that
    // passes keeps its number even when a later one fails.
    invno::Typed water;
    water.water = edtWR->value();
    water.printWater = true;
    if (const QString refused = invno::setInvNo(v, water); !refused.isEmpty()) {
        ShowHint(m_msg, refused);
        return false;
    }
    const int zz = edtZZ->value();
    // The limits are tested only for a changed number, so an unused block whose stored number lies
    // outside them does not block the other kinds.
    if (zz != v.ZZInvCurr) {
        if (zz > v.ZZInvEnd) {
            ShowHint(m_msg, QStringLiteral("当前增值税号码不正确,请输入有效的号码!"));
            return false;
        }
        if (zz < v.ZZInvBegin) {
            ShowHint(m_msg, QStringLiteral("当前增值税号码不正确,请输入起止号码中间的号码!"));
            return false;
        }
    }
    v.ZZInvCurr = zz;
    // The current number is itself still free, hence the one added: with the block ending at 200
    // and the current number 150, 51 are left.
    v.ZZInvLeft = v.ZZInvEnd - zz + 1;
    invno::Typed others;
    others.administrative = edtPR->value();
    others.publicUtility = edtWS->value();
    others.printAdministrative = others.printPublicUtility = true;
    if (const QString refused = invno::setInvNo(v, others); !refused.isEmpty()) {
        ShowHint(m_msg, refused);
        return false;
    }
    // Saved only after all kinds have passed; after an earlier refusal, numbers already accepted
    // stand in the shared variables but are not written to the settings here.
    AppSettings(v).SaveInvNoSet();
    ShowInvoiceNumbers();
    return true;
}

// Replaces the run in cdsList with the result of BK_SuccedPrintQuery, and makeBills then works
// through those rows. If the query fails or finds nothing, the button is left alone and the step
// can be tried again.
void TBK_InDiskWizardFrm::MakeRunBills() {
    const QString day = dxDateEdit1->date().toString(Qt::ISODate);
    if (!openList(QStringLiteral("BK_SuccedPrintQuery"),
                  {m_dm.vars().CurCompCode, day, day, bank(), RzRadioGroup1->itemIndex(), QString(), QString()}))
        return;
    if (cdsList->isEmpty()) {
        ShowHint(m_msg, QStringLiteral("未找到银行代扣成功的数据，请检查!"));
        return;
    }
    {
        Busy busy(*this);
        makeBills();
    }
    actNextStep->setText(QStringLiteral("完成"));
}

void TBK_InDiskWizardFrm::makeBills() {
    const int wCount = bankrun::sysParamInt(m_dm, "TM_WCount");
    const int pCount = bankrun::sysParamInt(m_dm, "TM_PCount");
    const int count = cdsList->recordCount();
    for (int r = 0; r < count; ++r) {
        // With 10 bills and 5 seconds set, it waits before the rows with index 10, 20 and so on,
        // not before the first. Rows without a charge number count as well, because the test comes
        // before they are skipped.
        if (r > 0 && r % spnEvery->value() == 0 && spnPause->value() > 0)
            QThread::sleep(static_cast<unsigned long>(spnPause->value()));
        setStatus(QStringLiteral("正在生成票据信息：第%1行数据...").arg(r + 1), (r + 1) * 100 / count);
        const QString charge = cdsList->valueAt(r, cdsList->fieldIndex(QStringLiteral("ChargeID"))).toString().trimmed();
        const QString name = cdsList->valueAt(r, cdsList->fieldIndex(QStringLiteral("AccName"))).toString().trimmed();
        const bool vat = TMainDM::toBool(cdsList->valueAt(r, cdsList->fieldIndex(QStringLiteral("IsVAT"))));
        // Bills are made from a charge, so a row without one is passed over.
        if (charge.isEmpty())
            continue;
        // The kinds are independent and go to SetInvDatas as 0, 4 and 5. The water bill uses
        // TM_WCount and the row's VAT mark; the other two share TM_PCount and are passed false for
        // it.
        if (chkWater->isChecked()) {
            lblStatus->setText(QStringLiteral(" 正在生成:[%1]的水费发票 ！").arg(name));
            m_dm.SetInvDatas(charge, wCount, 0, false, vat);
        }
        if (chkAdmin->isChecked()) {
            lblStatus->setText(QStringLiteral(" 正在生成:[%1]的行政事业性票据！").arg(name));
            m_dm.SetInvDatas(charge, pCount, 4, false, false);
        }
        if (chkPublic->isChecked()) {
            lblStatus->setText(QStringLiteral(" 正在生成:[%1]的公用事业性票据！").arg(name));
            m_dm.SetInvDatas(charge, pCount, 5, false, false);
        }
        // Printing comes last so that the bills ticked for this charge have been requested before
        // PrintBills is called for it.
        if (chkPrintNow->isChecked())
            PrintBills(m_dm, charge);
    }
}

void TBK_InDiskWizardFrm::actSimulateExecute() {
    // Marks the run's unsettled rows as debited in full: a test facility under
    // its own right, asked for, logged by the server, settled rows skipped.
    if (!CheckPower(m_dm, 5211001) || cdsList->isEmpty())
        return;
    if (m_msg.ask(kHintCaption(), QStringLiteral("模拟测试将把本次代扣未销帐的记录全部标记为扣款成功,确认吗？"),
                  MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    showPage(2);
    const int recNo = cdsList->fieldIndex(QStringLiteral("RecNo"));
    // The record numbers are copied first, so the calls below depend neither on the dataset nor on
    // its cursor.
    QList<qint64> rows;
    for (int r = 0; r < cdsList->recordCount(); ++r)
        rows << cdsList->valueAt(r, recNo).toLongLong();
    // The first call that fails ends the loop; rows already marked stay marked, and the reload
    // below shows how far it got.
    for (qint64 r : rows)
        if (!shown([&] { m_dm.connection().callProcedure(QStringLiteral("BK_SimulateReturn"), {r}); }))
            break;
    queryList();
}

} // namespace aq
