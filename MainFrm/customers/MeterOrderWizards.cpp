/*
 * Runs wizards that pick reading books, list candidate meters and then make one server call per
 * ticked meter. search() gathers what candidatesOf() returns for the ticked books into cdsDetail,
 * run() hands the ticked meter numbers to runMeter(), and afterRun() and finishStep() settle how
 * the wizard ends; subclasses supply these virtual steps. The tick column Selected is the shared
 * state: a filter on it carries the choice to the next page, and PriorStep() lifts it again. Both
 * walks process events between items, so the cancel action can set m_cancel or m_closeAfterRun
 * while they are under way.
 */
#include "MainFrm/customers/MeterOrderWizards.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_SelectCaliberDlgFrm.h"
#include "MainFrm/customers/CM_SelectStateDlgFrm.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <cmath>
#include <memory>

namespace aq {

namespace {

// For ASCII text such as field and statement names.
QString wizardLatin(const char* s) { return QString::fromLatin1(s); }
// For the Chinese captions, which take several bytes per character in UTF-8 and would come out as
// one wrong character per byte if read as Latin-1.
QString u(const char* s) { return QString::fromUtf8(s); }

// The ticked rows' values of a field, in list order.
QStringList ticked(ClientDataSet& ds, const QString& field) {
    // An inactive set counts as nothing ticked, so a list whose cache did not load leads to the
    // callers' "please choose" messages.
    QStringList out;
    if (!ds.isActive())
        return out;
    // The tick is tested row by row, so the result is the same whether or not filterTicked() is on
    // at the time.
    const int sel = ds.fieldIndex(QStringLiteral("Selected"));
    const int col = ds.fieldIndex(field);
    for (int r = 0; r < ds.recordCount(); ++r)
        if (TMainDM::toBool(ds.valueAt(r, sel)))
            out << ds.valueAt(r, col).toString().trimmed();
    return out;
}

// Narrows the set to its ticked rows, or shows them all again, without changing a tick. Callers
// rely on isEmpty() seeing the filtered view: with the filter on, empty means that nothing is
// ticked.
void filterTicked(ClientDataSet& ds, bool on) {
    ds.setFilter(on ? QStringLiteral("Selected =1") : QString());
    ds.setFiltered(on);
}

} // namespace

// ---------------------------------------------------------------- shared

TFieldWorkWizard::TFieldWorkWizard(TMainDM& dm, MessageSeam& messages, const Texts& texts, QWidget* parent)
    : TWizardFrm(dm, messages, parent), m_texts(texts) {
    // The code becomes part of the cache file names below, so blanks around it have to go first.
    const QString company = dm.vars().CurCompCode.trimmed();
    V_RE_Range = new ClientDataSet(this);
    V_RE_Range->setObjectName(QStringLiteral("V_RE_Range"));
    // The tick is a field added on the client. SelectAll(), Invert(), ticked() and filterTicked()
    // find it by the name Selected, so each list they work on has to carry a field of that name.
    V_RE_Range->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    custfiles::loadCacheFile(dm, *V_RE_Range, QStringLiteral("V_RE_Range_") + company + QStringLiteral(".dat"));
    V_Worker = new ClientDataSet(this);
    custfiles::loadCacheFile(dm, *V_Worker, custfiles::cacheName("V_Worker_", company));
    cdsDetail = new ClientDataSet(this);
    cdsDetail->setObjectName(QStringLiteral("cdsDetail"));
    cdsDetail->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    dsDetail = cdsDetail;

    // Page 0: the books (and the wizard's criteria).
    auto* p0 = new QHBoxLayout(Step0);
    BookGrid = new DBGrid(Step0);
    BookGrid->setObjectName(QStringLiteral("dxDBGrid2"));
    BookGrid->setDataSet(V_RE_Range);
    BookGrid->setKeyField(QStringLiteral("AreaBook"));
    BookGrid->setEditable(true);
    BookGrid->addColumn(QStringLiteral("Selected"), QStringLiteral("选择"), 40);
    BookGrid->addColumn(QStringLiteral("AreaBook"), QStringLiteral("区册"), 80);
    BookGrid->addColumn(QStringLiteral("BookName"), QStringLiteral("册名"), 120);
    BookGrid->addColumn(QStringLiteral("suUserName"), QStringLiteral("抄表员"), 80);
    p0->addWidget(BookGrid, 1);
    CriteriaBox = new QWidget(Step0);
    CriteriaBox->setObjectName(QStringLiteral("CriteriaBox"));
    // Constructing the layout with the widget as parent installs it there. Subclass constructors
    // fetch it through CriteriaBox->layout() and cast it to QVBoxLayout, so its type must not
    // change alone.
    new QVBoxLayout(CriteriaBox);
    p0->addWidget(CriteriaBox);

    // Page 1: the candidates.
    auto* p1 = new QVBoxLayout(Step1);
    dxDBGrid1 = new DBGrid(Step1);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setDataSet(cdsDetail);
    dxDBGrid1->setKeyField(QStringLiteral("MeterNo"));
    dxDBGrid1->setEditable(true);
    p1->addWidget(dxDBGrid1);

    // Page 2: worker and date, and the run's progress.
    auto* p2 = new QVBoxLayout(Step2);
    auto* form = new QFormLayout;
    cbWorker = new QComboBox(Step2);
    cbWorker->setObjectName(QStringLiteral("dxLookupEdit1"));
    // Without a worker list the combo stays empty, workerCode() returns an empty string and run()
    // refuses to start.
    if (V_Worker->isActive())
        custfiles::fillCodes(cbWorker, *V_Worker, QStringLiteral("suUserCode"), QStringLiteral("suUserCode;suUserName"));
    DateEdit1 = new QDateEdit(Step2);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setCalendarPopup(true);
    DateEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    form->addRow(texts.workerLabel, cbWorker);
    form->addRow(texts.dateLabel, DateEdit1);
    p2->addLayout(form);
    lblProgress = new QLabel(Step2);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    ProgressBar1 = new QProgressBar(Step2);
    // The bar counts in percent; run() scales the position in the list to this range whatever the
    // number of meters.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    p2->addWidget(lblProgress);
    p2->addWidget(ProgressBar1);
    p2->addStretch(1);

    // Page 3: the end.
    auto* p3 = new QVBoxLayout(Step3);
    // This wording suits the batch change. The removal wizard replaces it and the dunning wizard
    // hides the label in favour of its notice grid.
    lblDone = new QLabel(QStringLiteral("批量生成换表信息已经全部完成！\n点击“完成”按钮退出！"), Step3);
    lblDone->setObjectName(QStringLiteral("lblDone"));
    p3->addWidget(lblDone);

    for (DBGrid* g : {BookGrid, dxDBGrid1})
        addTickMenu(g, QStringLiteral("反选"));
    actCancel->setVisible(true);
    bindAction(actNextStep, [this] { NextStep(); });
    bindAction(actPriorStep, [this] { PriorStep(); });
    resize(820, 560);
}

void TFieldWorkWizard::addTickMenu(DBGrid* grid, const QString& invertText) {
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* all = new QAction(QStringLiteral("全选"), grid);
    // The handler asks pageList() when it is triggered, not now. The virtual call therefore
    // reaches the subclass's version, although the menu is built while the base constructor runs,
    // and it works on the current page's list rather than on a list tied to this grid.
    connect(all, &QAction::triggered, this, [this] { SelectAll(true); });
    auto* inv = new QAction(invertText, grid);
    connect(inv, &QAction::triggered, this, [this] { Invert(); });
    grid->addActions({all, inv});
}

// Each showing starts again at page 0, with the date set to the login date instead of the
// computer's clock. Ticks and filters left from an earlier showing are not reset here.
void TFieldWorkWizard::FormShow() {
    TWizardFrm::FormShow();
    rpHeader->setText(windowTitle());
    DateEdit1->setDate(m_dm.vars().LoginDate);
    setStep(0);
    setTexts(0);
}

void TFieldWorkWizard::setTexts(int page) {
    yuTitle->setText(m_texts.titles[page]);
    Label11->setText(m_texts.hints[page]);
    BitBtn1->setVisible(page > 0);
    RzPanel2->setVisible(page != 1);
    actNextStep->setText(page == 2 ? QStringLiteral("开始") : page == 3 ? QStringLiteral("完成") : QStringLiteral("下一步"));
}

// Only page 0 works on the books; the later pages share the candidates. An override may return
// nullptr for a page without a list, which SelectAll() and Invert() take as nothing to do.
ClientDataSet* TFieldWorkWizard::pageList() { return step() == 0 ? V_RE_Range : cdsDetail; }

void TFieldWorkWizard::SelectAll(bool on) {
    ClientDataSet* ds = pageList();
    if (!ds || !ds->isActive())
        return;
    const int sel = ds->fieldIndex(QStringLiteral("Selected"));
    // Walks the rows the set currently shows, so rows hidden by a filter keep their tick.
    for (int r = 0; r < ds->recordCount(); ++r)
        ds->setValueAt(r, sel, on);
}

void TFieldWorkWizard::Invert() {
    ClientDataSet* ds = pageList();
    if (!ds || !ds->isActive())
        return;
    const int sel = ds->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < ds->recordCount(); ++r)
        ds->setValueAt(r, sel, !TMainDM::toBool(ds->valueAt(r, sel)));
}

// The item data holds the worker's code, while the visible text also shows the name. With no item
// selected the data is invalid and the result is an empty string.
QString TFieldWorkWizard::workerCode() const { return cbWorker->currentData().toString().trimmed(); }
QString TFieldWorkWizard::dateText() const { return DateEdit1->date().toString(QStringLiteral("yyyy-MM-dd")); }

// Reached during a walk through processEvents(), with search() or run() still on the stack.
// Closing at once would pull the window away beneath them, so a running walk gets only flags to
// act on; when nothing runs, the base class handles the cancel.
void TFieldWorkWizard::actCancelExecute() {
    if (m_running && !m_cancelAsks) {
        // m_cancel stays false here, so the walk goes through its remaining items and the window
        // closes after the last one.
        m_closeAfterRun = true;
        return;
    }
    if (m_running) {
        // The walk stands still until this question is answered, since its loop is waiting in
        // processEvents(). On Ok it stops before the next book or meter; what was already sent to
        // the server stays.
        if (m_msg.ask(kHintCaption(), QStringLiteral("确定要取消本次操作吗?"), MsgButtons::OkCancel) == MsgAnswer::Ok) {
            m_cancel = true;
            m_running = false;
        }
        return;
    }
    TWizardFrm::actCancelExecute();
}

void TFieldWorkWizard::NextStep() {
    switch (step()) {
    case 0:
        search();
        break;
    case 1:
        // The filter goes on before the test, so that isEmpty() speaks of ticked meters only. It
        // stays on for page 2 and is taken off again if the step is refused.
        filterTicked(*cdsDetail, true);
        if (cdsDetail->isEmpty()) {
            ShowHint(m_msg, m_texts.noMeterTicked);
            filterTicked(*cdsDetail, false);
            return;
        }
        setStep(2);
        setTexts(2);
        break;
    case 2:
        run();
        break;
    default:
        finishStep();
        break;
    }
}

// Going back lifts the filter that the step forward had set, so the full list returns with its
// ticks kept. From page 3 nothing is lifted: page 2 still needs the ticked meters, and the run can
// be started again from there.
void TFieldWorkWizard::PriorStep() {
    const int page = step();
    if (page == 0)
        return;
    if (page == 1)
        filterTicked(*V_RE_Range, false);
    if (page == 2)
        filterTicked(*cdsDetail, false);
    setStep(page - 1);
    setTexts(page - 1);
}

// Collects the candidates in a local packet and opens cdsDetail once, after the last book. Each
// refusal lifts the filter on the books again, so that page 0 shows the whole list for another
// try.
void TFieldWorkWizard::search() {
    if (!V_RE_Range->isActive())
        return;
    filterTicked(*V_RE_Range, true);
    if (V_RE_Range->isEmpty()) {
        ShowHint(m_msg, QStringLiteral("   请选择区册范围!  "));
        filterTicked(*V_RE_Range, false);
        return;
    }
    if (!checkCriteria()) {
        filterTicked(*V_RE_Range, false);
        return;
    }
    // The book codes are copied out first, so the loop does not depend on the data set while
    // events are being processed.
    const QStringList books = ticked(*V_RE_Range, QStringLiteral("AreaBook"));
    DataPacket all;
    QSet<QString> meters;
    m_running = true;
    m_cancel = false;
    // Events run inside the loop, and a disabled grid keeps the ticks from being changed
    // meanwhile.
    BookGrid->setEnabled(false);
    try {
        for (const QString& book : books) {
            QCoreApplication::processEvents();
            if (m_cancel)
                break;
            for (const DataPacket& p : candidatesOf(book)) {
                // The first packet with fields sets the columns for the whole list. Rows of later
                // packets are appended by position, so a book's queries must deliver the same
                // columns in the same order.
                if (all.fields.isEmpty())
                    all.fields = p.fields;
                // The position of MeterNo is looked up for each packet, without regard to case.
                int key = -1;
                for (int i = 0; i < p.fields.size(); ++i)
                    if (p.fields[i].name.compare(QLatin1String("MeterNo"), Qt::CaseInsensitive) == 0)
                        key = i;
                for (const Row& r : p.rows) {
                    // The first row of a meter wins. If two packets bring the numbers 100, 101 and
                    // 101, 102, the list gets 100, 101, 102. Rows with a blank number share the
                    // empty key, so just one of them is kept.
                    const QString m = key >= 0 ? r.value(key).toString().trimmed() : QString();
                    if (meters.contains(m))
                        continue;
                    meters.insert(m);
                    all.rows << r;
                }
            }
        }
    } catch (...) {
        // The grid and the flags are restored before the exception goes on; otherwise the books
        // would stay locked and the cancel action would still take the walk for running.
        BookGrid->setEnabled(true);
        m_running = false;
        m_cancel = false;
        throw;
    }
    BookGrid->setEnabled(true);
    m_running = false;
    m_cancel = false;
    // A close requested during the walk is carried out here, once the loop has let go of the
    // window, and before the candidates are opened.
    if (m_closeAfterRun) {
        reject();
        return;
    }
    // The old candidates go first. Their filter may still be on if the wizard was shown again
    // after a run, and it would then hide the new rows that are not ticked.
    cdsDetail->close();
    filterTicked(*cdsDetail, false);
    if (all.rows.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("未找到符合此条件的水表!"));
        filterTicked(*V_RE_Range, false);
        return;
    }
    cdsDetail->openFromPacket(all);
    setStep(1);
    setTexts(1);
}

// Calls runMeter() for each ticked candidate in list order. The worker is checked before anything
// is sent; the ticked meters were already checked in NextStep().
void TFieldWorkWizard::run() {
    if (workerCode().isEmpty()) {
        ShowHint(m_msg, m_texts.noWorker);
        return;
    }
    m_running = true;
    m_cancel = false;
    // A copy taken before the loop: changes to cdsDetail while events are processed do not alter
    // which meters are run.
    const QStringList meters = ticked(*cdsDetail, QStringLiteral("MeterNo"));
    dxDBGrid1->setEnabled(false);
    try {
        for (int n = 0; n < meters.size(); ++n) {
            QCoreApplication::processEvents();
            if (m_cancel)
                break;
            // Each arg() fills the lowest marker left, so the order must be meter, position, total
            // to match %1, %2 and %3 in the text.
            lblProgress->setText(m_texts.progress.arg(meters[n]).arg(n + 1).arg(meters.size()));
            // The bar moves before the call and counts the meter about to run. With three meters
            // it shows 33, 67 and 100. An empty list never enters the loop, so there is no
            // division by zero.
            ProgressBar1->setValue(int(std::lround((n + 1) * 100.0 / meters.size())));
            runMeter(meters[n]); // a refusal was shown; the walk goes on
        }
    } catch (...) {
        ProgressBar1->setValue(0);
        dxDBGrid1->setEnabled(true);
        m_running = false;
        m_cancel = false;
        throw;
    }
    ProgressBar1->setValue(0);
    dxDBGrid1->setEnabled(true);
    m_running = false;
    m_cancel = false;
    if (m_closeAfterRun) {
        reject();
        return;
    }
    afterRun();
}

void TFieldWorkWizard::afterRun() {
    setStep(3);
    setTexts(3);
}

void TFieldWorkWizard::finishStep() { accept(); }

// ---------------------------------------------------------------- batch change

namespace {

// The values follow the member order of Texts: four titles, four hints, then the two warnings, two
// labels and the progress text. They are all strings, so a swapped pair would compile and merely
// show in the wrong place.
TFieldWorkWizard::Texts changeTexts() {
    return {{QStringLiteral("批量换表向导"),
             QStringLiteral("选择要更换的水表"),
             QStringLiteral("选择抄表日期"),
             QStringLiteral("批量换表完成")},
            {QStringLiteral("欢迎使用批量换表向导,请选择换表原因和查询条件,点击\"下一步\"按钮."),
             QStringLiteral("选择要更换的水表，右键全选,点击\"下一步\"按钮!"),
             QStringLiteral("选择抄表日期和换表人，点击\"开始\"按钮开始计算!"),
             QStringLiteral("批量换表完成，点击\"完成\"按钮退出本窗口!")},
            QStringLiteral("   未选择任何总表信息!  "),
            QStringLiteral("   请选择换表员工!  "),
            QStringLiteral("换表人员"),
            QStringLiteral("换表日期"),
            QStringLiteral("正在批量生成表号:[%1]的换表信息.[%2] / [%3]")};
}

} // namespace

TCM_BatChangeDlgFrm::TCM_BatChangeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TFieldWorkWizard(dm, messages, changeTexts(), parent) {
    setObjectName(QStringLiteral("CM_BatChangeDlgFrm"));
    setWindowTitle(QStringLiteral("批量换表"));
    CM_Caliber = new ClientDataSet(this);
    CM_Caliber->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    custfiles::loadCacheFile(dm, *CM_Caliber, QStringLiteral("CM_Caliber.dat"));
    RE_States = new ClientDataSet(this);
    RE_States->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    custfiles::loadCacheFile(dm, *RE_States, QStringLiteral("RE_States.Dat"));

    // The base constructor has already given CriteriaBox this layout.
    auto* box = static_cast<QVBoxLayout*>(CriteriaBox->layout());
    auto* reasonRow = new QFormLayout;
    cbReason = new QComboBox(CriteriaBox);
    cbReason->setObjectName(QStringLiteral("RzRadioGroup1"));
    cbReason->addItems({QStringLiteral("定期校表"), QStringLiteral("扩容换表"), QStringLiteral("故障检修")});
    reasonRow->addRow(QStringLiteral("换表原因："), cbReason);
    box->addLayout(reasonRow);
    ReasonPages = new QStackedWidget(CriteriaBox);
    box->addWidget(ReasonPages);
    box->addStretch(1);

    // Pages are found by position, so they must be added in the order of the reasons in cbReason:
    // age for 0, calibers for 1, states for 2.
    auto* age = new QGroupBox(QStringLiteral("校表周期："));
    auto* ageForm = new QFormLayout(age);
    seMonths = new QSpinBox(age);
    seMonths->setObjectName(QStringLiteral("dxSpinEdit1"));
    seMonths->setRange(0, 72);
    seMonths->setSingleStep(6);
    seMonths->setValue(12);
    seReadQty = new QSpinBox(age);
    seReadQty->setObjectName(QStringLiteral("dxSpinEdit2"));
    seReadQty->setRange(0, 999999999);
    seReadQty->setSingleStep(100);
    cbCaliber = new QComboBox(age);
    cbCaliber->setObjectName(QStringLiteral("dxLookupEdit2"));
    if (CM_Caliber->isActive())
        custfiles::fillCodes(cbCaliber, *CM_Caliber, QStringLiteral("CaliberCode"), QStringLiteral("CaliberName"));
    ageForm->addRow(QStringLiteral("使用超过(月)"), seMonths);
    ageForm->addRow(QStringLiteral("行度>="), seReadQty);
    ageForm->addRow(QStringLiteral("口径"), cbCaliber);
    ReasonPages->addWidget(age);

    // Builds a reason page with a read-only text and a button. The text is for display only;
    // checkCriteria() and candidatesOf() read the ticks in the data set the dialog was given. The
    // edit is passed by reference to a pointer so that the member itself is set, and the button's
    // handler finds it there when clicked.
    auto picker = [this](const QString& title, QLineEdit*& text, std::function<void()> choose) {
        auto* g = new QGroupBox(title);
        auto* row = new QHBoxLayout(g);
        text = new QLineEdit(g);
        text->setReadOnly(true);
        auto* b = new QPushButton(QStringLiteral("选择"), g);
        connect(b, &QPushButton::clicked, this, std::move(choose));
        row->addWidget(text, 1);
        row->addWidget(b);
        ReasonPages->addWidget(g);
    };
    picker(QStringLiteral("旧水表规格："), edCalibers, [this] {
        TCM_SelectCaliberDlgFrm dlg(m_dm, m_msg, CM_Caliber, this);
        if (m_msg.execDialog(dlg) == QDialog::Accepted)
            edCalibers->setText(dlg.SelectedCaliberNames);
    });
    picker(QStringLiteral("水表状态："), edStates, [this] {
        TCM_SelectStateDlgFrm dlg(m_dm, m_msg, RE_States, this);
        if (m_msg.execDialog(dlg) == QDialog::Accepted)
            edStates->setText(ticked(*RE_States, QStringLiteral("StateName")).join(u';'));
    });
    edCalibers->setObjectName(QStringLiteral("edCalibers"));
    edStates->setObjectName(QStringLiteral("edStates"));
    // Connected after the items are in: filling an empty combo selects its first item and emits
    // this signal, and ReasonChange() needs ReasonPages to exist.
    connect(cbReason, &QComboBox::currentIndexChanged, this, [this](int i) { ReasonChange(i); });

    dxDBGrid1->addColumn(QStringLiteral("Selected"), QStringLiteral("选择"), 40);
    // Spelling out the first entry as a tuple fixes the element type, so the entries after it can
    // be plain braces. New columns belong in this list, in display order.
    for (const auto& [field, caption, width] :
         {std::tuple{"MeterNo", "水表编号", 100}, {"FixDate", "安装日期", 90}, {"CustID", "用户编号", 90},
          {"ProductNo", "表身号", 90}, {"CaliberCode", "水表规格", 70}, {"CurrState", "当前状态", 70},
          {"FullName", "名称", 120}, {"Address", "地址", 140}, {"Phone", "电话", 90}})
        dxDBGrid1->addColumn(wizardLatin(field), u(caption), width);
    dxDBGrid1->setColumnFooter(0, SummaryKind::Count);
}

void TCM_BatChangeDlgFrm::FormShow() {
    TFieldWorkWizard::FormShow();
    // The opener sets ReasonIndex between construction and showing; a value outside the range is
    // pulled in, for example 5 to 2.
    cbReason->setCurrentIndex(std::clamp(ReasonIndex, 0, 2));
    // Called directly as well, because the combo emits no signal when the index does not change,
    // as with reason 0 on a first showing. Running it twice does no harm.
    ReasonChange(cbReason->currentIndex());
}

void TCM_BatChangeDlgFrm::ReasonChange(int index) {
    // An index of -1, which a combo reports when nothing is selected, becomes 0, so candidatesOf()
    // and runMeter() see a reason from 0 to 2.
    ReasonIndex = std::clamp(index, 0, 2);
    ReasonPages->setCurrentIndex(ReasonIndex);
    for (int i = 0; i < ReasonPages->count(); ++i)
        ReasonPages->widget(i)->setEnabled(i == ReasonIndex);
}

// Checks only the chosen reason, so gaps on the other pages do not block the step. For reason 0
// the caliber combo may stay blank, while the months must not be 0, a value the spin box does
// allow.
bool TCM_BatChangeDlgFrm::checkCriteria() {
    if (ReasonIndex == 0 && seMonths->value() == 0) {
        ShowHint(m_msg, QStringLiteral("请输入校表周期!"));
        seMonths->setFocus();
        return false;
    }
    if (ReasonIndex == 1 && ticked(*CM_Caliber, QStringLiteral("CaliberCode")).isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择目前水表规格!"));
        edCalibers->setFocus();
        return false;
    }
    if (ReasonIndex == 2 && ticked(*RE_States, QStringLiteral("StateCode")).isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择需要维修的水表状态!"));
        edStates->setFocus();
        return false;
    }
    return true;
}

QList<DataPacket> TCM_BatChangeDlgFrm::candidatesOf(const QString& book) {
    QList<DataPacket> out;
    // Adds the book to the parameters of each statement and appends the result as a packet of its
    // own; search() merges the packets.
    auto query = [&](const char* statement, const QVariantMap& params) {
        QVariantMap all = params;
        all.insert(QStringLiteral("book"), book);
        out << m_dm.connection().open(wizardLatin(statement), all);
    };
    if (ReasonIndex == 0) {
        // Installed at least the months before the business date.
        const QDate cutoff = m_dm.vars().LoginDate.addMonths(-seMonths->value());
        // addMonths() stays within the target month: 2024-08-31 less 6 months gives 2024-02-29.
        // The cutoff is passed as the start of that day. The caliber is bound even when none is
        // chosen, and is then an empty string.
        query("CM.batChange.age", {{QStringLiteral("cutoff"), cutoff.startOfDay()},
                                   {QStringLiteral("qty"), QVariant::fromValue(Decimal(int64_t(seReadQty->value())))},
                                   {QStringLiteral("cal"), cbCaliber->currentData().toString().trimmed()}});
    } else if (ReasonIndex == 1) {
        // One query per ticked caliber, so two calibers and three books make six queries.
        for (const QString& cal : ticked(*CM_Caliber, QStringLiteral("CaliberCode")))
            query("CM.batChange.caliber", {{QStringLiteral("cal"), cal}});
    } else {
        for (const QString& state : ticked(*RE_States, QStringLiteral("StateCode")))
            query("CM.batChange.state", {{QStringLiteral("state"), state}});
    }
    return out;
}

bool TCM_BatChangeDlgFrm::runMeter(const QString& meter) {
    // The reason travels as its index in text form, "0" to "2", so the order of the items in
    // cbReason is part of what the server receives.
    return m_dm.BatChangeMeter(meter, QString::number(ReasonIndex), dateText(), workerCode(), 0);
}

// ---------------------------------------------------------------- arrears

TArrearsWizard::TArrearsWizard(TMainDM& dm, MessageSeam& messages, const Texts& texts, QWidget* parent)
    : TFieldWorkWizard(dm, messages, texts, parent) {
    m_cancelAsks = false;
    // These wizards call the invert "全否".
    for (DBGrid* grid : {BookGrid, dxDBGrid1})
        for (QAction* a : grid->actions())
            if (a->text() == QLatin1String("反选"))
                a->setText(QStringLiteral("全否"));
    auto* g = new QGroupBox(QStringLiteral("欠费期数："), CriteriaBox);
    auto* form = new QFormLayout(g);
    seMonths = new QSpinBox(g);
    seMonths->setObjectName(QStringLiteral("dxSpinEdit1"));
    // The minimum of 1 rules out an empty criterion, so these wizards get by with the base class's
    // checkCriteria(), which accepts anything.
    seMonths->setRange(1, 72);
    seMonths->setValue(2);
    seAmount = new QDoubleSpinBox(g);
    seAmount->setObjectName(QStringLiteral("dxSpinEdit2"));
    seAmount->setDecimals(2);
    seAmount->setRange(0, 99999999);
    seAmount->setValue(50);
    form->addRow(QStringLiteral("欠费超过(期)"), seMonths);
    form->addRow(QStringLiteral("欠费金额超过(元)"), seAmount);
    static_cast<QVBoxLayout*>(CriteriaBox->layout())->addWidget(g);
    static_cast<QVBoxLayout*>(CriteriaBox->layout())->addStretch(1);
    dxDBGrid1->addColumn(QStringLiteral("Selected"), QStringLiteral("选择"), 40);
    for (const auto& [field, caption, width] :
         {std::tuple{"MeterNo", "水表编号", 100}, {"CustID", "用户编号", 90}, {"FullName", "用户名称", 120},
          {"Address", "地址", 140}, {"Phone", "电话", 90}, {"CaliberCode", "口径", 60}, {"iCount", "欠费期数", 70},
          {"DealTotail", "欠费金额", 90}})
        dxDBGrid1->addColumn(wizardLatin(field), u(caption), width);
    dxDBGrid1->setColumnFooter(0, SummaryKind::Count);
    // Column 8 is DealTotail, counting the tick column as 0. A column inserted before it moves
    // this index.
    dxDBGrid1->setColumnFooter(8, SummaryKind::Sum);
}

QList<DataPacket> TArrearsWizard::candidatesOf(const QString& book) {
    // The amount goes as text with two decimals and a point whatever the locale, so 50 is sent as
    // "50.00".
    const QString amount = QString::number(seAmount->value(), 'f', 2);
    // The values are passed by position: book, periods, amount. One call gives one packet for the
    // book.
    return {m_dm.connection().callProcedure(QStringLiteral("CM_GetDealMeters"), {book, seMonths->value(), amount}).data};
}

namespace {

TFieldWorkWizard::Texts removeTexts() {
    return {{QStringLiteral("欠费拆表向导"),
             QStringLiteral("选择要拆的水表"),
             QStringLiteral("正在生成拆表清单"),
             QStringLiteral("生成欠费拆表任务完成")},
            {QStringLiteral("欢迎使用批量拆表向导,请选择欠费期数和区册范围,点击\"下一步\"按钮."),
             QStringLiteral("选择要拆的水表，右键全选,点击\"下一步\"按钮!"),
             QStringLiteral("正在生成拆表清单，点击\"开始\"按钮开始计算!"),
             QStringLiteral("生成欠费拆表任务完成，点击\"完成\"按钮退出本窗口!")},
            QStringLiteral("   未选择要拆的水表  "),
            QStringLiteral("   请选择拆表员工!  "),
            QStringLiteral("拆表人员"),
            QStringLiteral("拆表日期"),
            QStringLiteral("正在批量生成表号:[%1]的拆表信息.[%2] / [%3]")};
}

TFieldWorkWizard::Texts dunningTexts() {
    return {{QStringLiteral("欠费催缴单向导"),
             QStringLiteral("选择要催缴的水表"),
             QStringLiteral("正在生成催缴清单"),
             QStringLiteral("生成欠费催缴任务完成")},
            {QStringLiteral("欢迎使用欠费催缴向导,请选择欠费期数和区册范围,点击\"下一步\"按钮."),
             QStringLiteral("选择要催缴的水表，右键全选,点击\"下一步\"按钮!"),
             QStringLiteral("正在生成催缴清单，点击\"开始\"按钮开始!"),
             QStringLiteral("生成欠费催缴任务完成，点击\"完成\"按钮退出本窗口!")},
            QStringLiteral("   未选择要派单的水表  "),
            QStringLiteral("   请选择派单人员!  "),
            QStringLiteral("派单人员"),
            QStringLiteral("派单日期"),
            QStringLiteral("正在生成表号:[%1]的欠费派单信息.[%2] / [%3]")};
}

} // namespace

TCM_BatRemoveDlgFrm::TCM_BatRemoveDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TArrearsWizard(dm, messages, removeTexts(), parent) {
    setObjectName(QStringLiteral("CM_BatRemoveDlgFrm"));
    setWindowTitle(QStringLiteral("欠费拆表"));
    lblDone->setText(QStringLiteral("批量生成拆表信息已经全部完成！\n点击“完成”按钮退出！"));
}

bool TCM_BatRemoveDlgFrm::runMeter(const QString& meter) {
    return m_dm.BatRemoveMeter(meter, dateText(), workerCode());
}

TCM_DealTotailDlgFrm::TCM_DealTotailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TArrearsWizard(dm, messages, dunningTexts(), parent) {
    setObjectName(QStringLiteral("CM_DealTotailDlgFrm"));
    setWindowTitle(QStringLiteral("欠费催缴单"));
    setProperty("Tag", 2021);
    cdsDetail2 = new ClientDataSet(this);
    cdsDetail2->setObjectName(QStringLiteral("cdsDetail2"));
    cdsDetail2->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    // The names the notice template prints: the reader, the worker who
    // issued the notice and the water-use kind.
    const QString company = dm.vars().CurCompCode.trimmed();
    V_Recorder = new ClientDataSet(this);
    custfiles::loadCacheFile(dm, *V_Recorder, custfiles::cacheName("V_Recorder_", company));
    CH_WRKinds = new ClientDataSet(this);
    custfiles::loadCacheFile(dm, *CH_WRKinds, custfiles::cacheName("CH_WRKinds_", company));
    // The code in Recorder is looked up as suUserCode in V_Recorder and yields suUserName. The two
    // fields after it work the same way with their own lists; V_Worker was already loaded by the
    // base constructor.
    cdsDetail2->addLookupField(QStringLiteral("RecorderName"), FieldType::String, QStringLiteral("Recorder"), V_Recorder,
                               QStringLiteral("suUserCode"), QStringLiteral("suUserName"), QStringLiteral("抄表员"));
    cdsDetail2->addLookupField(QStringLiteral("WorkerName"), FieldType::String, QStringLiteral("NotifyUesr"), V_Worker,
                               QStringLiteral("suUserCode"), QStringLiteral("suUserName"), QStringLiteral("派单人"));
    cdsDetail2->addLookupField(QStringLiteral("WRKind"), FieldType::String, QStringLiteral("WRCode"), CH_WRKinds,
                               QStringLiteral("WRCode"), QStringLiteral("WRName"), QStringLiteral("用水性质"));
    // What printing prints: the notices.
    dsDetail = cdsDetail2;
    lblDone->hide();
    NoticeGrid = new DBGrid(Step3);
    NoticeGrid->setObjectName(QStringLiteral("dxDBGrid3"));
    NoticeGrid->setDataSet(cdsDetail2);
    NoticeGrid->setKeyField(QStringLiteral("RecNo"));
    NoticeGrid->setEditable(true);
    NoticeGrid->addColumn(QStringLiteral("Selected"), QStringLiteral("选择"), 40);
    for (const auto& [field, caption, width] :
         {std::tuple{"NotifyDate", "派单日期", 90}, {"NotifyUesr", "派单人", 70}, {"AreaBook", "区册", 70},
          {"MeterNo", "水表编号", 100}, {"CustID", "用户编号", 90}, {"iYearMonth", "水费年月", 70},
          {"FullName", "用户名称", 120}, {"Address", "地址", 140}, {"CountTon", "应收水量", 70},
          {"SumTotail", "合计金额", 90}})
        NoticeGrid->addColumn(wizardLatin(field), u(caption), width);
    // Column 10 is SumTotail, with the tick column as 0.
    NoticeGrid->setColumnFooter(10, SummaryKind::Sum);
    // Select all and invert work the notices on their page.
    addTickMenu(NoticeGrid, QStringLiteral("全否"));
    Step3->layout()->addWidget(NoticeGrid);
}

// Page 2 has no list to tick, so select-all and invert do nothing there; without this case the
// base class would hand them the candidates the run is about to use.
ClientDataSet* TCM_DealTotailDlgFrm::pageList() {
    return step() == 3 ? cdsDetail2 : step() == 2 ? nullptr : TFieldWorkWizard::pageList();
}

// Writes the notices of one meter, reads them back and adds them to the ones collected so far. If
// the server refuses, the collected list stays as it was.
bool TCM_DealTotailDlgFrm::runMeter(const QString& meter) {
    if (!m_dm.SetNotifyDetail(meter, dateText(), workerCode()))
        return false;
    // The notices just written, found by meter, date and worker.
    const DataPacket p = m_dm.connection().open(QStringLiteral("CM.notifyDetails"),
                                                {{QStringLiteral("meter"), meter},
                                                 {QStringLiteral("day"), DateEdit1->date().startOfDay()},
                                                 {QStringLiteral("worker"), workerCode()}});
    DataPacket all;
    if (cdsDetail2->isActive()) {
        all.fields = p.fields;
        const int n = int(p.fields.size());
        // The data set is rebuilt from a packet, so the earlier rows are copied out before
        // close(). This counts on no filter being set, or unticked notices would be dropped;
        // finishStep() takes its filter off for that reason too.
        for (int r = 0; r < cdsDetail2->recordCount(); ++r) {
            Row row;
            for (int c = 0; c < n; ++c)
                row << cdsDetail2->valueAt(r, cdsDetail2->fieldIndex(p.fields[c].name));
            all.rows << row;
        }
    } else {
        all.fields = p.fields;
    }
    all.rows << p.rows;
    cdsDetail2->close();
    cdsDetail2->openFromPacket(all);
    return true;
}

// Prints cdsDetail2 as it stands; the narrowing to ticked notices is done by finishStep() before
// the call. Any result other than Printed leads on to actPrintManageExecute(), provided
// checkPower() agrees.
void TCM_DealTotailDlgFrm::actPrintExecute() {
    if (!m_support.checkAction(actPrint))
        return;
    const PrintSources sources{cdsDetail2, false, nullptr, nullptr, TemplateKind::List, NoticeGrid};
    if (m_support.printDefault(sources) == FormSupport::PrintResult::Printed)
        return;
    if (m_support.checkPower(1008))
        actPrintManageExecute(false);
}

void TCM_DealTotailDlgFrm::afterRun() {
    // Without a single notice the wizard stays on page 2, where another worker or date can be
    // tried.
    if (!cdsDetail2->isActive() || cdsDetail2->isEmpty()) {
        ShowHint(m_msg, QStringLiteral("   未生成任何欠费催缴单信息!  "));
        return;
    }
    setStep(3);
    setTexts(3);
    // Has to follow setTexts(3), which labels the button as the finishing step.
    actNextStep->setText(QStringLiteral("打印"));
}

// Unlike the base version this does not accept the dialog: after printing, the wizard stays on
// page 3, so other notices can be ticked and printed. The filter is lifted on both branches to
// bring the whole list back.
void TCM_DealTotailDlgFrm::finishStep() {
    filterTicked(*cdsDetail2, true);
    if (cdsDetail2->isEmpty())
        ShowHint(m_msg, QStringLiteral("   请选择要打印的欠费催缴单信息!  "));
    else
        actPrintExecute();
    filterTicked(*cdsDetail2, false);
}

} // namespace aq
