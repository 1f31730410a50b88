/*
 * Drives a four-page wizard that makes a reader's reading rows for a period on the server and
 * sends them to a handheld device. next0 makes the rows for the ticked books and, when
 * FullDownload is set, goes on to fetch them into m_tasks; otherwise the window ends on page 0.
 * next1 settles file names and device settings, next2 writes m_tasks to a .dbf file, and next3
 * queues the transfers that sendNext and transferDone work through. The flags m_running, m_inLoop,
 * m_finished and m_sent carry the stage of the work between button clicks, since the loop lets
 * events in and the link reports back by signal.
 */
#include "MainFrm/reading/RE_DwonDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace aq {

namespace {

// Decodes the narrow literals as UTF-8, so the Chinese captions depend on the compiler keeping
// them as UTF-8 bytes.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The download's function code: the code its log entries are written under.
constexpr int kDownloadCode = 3011001;

// The failure text for the task file; a failed program file gets its own text in transferDone.
const char* const kLinkFailed = "传输抄表数据失败!请检查抄表机设置是否正确!";

// Gives a folder one form, so that a file name can simply be appended: "D:\tasks" becomes
// "D:/tasks/". An empty folder stays empty, because a lone slash would turn "no folder" into the
// root.
QString withSlash(QString folder) {
    folder.replace(u'\\', u'/');
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// Rounds to the nearest whole percent: 2 of 3 gives 67. A count of zero or less gives 0 instead of
// a division by zero.
int percentOf(int n, int count) {
    return count <= 0 ? 0 : int(std::lround(double(n) * 100.0 / double(count)));
}

} // namespace

// The order of the entries is part of the saved settings: next2 stores the chosen indexes as
// HTType, HTPort and HTBaud, and next3 casts the maker's index to handheld::Maker. Inserting or
// reordering an entry changes what stored settings mean, and the limits of 0 to 4 in next1 must
// follow the length of the port and rate lists.
void fillHandheldBoxes(QComboBox* maker, QComboBox* port, QComboBox* rate) {
    maker->addItems({u8("Beltmoor"), u8("Norvale")});
    port->addItems({u8("USB"), u8("COM1"), u8("COM2"), u8("COM3"), u8("COM4")});
    rate->addItems({u8("9600"), u8("19200"), u8("38400"), u8("57600 "), u8("115200")});
}

// Builds the four pages and wires the signals. No data is loaded here; FormShow fills the periods,
// readers and books.
TRe_DwonDlgFrm::TRe_DwonDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TWizardFrm(dm, messages, parent) {
    setObjectName(u8("Re_DwonDlgFrm"));
    setWindowTitle(u8("初始化抄表任务"));
    setProperty("Tag", 3011001);

    // Page 0: reader, date, period and the reader's books.
    auto* p0 = new QVBoxLayout(Step0);
    auto* form = new QFormLayout;
    cbRecorder = new QComboBox(Step0);
    cbRecorder->setObjectName(u8("cbRecorder"));
    deReadDate = new QDateEdit(Step0);
    deReadDate->setObjectName(u8("deReadDate"));
    deReadDate->setCalendarPopup(true);
    deReadDate->setDisplayFormat(u8("yyyy-MM-dd"));
    cbPeriod = new QComboBox(Step0);
    cbPeriod->setObjectName(u8("cbPeriod"));
    form->addRow(u8("抄表员"), cbRecorder);
    form->addRow(u8("抄表日期"), deReadDate);
    form->addRow(u8("所属年月"), cbPeriod);
    p0->addLayout(form);
    tbBooks = new QTableWidget(0, 3, Step0);
    tbBooks->setObjectName(u8("tbBooks"));
    tbBooks->setHorizontalHeaderLabels({u8("选择"), u8("区册"), u8("区册名称")});
    tbBooks->horizontalHeader()->setStretchLastSection(true);
    tbBooks->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbBooks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this policy Qt builds the table's context menu from the actions added to the table, so
    // no menu object is needed.
    tbBooks->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* all = new QAction(u8("全选"), tbBooks);
    auto* invert = new QAction(u8("反选"), tbBooks);
    tbBooks->addActions({all, invert});
    connect(all, &QAction::triggered, this, [this] { tickAll(true); });
    // The false argument means "invert", not "untick all"; see tickAll.
    connect(invert, &QAction::triggered, this, [this] { tickAll(false); });
    p0->addWidget(tbBooks, 1);
    auto* ticks = new QHBoxLayout;
    cbAll = new QCheckBox(u8("全选"), Step0);
    cbAll->setObjectName(u8("cbAll"));
    CheckBox1 = new QCheckBox(u8("直接跳到下一步"), Step0);
    CheckBox1->setObjectName(u8("CheckBox1"));
    // Hidden here. Even when ticked it counts only together with FullDownload, where next0 then
    // skips the period checks and the making of rows.
    CheckBox1->setVisible(false);
    ticks->addWidget(cbAll);
    ticks->addWidget(CheckBox1);
    ticks->addStretch(1);
    p0->addLayout(ticks);
    pbInit = new QProgressBar(Step0);
    pbInit->setObjectName(u8("pbInit"));
    lbInit = new QLabel(u8("准备就绪......"), Step0);
    lbInit->setObjectName(u8("lbInit"));
    p0->addWidget(pbInit);
    p0->addWidget(lbInit);

    // Page 1: the tasks.
    auto* p1 = new QVBoxLayout(Step1);
    cdsDetail = new ClientDataSet(this);
    cdsDetail->setObjectName(u8("cdsDetail"));
    dsDetail = cdsDetail;
    gdDetail = new DBGrid(Step1);
    gdDetail->setObjectName(u8("gdDetail"));
    gdDetail->setDataSet(cdsDetail);
    p1->addWidget(gdDetail);

    // Page 2: the task file.
    auto* p2 = new QFormLayout(Step2);
    edTemplate = new QLineEdit(Step2);
    edProgram = new QLineEdit(Step2);
    edSavePath = new QLineEdit(Step2);
    edFileName = new QLineEdit(Step2);
    // Must stay in the same order as names below, because k walks that array in step with this
    // one.
    const std::pair<QLineEdit*, const char*> boxes[] = {{edTemplate, "结构数据文件"},
                                                        {edProgram, "抄表程序文件"},
                                                        {edSavePath, "数据保存路径"},
                                                        {edFileName, "数据文件名称"}};
    const char* names[] = {"edTemplate", "edProgram", "edSavePath", "edFileName"};
    int k = 0;
    for (auto [box, label] : boxes) {
        box->setObjectName(u8(names[k++]));
        // The operator sees these boxes but cannot type in them; next1 fills them, and next2 reads
        // the save path back from edSavePath.
        box->setEnabled(false);
        p2->addRow(u8(label), box);
    }
    pbFile = new QProgressBar(Step2);
    lbFile = new QLabel(Step2);
    lbFile->setObjectName(u8("lbFile"));
    p2->addRow(pbFile);
    p2->addRow(lbFile);

    // Page 3: the link.
    auto* p3 = new QFormLayout(Step3);
    cbMaker = new QComboBox(Step3);
    cbMaker->setObjectName(u8("cbMaker"));
    cbPort = new QComboBox(Step3);
    cbPort->setObjectName(u8("cbPort"));
    cbRate = new QComboBox(Step3);
    cbRate->setObjectName(u8("cbRate"));
    fillHandheldBoxes(cbMaker, cbPort, cbRate);
    ckProgram = new QCheckBox(u8("初始化抄表程序"), Step3);
    ckProgram->setObjectName(u8("ckProgram"));
    p3->addRow(u8("抄表机类型"), cbMaker);
    p3->addRow(u8("端口"), cbPort);
    p3->addRow(u8("波特率"), cbRate);
    p3->addRow(ckProgram);
    pbSend = new QProgressBar(Step3);
    pbSend->setObjectName(u8("pbSend"));
    lbSend = new QLabel(u8("准备传输抄表数据......"), Step3);
    lbSend->setObjectName(u8("lbSend"));
    p3->addRow(pbSend);
    p3->addRow(lbSend);

    // Local copies of the cached reader list and of the reader-to-book ranges. loadBooks filters
    // m_range in memory, so changing the reader needs no server call.
    m_readers = new ClientDataSet(this);
    m_range = new ClientDataSet(this);

    // activated fires for the operator's choice only, not when code sets the index, which is why
    // FormShow calls loadBooks itself.
    connect(cbRecorder, &QComboBox::activated, this, [this] { readerChanged(); });
    // clicked, unlike toggled, stays silent when code calls setChecked. So clearing the box in
    // readerChanged, or in the refusal below, does not start this handler again.
    connect(cbAll, &QCheckBox::clicked, this, [this](bool on) {
        if (readerCode().isEmpty()) {
            cbAll->setChecked(false);
            ShowHint(m_msg, u8("请选择抄表员!"));
            return;
        }
        for (int r = 0; r < tbBooks->rowCount(); ++r)
            tbBooks->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    // Refuses a tick while no reader is chosen. Column 0 alone holds check boxes, so changes in
    // the other columns pass.
    connect(tbBooks, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 0 && readerCode().isEmpty() && item->checkState() == Qt::Checked) {
            // Without the blocker, taking the tick back would emit itemChanged again from inside
            // its own handler.
            QSignalBlocker block(tbBooks);
            item->setCheckState(Qt::Unchecked);
            ShowHint(m_msg, u8("请选择抄表员!"));
        }
    });
    connect(&m_link, &handheld::HandheldLink::progress, pbSend, &QProgressBar::setValue);
    // The link's end drives the queue: transferDone either starts the next transfer or closes the
    // sequence.
    connect(&m_link, &handheld::HandheldLink::finished, this,
            [this](bool ok, const QString& text) { transferDone(ok, text); });

    bindAction(actNextStep, [this] { next(); });
    bindAction(actPriorStep, [this] { prior(); });
    bindAction(actQuery, [this] { query(); });
    // Page 0 has no page before it; collectTasks shows the button on reaching page 1 and prior
    // hides it again on the way back.
    actPriorStep->setVisible(false);
    actCancel->setVisible(true);
    setTexts("初始化抄表数据", "欢迎使用本向导...",
             "初始化抄表数据,请选择抄表员和抄表日期后,点击\"下一步\"按钮.");
}

TRe_DwonDlgFrm::~TRe_DwonDlgFrm() {
    // The link's destructor waits for a transfer's library call to end.
    cdsDetail->close();
}

// Fills the periods, the readers and the books, in that order. loadBooks comes last because it
// needs both the reader box and m_range.
void TRe_DwonDlgFrm::FormShow() {
    TWizardFrm::FormShow();
    setWindowTitle(u8("初始化抄表任务"));
    const CommonVar& v = m_dm.vars();
    deReadDate->setDate(v.LoginDate.isValid() ? v.LoginDate : QDate::currentDate());
    const QString company = v.CurCompCode.trimmed();
    // The current period, and every other period of the company that is
    // started and not closed, newest first.
    cbPeriod->clear();
    cbPeriod->addItem(QString::number(v.CurrPeriod), v.CurrPeriod);
    ClientDataSet periods;
    periods.setConnection(&m_dm.connection());
    periods.setStatement(u8("SY_MonthCheck.open"));
    periods.setParams({{u8("company"), company}});
    periods.open();
    periods.fetchAll();
    const int field = periods.fieldIndex(u8("YearMonth"));
    for (int r = 0; r < periods.recordCount(); ++r) {
        const int ym = periods.valueAt(r, field).toInt();
        // The server's list may contain the current period too, which was added first; findData
        // keeps it from appearing twice.
        if (cbPeriod->findData(ym) < 0)
            cbPeriod->addItem(QString::number(ym), ym);
    }
    cbPeriod->setCurrentIndex(0);
    if (custfiles::loadCacheFile(m_dm, *m_readers, custfiles::cacheName("V_Recorder_", company)))
        custfiles::fillCodes(cbRecorder, *m_readers, u8("suUserCode"), u8("suUserName;suUserCode"));
    // The result is not tested here: loadBooks checks whether m_range is active and leaves the
    // table empty if it is not.
    custfiles::loadCacheFile(m_dm, *m_range, custfiles::cacheName("V_RE_Range_", company));
    loadBooks();
}

// Taken from the entry's data as a year and month number such as 202403. With no entry chosen it
// is 0.
int TRe_DwonDlgFrm::period() const {
    return cbPeriod->currentData().toInt();
}

// The code stored behind the entry, not the label shown. It is empty when no reader is chosen, and
// the other methods use that as their test.
QString TRe_DwonDlgFrm::readerCode() const {
    return cbRecorder->currentData().toString().trimmed();
}

// Book codes in table order. loadBooks puts an item in each cell it adds, so item(r, 0) and
// item(r, 1) are not null here.
QStringList TRe_DwonDlgFrm::tickedBooks() const {
    QStringList out;
    for (int r = 0; r < tbBooks->rowCount(); ++r)
        if (tbBooks->item(r, 0)->checkState() == Qt::Checked)
            out << tbBooks->item(r, 1)->text();
    return out;
}

// Worked out anew on each call from HTDownPath and TaskFileName. next1 must therefore have set the
// name, and next2 the folder, before the path is used; next2 writes to this path and next3 sends
// from it.
QString TRe_DwonDlgFrm::taskFilePath() const {
    return withSlash(m_dm.vars().HTDownPath) + TaskFileName;
}

// The books of the chosen reader, none ticked.
void TRe_DwonDlgFrm::loadBooks() {
    // Filling the rows would otherwise emit itemChanged for each cell set.
    QSignalBlocker block(tbBooks);
    tbBooks->setRowCount(0);
    const QString reader = readerCode();
    if (!m_range->isActive() || reader.isEmpty())
        return;
    const int user = m_range->fieldIndex(u8("suUserCode"));
    const int book = m_range->fieldIndex(u8("AreaBook"));
    const int name = m_range->fieldIndex(u8("BookName"));
    for (int r = 0; r < m_range->recordCount(); ++r) {
        if (m_range->valueAt(r, user).toString().trimmed() != reader)
            continue;
        const int row = tbBooks->rowCount();
        tbBooks->insertRow(row);
        auto* tick = new QTableWidgetItem;
        // Replaces the default flags, so the cell can be ticked but neither selected nor edited.
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        tick->setCheckState(Qt::Unchecked);
        tbBooks->setItem(row, 0, tick);
        tbBooks->setItem(row, 1, new QTableWidgetItem(m_range->valueAt(r, book).toString().trimmed()));
        tbBooks->setItem(
            row, 2,
            new QTableWidgetItem(name >= 0 ? m_range->valueAt(r, name).toString().trimmed() : QString()));
    }
    if (tbBooks->rowCount() > 0)
        tbBooks->setCurrentCell(0, 1);
}

// Another reader means other work: clearing m_finished makes the next click in next0 initialise
// again instead of closing the window.
void TRe_DwonDlgFrm::readerChanged() {
    cbAll->setChecked(false);
    loadBooks();
    m_running = false;
    m_finished = false;
}

// With all true each row is ticked; with false each tick is turned round. Of three rows ticked,
// unticked, ticked, a call with false leaves only the second ticked.
void TRe_DwonDlgFrm::tickAll(bool all) {
    if (readerCode().isEmpty()) {
        ShowHint(m_msg, u8("请选择抄表员!"));
        return;
    }
    parts::Hourglass cursor;
    for (int r = 0; r < tbBooks->rowCount(); ++r) {
        QTableWidgetItem* t = tbBooks->item(r, 0);
        t->setCheckState(all || t->checkState() != Qt::Checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TRe_DwonDlgFrm::setTexts(const char* header, const char* title, const char* description) {
    rpHeader->setText(u8(header));
    yuTitle->setText(u8(title));
    Label11->setText(u8(description));
}

// Switches both step buttons together. They are off during long work, so that a click let in by
// event processing cannot start a second step.
void TRe_DwonDlgFrm::setButtons(bool enabled) {
    actNextStep->setEnabled(enabled);
    actPriorStep->setEnabled(enabled);
}

// One button serves the four pages; its caption changes with the stage, but the page number alone
// decides which step runs.
void TRe_DwonDlgFrm::next() {
    switch (step()) {
    case 0:
        next0();
        break;
    case 1:
        next1();
        break;
    case 2:
        next2();
        break;
    case 3:
        next3();
        break;
    }
}

// Goes back one page and restores that page's texts. s is the page being left, so s == 2 sets the
// texts of page 1.
void TRe_DwonDlgFrm::prior() {
    if (busy())
        return;
    const int s = step();
    if (s == 0)
        return;
    setStep(s - 1);
    // Page 3 captions the button as start or finish, so the ordinary caption has to be put back.
    actNextStep->setText(u8("下一步"));
    if (s == 1) {
        actPriorStep->setVisible(false);
        setTexts("初始化抄表数据", "欢迎使用本向导...",
                 "初始化抄表数据,请选择抄表员和抄表日期后,点击\"下一步\"按钮.");
    } else if (s == 2) {
        setTexts("检查抄表数据", "预览应抄数据", "确认此数据无误后,点击\"下一步\"开始保存!");
    } else {
        setTexts("生成抄表任务", "生成抄表机数据",
                 "保存临时文件到本地电脑，请选择保存路径,点击\"下一步\"开始保存!");
    }
}

// The period must be started and open, and the reading date no more than
// two months from it (months counted across year ends). Another period than
// the current one was listed as open; the server checks it again.
bool TRe_DwonDlgFrm::periodChecks() {
    const int period = this->period();
    if (period == m_dm.vars().CurrPeriod) {
        ClientDataSet* month = m_dm.CurrYearMonth;
        // A month dataset that is missing, closed or empty counts as a period not started. The
        // test below relies on this order, since it reads a field only when there is a row.
        const bool hasRow = month && month->isActive() && !month->isEmpty();
        if (!hasRow || !month->fieldByName(u8("IsStart")).value().toBool()) {
            ShowHint(m_msg, u8(" 所属年月没有被启用，请与管理员联系! "));
            return false;
        }
        if (month->fieldByName(u8("IsCheck")).value().toBool()) {
            ShowHint(m_msg, u8(" 所属年月已经月结，不能再初始化抄表数据，请与管理员联系! "));
            return false;
        }
    }
    const QDate d = deReadDate->date();
    // Both sides become a count of months, so year ends do no harm: period 202401 gives 2024*12+1
    // = 24289 and a date in December 2023 gives 24288, a distance of 1. October 2023 gives 24286,
    // a distance of 3, and is refused.
    const int distance = std::abs((period / 100 * 12 + period % 100) - (d.year() * 12 + d.month()));
    if (distance > 2) {
        ShowHint(m_msg, u8(" 抄表日期不能与所属年月相差两个月! "));
        return false;
    }
    // A distance of 1 or 2 months is allowed once the operator confirms it; the same month passes
    // without a question.
    if (distance != 0 && m_msg.ask(kHintCaption(), u8("注意:抄表日期和所属年月不在同一月，是否确认?"),
                                   MsgButtons::OkCancel, MsgIcon::Information) != MsgAnswer::Ok)
        return false;
    return true;
}

// Checks the choices, makes the rows, and with FullDownload goes straight on to collectTasks.
// Without it the first click makes the rows and a second one, now captioned as finish, closes the
// window.
void TRe_DwonDlgFrm::next0() {
    if (m_finished && !FullDownload) {
        accept();
        return;
    }
    if (readerCode().isEmpty()) {
        ShowHint(m_msg, u8("请选择抄表员!"));
        return;
    }
    if (tickedBooks().isEmpty()) {
        ShowHint(m_msg, u8("   请选择抄表范围!  "));
        if (tbBooks->rowCount() > 0)
            tbBooks->setCurrentCell(0, 1);
        return;
    }
    if (!(FullDownload && CheckBox1->isChecked())) {
        if (!periodChecks())
            return;
        initialise();
        if (!FullDownload)
            return;
    }
    collectTasks();
}

// Makes the reading rows for the ticked books, meter by meter, while still handling window events.
// Period, date and reader are read once before the loop, so each row gets the same values whatever
// happens to the controls meanwhile.
void TRe_DwonDlgFrm::initialise() {
    setButtons(false);
    lbInit->setText(u8("正在打开抄表任务列表，请稍候..."));
    m_running = true;
    // Tells LoopEnd whether the loop was left by an exception: the normal path clears it first, so
    // the destructor then does nothing.
    m_inLoop = true;
    tbBooks->setEnabled(false);
    // An error opening a book's meters ends the step (the main program
    // shows it); the wizard must not stay marked busy, or it could never close.
    struct LoopEnd {
        TRe_DwonDlgFrm* w;
        ~LoopEnd() {
            if (w->m_inLoop) {
                w->m_inLoop = false;
                w->m_running = false;
                w->tbBooks->setEnabled(true);
            }
        }
    } loopEnd{this};
    const int period = this->period();
    const QString date = deReadDate->date().toString(Qt::ISODate);
    const QString reader = readerCode();
    // The reading rows go in pages: a meter refused is shown as a single
    // call's refusal is, and the others of the page are made. The pages
    // grow from one meter to the full size, so the first rows are made (and
    // a cancel takes hold) at once, as a meter a call did.
    QList<PageRow> page;
    int pageSize = 1;
    // Sends the gathered rows and doubles the page size up to kPageRows. If that limit allows it,
    // a first book of 10 meters goes as pages of 1, 2 and 4, and the call after the loop sends the
    // last 3.
    auto send = [&] {
        if (!page.isEmpty())
            m_dm.runPage(kDownloadCode, page);
        page.clear();
        pageSize = std::min(pageSize * 2, TMainDM::kPageRows);
    };
    // The list of books is built once, when the loop starts, so later changes to the ticks would
    // not alter it.
    for (const QString& book : tickedBooks()) {
        ClientDataSet meters;
        meters.setConnection(&m_dm.connection());
        meters.setStatement(u8("Handheld.iniMeters"));
        meters.setParams({{u8("readDate"), date}, {u8("book"), book}, {u8("period"), period}});
        meters.open();
        meters.fetchAll();
        const int count = meters.recordCount();
        const int field = meters.fieldIndex(u8("MeterNo"));
        for (int r = 0; r < count; ++r) {
            // Keeps the progress texts moving and lets a click on cancel arrive. actCancelExecute
            // then runs inside this call, and the loop waits until its question is answered.
            QCoreApplication::processEvents();
            if (m_cancelAsked) {
                setButtons(true);
                break;
            }
            const QString meter = meters.valueAt(r, field).toString().trimmed();
            lbInit->setText(u8("正在初始化水表号:[%1];[%2]/[%3]").arg(meter).arg(r + 1).arg(count));
            pbInit->setValue(percentOf(r + 1, count));
            page << PageRow{{TMainDM::IniDatasCall(period, date, meter, reader)}, QString(), QString()};
            if (page.size() >= pageSize)
                send();
        }
        // Sends the book's partly filled page before the next book's meters are opened.
        send();
    }
    m_inLoop = false;
    lbInit->setText(u8("初始化抄表完成。"));
    tbBooks->setEnabled(true);
    m_running = false;
    m_finished = true;
    actNextStep->setEnabled(true);
    // The caption matches next0, where m_finished makes the next click close the window. With
    // FullDownload, collectTasks sets the ordinary caption again.
    actNextStep->setText(u8("完成"));
}

// Fetches the rows of the ticked books into one packet, shows it in the grid and copies it into
// m_tasks, from which next2 writes the file. With no rows at all the wizard stays on page 0.
void TRe_DwonDlgFrm::collectTasks() {
    cdsDetail->close();
    // The step can be run again after going back; without this the tasks of the earlier run would
    // be written a second time.
    m_tasks.clear();
    DataPacket all;
    const int period = this->period();
    for (const QString& book : tickedBooks()) {
        const CallResult r =
            m_dm.connection().callProcedure(u8("RE_DatasDwon"), {period, readerCode(), book});
        // The first book's columns describe the whole packet, so the procedure must return the
        // same columns in the same order for each book.
        if (all.fields.isEmpty())
            all.fields = r.data.fields;
        all.rows += r.data.rows;
    }
    if (all.rows.isEmpty()) {
        ShowHint(m_msg, u8("本月已初始化完毕，或本月不需要抄表!"));
        actNextStep->setText(u8("下一步"));
        setButtons(true);
        return;
    }
    cdsDetail->openFromPacket(all);
    const auto col = [&](const char* name) { return cdsDetail->fieldIndex(u8(name)); };
    // Reads a number through its text; a value that does not parse, such as an empty one, becomes
    // a default Decimal instead of ending the step.
    const auto dec = [&](int row, const char* name) {
        return Decimal::parse(cdsDetail->valueAt(row, col(name)).toString().trimmed()).value_or(Decimal());
    };
    // A column the server did not send gives an empty text, so the task field stays blank.
    const auto txt = [&](int row, const char* name) {
        const int c = col(name);
        return c < 0 ? QString() : cdsDetail->valueAt(row, c).toString().trimmed();
    };
    for (int r = 0; r < cdsDetail->recordCount(); ++r) {
        handheld::Task t;
        t.recNo = txt(r, "RecNo").toLongLong();
        t.meterNo = txt(r, "MeterNo");
        t.custId = txt(r, "CustID");
        t.fullName = txt(r, "FullName");
        t.address = txt(r, "Address");
        t.phone = txt(r, "Phone");
        t.wrName = txt(r, "WRName");
        t.caliberCode = txt(r, "CaliberCode");
        t.avgTon = dec(r, "AvgTon");
        t.lastTon = dec(r, "LastTon");
        t.addTon = dec(r, "AddTon");
        t.wrPrice = dec(r, "WRPrice");
        t.prPrice = dec(r, "PRPrice");
        t.arPrice1 = dec(r, "ARPrice1");
        t.maxTon = dec(r, "MaxTon");
        t.minusLastTon = dec(r, "MinusLastTon");
        t.minusThisTon = dec(r, "MinusThisTon");
        // A null date turns into an invalid QDate in the task.
        t.lastDate = cdsDetail->valueAt(r, col("LastDate")).toDateTime().date();
        t.thisDate = cdsDetail->valueAt(r, col("ThisDate")).toDateTime().date();
        const QVariant big = cdsDetail->valueAt(r, col("IsBig"));
        t.isBig = big.toBool() || big.toString().trimmed() == QLatin1String("1");
        t.productNo = txt(r, "ProductNo");
        t.recordNo = txt(r, "RecordNo");
        m_tasks << t;
    }
    // Columns from an earlier run would otherwise stay and the new ones be added after them.
    gdDetail->clearColumns();
    for (auto [f, c] : {std::pair{"MeterNo", "水表编号"},
                        {"FullName", "用户名称"},
                        {"Address", "地址"},
                        {"Phone", "电话"},
                        {"LastTon", "上期示值"},
                        {"ThisTon", "本期示值"},
                        {"LastDate", "上次抄表日期"},
                        {"AvgTon", "平均水量"},
                        {"WRPrice", "水价"},
                        {"PRPrice", "污水价"}})
        gdDetail->addColumn(u8(f), u8(c),
                            QByteArray(f) == "FullName" || QByteArray(f) == "Address" ? 140 : 90);
    setStep(1);
    actNextStep->setText(u8("下一步"));
    setButtons(true);
    actPriorStep->setVisible(true);
    setTexts("检查抄表数据", "预览应抄数据", "确认此数据无误后,点击\"下一步\"开始保存!");
}

// Names the task file and loads the device settings into the boxes of pages 2 and 3. The name is
// the reader's label plus the minute: a click on 5 March 2024 at 14:07 ends it in
// _202403051407.dbf, and a second click within that minute gives the same name.
void TRe_DwonDlgFrm::next1() {
    TaskFileName = handheld::safeFileName(cbRecorder->currentText().trimmed()) + u'_' +
                   QDateTime::currentDateTime().toString(u8("yyyyMMddHHmm")) + u8(".dbf");
    setStep(2);
    CommonVar& v = m_dm.vars();
    AppSettings(v).LoadHTSet();
    v.HTDBFile = handheld::templatePath(v.AppPath, v.HTType);
    if (v.HTType != 0) {
        v.HTUpExeFile = v.AppPath + u8("Q6/water.mid");
        m_manifest = v.AppPath + u8("Q6/water.mif");
    } else {
        v.HTUpExeFile = AppPaths(v.AppPath).htDir() + u8("WATER.HTP");
        // next3 sends a manifest when this is not empty, so a value from an earlier pass must not
        // remain.
        m_manifest.clear();
    }
    edTemplate->setText(v.HTDBFile);
    edProgram->setText(v.HTUpExeFile);
    edSavePath->setText(v.HTDownPath);
    edFileName->setText(TaskFileName);
    cbMaker->setCurrentIndex(v.HTType == 0 ? 0 : 1);
    // A stored port outside 0 to 4 falls back to index 1, COM1; a stored rate outside that range
    // falls back to index 0, 9600. A port of 7 therefore shows COM1.
    cbPort->setCurrentIndex(v.HTPort >= 0 && v.HTPort <= 4 ? v.HTPort : 1);
    cbRate->setCurrentIndex(v.HTBaud >= 0 && v.HTBaud <= 4 ? v.HTBaud : 0);
    pbFile->setValue(0);
    setTexts("生成抄表任务", "生成抄表机数据",
             "保存临时文件到本地电脑，请选择保存路径,点击\"下一步\"开始保存!");
}

// Stores the settings, then writes m_tasks to the file. The maker, port and rate come from page
// 3's boxes, which next1 has already filled, so they hold valid indexes although that page may not
// have been shown yet.
void TRe_DwonDlgFrm::next2() {
    CommonVar& v = m_dm.vars();
    // Must come before taskFilePath is called, which builds the path from this folder.
    v.HTDownPath = withSlash(edSavePath->text().trimmed());
    v.HTType = cbMaker->currentIndex();
    v.HTPort = cbPort->currentIndex();
    v.HTBaud = cbRate->currentIndex();
    AppSettings(v).SaveHTSet();
    setButtons(false);
    if (m_tasks.isEmpty()) {
        // Not a dead end: say so and let the operator go back.
        ShowHint(m_msg, u8("没有需要下载的抄表任务!"));
        setButtons(true);
        return;
    }
    if (!QFileInfo::exists(v.HTDBFile)) {
        ShowHint(m_msg, u8("数据结构文件：'%1'不存在文件").arg(v.HTDBFile));
        return;
    }
    QDir().mkpath(v.HTDownPath);
    // An empty result means the file was written; otherwise the text is the message to show.
    const QString error =
        handheld::writeTaskFile(v.HTDBFile, taskFilePath(), m_tasks, [this](int n, int count) {
            lbFile->setText(u8("正在生成DBF文件: 第%1个水表/共%2个水表").arg(n).arg(count));
            pbFile->setValue(percentOf(n, count));
        });
    if (!error.isEmpty()) {
        ShowHint(m_msg, error);
        return;
    }
    setButtons(true);
    setStep(3);
    actNextStep->setText(u8("开始"));
    setTexts("下载抄表任务", "抄表机通迅", "设置好抄表机各项参数后，点击\"下一步\"开始下载抄表任务!");
}

// Builds the queue and starts it. Each file is checked before the first transfer starts, so a
// missing task file is noticed before a program is sent to the device.
void TRe_DwonDlgFrm::next3() {
    // After a complete transfer the same button serves as finish.
    if (m_sent) {
        accept();
        return;
    }
    const QString question = u8("注意：请在发送数据前确认抄表机参数是否正确?") + u8("\n\r      ") +
                             u8("请打开抄表机并确认与电脑连接是否正常？") + u8("\n\r      ") +
                             u8("点击\"是\"开始发送数据，点击\"否\"，重新设置抄表机参数！");
    if (m_msg.ask(kHintCaption(), question, MsgButtons::YesNo, MsgIcon::Information) != MsgAnswer::Yes)
        return;
    setButtons(false);
    CommonVar& v = m_dm.vars();
    const auto maker = handheld::Maker(cbMaker->currentIndex());
    // Drops what an earlier attempt may have left, so that no file is sent twice.
    m_queue.clear();
    if (ckProgram->isChecked()) {
        // Order matters: the queue is sent from the front, so a manifest goes before its program,
        // and both go before the task file.
        const QStringList files = maker == handheld::Maker::Norvale && !m_manifest.isEmpty()
                                      ? QStringList{m_manifest, v.HTUpExeFile}
                                      : QStringList{v.HTUpExeFile};
        for (const QString& f : files) {
            if (!QFileInfo::exists(f)) {
                ShowHint(m_msg, u8("抄表机程序:'%1'不存在").arg(f));
                return;
            }
            // The program goes with the port and rate saved on leaving page 2.
            m_queue << Pending{{maker, true, v.HTPort, v.HTBaud, f, QFileInfo(f).fileName()}, true};
        }
    }
    if (!QFileInfo::exists(taskFilePath())) {
        ShowHint(m_msg, u8("数据文件:'%1'不存在").arg(taskFilePath()));
        return;
    }
    // Unlike the program files, the task file uses the port and rate now shown on the page, and it
    // gets the fixed name HTUpMainDbFile on the device instead of its local one.
    m_queue << Pending{
        {maker, true, cbPort->currentIndex(), cbRate->currentIndex(), taskFilePath(), v.HTUpMainDbFile},
        false};
    sendNext();
}

// Starts one transfer and returns; transferDone calls it again while entries remain. With a
// manifest, a program and the task file it runs three times.
void TRe_DwonDlgFrm::sendNext() {
    if (m_queue.isEmpty())
        return;
    const Pending p = m_queue.takeFirst();
    CommonVar& v = m_dm.vars();
    // Kept because the entry has left the queue by the time transferDone must choose its failure
    // text.
    m_sendingProgram = p.program;
    if (p.program) {
        lbSend->setText(u8("正在初始化抄表机程序，请稍候..."));
    } else {
        lbSend->setText(u8("正在传输抄表数据，请稍候..."));
        setTexts("正在下载...", "正在下载...", "在下载过程中，可能需要几分钟时间，");
        // The operator may have changed port or rate on this page since next2 saved them, so they
        // are stored again.
        v.HTPort = cbPort->currentIndex();
        v.HTBaud = cbRate->currentIndex();
        AppSettings(v).SaveHTSet();
    }
    pbSend->setValue(0);
    if (!m_link.start(p.transfer)) {
        ShowHint(m_msg, m_link.error());
        // The link's own message has just been shown; the empty text keeps transferDone from
        // showing it twice.
        transferDone(false, QString());
    }
}

// Decides what follows a transfer: a failure ends the sequence, a success starts the next entry,
// and the last success marks the whole job as sent.
void TRe_DwonDlgFrm::transferDone(bool ok, const QString& libraryText) {
    if (!ok) {
        // Once one file fails, the rest are dropped, so the task file does not follow a program
        // that did not arrive. The next click in next3 builds the queue afresh.
        m_queue.clear();
        if (!libraryText.isEmpty())
            ShowHint(m_msg, libraryText);
        const char* text = m_sendingProgram ? "初始化抄表机程序失败!请检查抄表机设置是否正确!" : kLinkFailed;
        lbSend->setText(u8(text));
        ShowHint(m_msg, u8(text));
        setButtons(true);
        return;
    }
    if (!m_queue.isEmpty()) {
        sendNext();
        return;
    }
    // Set only when the queue is empty, so finishing a program file does not count as finishing
    // the job.
    m_sent = true;
    ShowHint(m_msg, u8("传输抄表数据完成!"));
    setButtons(true);
    actNextStep->setText(u8("完成"));
    lbSend->setText(u8("传输抄表数据完成!"));
    setTexts("下载完成", "下载完成", "下载抄表任务完成，您可以携带抄表机进行抄表工作了.");
}

// Shows the reader's unread rows of the period in the same grid that collectTasks fills. m_tasks
// is left as it is, so this does not change what next2 writes.
void TRe_DwonDlgFrm::query() {
    const QString reader = readerCode();
    if (reader.isEmpty()) {
        ShowHint(m_msg, u8("请选择抄表员!"));
        return;
    }
    // The reader's code, bound: never the text the box shows.
    cdsDetail->close();
    cdsDetail->setConnection(&m_dm.connection());
    cdsDetail->setStatement(u8("Handheld.unread"));
    cdsDetail->setParams({{u8("period"), period()}, {u8("reader"), reader}});
    cdsDetail->open();
    if (cdsDetail->isEmpty())
        ShowHint(m_msg, u8("抄表工作已经完成,或本月未初始化!"));
}

// Cancel depends on the stage: during initialising it raises a flag that the loop tests before
// each meter, during a transfer it asks the link to stop, and otherwise the base class handles it.
// The first two ask for confirmation.
void TRe_DwonDlgFrm::actCancelExecute() {
    if (step() == 0 && m_running && !m_finished) {
        if (m_msg.ask(kHintCaption(), u8("确定要取消本次操作吗?"), MsgButtons::OkCancel) == MsgAnswer::Ok) {
            m_cancelAsked = true;
            m_running = false;
            actNextStep->setEnabled(true);
        }
        return;
    }
    if (m_link.running()) {
        if (m_msg.ask(kHintCaption(), u8("确定要取消本次操作吗?"), MsgButtons::OkCancel) == MsgAnswer::Ok)
            m_link.cancel();
        return;
    }
    TWizardFrm::actCancelExecute();
}

// Covers the ways out that end in reject, such as the Escape key; closeEvent does the same for the
// window's close button.
void TRe_DwonDlgFrm::reject() {
    // Closing under a running loop would free what the loop works on.
    if (busy())
        return;
    TWizardFrm::reject();
}

void TRe_DwonDlgFrm::closeEvent(QCloseEvent* event) {
    if (busy()) {
        // An ignored close event keeps the window open.
        event->ignore();
        return;
    }
    TWizardFrm::closeEvent(event);
}

} // namespace aq
