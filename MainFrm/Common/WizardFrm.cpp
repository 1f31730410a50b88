/*
 * Builds a modal dialog whose pages are switched by code, with a button row that mirrors its
 * actions. The constructor creates the actions first, disabled, then binds the few it handles
 * itself, and then lays out the title band, the side picture, the pages and the buttons. What
 * depends on the finished window waits for the first show, when FormCreate and then FormShow run
 * once. Rights, printing, grid settings and logging go through the FormSupport member, while an
 * heir supplies dsDetail, the remaining handlers and the moves between pages.
 */
#include "MainFrm/Common/WizardFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/GridSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace aq {

// The order matters here: actions come before the buttons that copy their text and state, and
// Panel100 is set before makeButton uses it as parent. The window title is not read yet, since an
// heir sets up its own part after this constructor; FormCreate copies it into the title band.
TWizardFrm::TWizardFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_msg(messages), m_support(dm, messages, *this) {
    setObjectName(QStringLiteral("WizardFrm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    actNew = makeAction("actNew", QStringLiteral("增加"), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    actDel = makeAction("actDel", QStringLiteral("删除"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    actEdit = makeAction("actEdit", QStringLiteral("修改"), QKeySequence(Qt::CTRL | Qt::Key_M));
    actSave = makeAction("actSave", QStringLiteral("保存"), QKeySequence(Qt::CTRL | Qt::Key_S));
    actCancel = makeAction("actCancel", QStringLiteral("取消"));
    actQuery = makeAction("actQuery", QStringLiteral("查询"), QKeySequence(Qt::CTRL | Qt::Key_Y));
    actCopy = makeAction("actCopy", QStringLiteral("复制"));
    actPrint = makeAction("actPrint", QStringLiteral("打印"), QKeySequence(Qt::CTRL | Qt::Key_P));
    actAduit = makeAction("actAduit", QStringLiteral("审核"), QKeySequence(Qt::CTRL | Qt::Key_I));
    actNAduit = makeAction("actNAduit", QStringLiteral("反审"), QKeySequence(Qt::CTRL | Qt::Key_N));
    actExport = makeAction("actExport", QStringLiteral("导出"), QKeySequence(Qt::CTRL | Qt::Key_O));
    actQuit = makeAction("actQuit", QStringLiteral("返回"));
    // Two shortcuts need setShortcuts, as makeAction takes one key. No key was passed there, so
    // these two keep Qt's default window-wide context.
    actQuit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::Key_Escape)});
    First = makeAction("First", QStringLiteral("首项"));
    Prior = makeAction("Prior", QStringLiteral("前项"));
    Next = makeAction("Next", QStringLiteral("后项"));
    Last = makeAction("Last", QStringLiteral("未项"));
    actRefresh = makeAction("actRefresh", QStringLiteral("刷新"), QKeySequence(Qt::CTRL | Qt::Key_R));
    actFilter = makeAction("actFilter", QStringLiteral("过滤"), QKeySequence(Qt::CTRL | Qt::Key_F));
    actSetGrid = makeAction("actSetGrid", QStringLiteral("设置网格"), QKeySequence(Qt::Key_F5));
    actNextPage = makeAction("actNextPage", QStringLiteral("下一页"), QKeySequence(Qt::Key_F7));
    actHelp = makeAction("actHelp", QStringLiteral("帮助"), QKeySequence(Qt::Key_F1));
    actNextStep = makeAction("actNextStep", QStringLiteral("下一步"));
    actPriorStep = makeAction("actPriorStep", QStringLiteral("上一步"));
    actPrintManage = makeAction("actPrintManage", QStringLiteral("打印管理"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    for (QAction* hidden : {actSave, actCancel, actCopy, actAduit, actNAduit})
        hidden->setVisible(false);
    // Only these four have handlers here; the rest wait for the heir's.
    bindAction(actCancel, [this] { actCancelExecute(); });
    // The lambdas call virtual methods at click time, so an heir's override runs even though the
    // binding is made in the base constructor.
    bindAction(actPrint, [this] { actPrintExecute(); });
    bindAction(actSetGrid, [this] { actSetGridExecute(); });
    bindAction(actPrintManage, [this] { actPrintManageExecute(true); });

    auto* layout = parts::makeMainLayout(this);
    const FormSupport::TitleBand band =
        FormSupport::makeTitleBand(this, QStringLiteral("Panel11"), QStringLiteral("yuTitle"), dm.vars());
    Panel11 = band.panel;
    yuTitle = band.title;
    Label11 = band.description;
    Image1 = band.image;
    layout->addWidget(Panel11);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    RzPanel2 = new QFrame(this);
    RzPanel2->setObjectName(QStringLiteral("RzPanel2"));
    RzPanel2->setFrameShape(QFrame::StyledPanel);
    auto* side = new QVBoxLayout(RzPanel2);
    side->setContentsMargins(0, 0, 0, 0);
    Image3 = new QLabel(RzPanel2);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setScaledContents(true);
    Image3->setMinimumWidth(120);
    Image3->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2f6fb0, "
                                         "stop:1 #9cc3e8);"));
    side->addWidget(Image3);
    middle->addWidget(RzPanel2);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* client = new QVBoxLayout(Panel2);
    client->setContentsMargins(4, 4, 4, 4);
    rpHeader = new QLabel(QStringLiteral("抄表机通讯"), Panel2);
    rpHeader->setObjectName(QStringLiteral("rpHeader"));
    QFont hf = rpHeader->font();
    hf.setBold(true);
    rpHeader->setFont(hf);
    rpHeader->setContentsMargins(6, 4, 6, 4);
    rpHeader->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #dbe6f4, "
                                           "stop:1 white);"));
    client->addWidget(rpHeader);
    RzPageControl1 = new QTabWidget(Panel2);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    RzPageControl1->setProperty("Tag", 99);
    // Without the tab bar the user cannot jump between steps; the page changes through setStep or
    // RzPageControl1 itself.
    RzPageControl1->tabBar()->hide();
    RzPageControl1->setDocumentMode(true);
    // The table holds the addresses of the members, so the loop fills Step0 to Step3 themselves.
    // Pages are added in this order, which makes the tab index equal to the step number that step
    // and setStep work with.
    QWidget** pages[] = {&Step0, &Step1, &Step2, &Step3};
    for (int i = 0; i < 4; ++i) {
        *pages[i] = new QWidget(RzPageControl1);
        (*pages[i])->setObjectName(QStringLiteral("Step%1").arg(i));
        (*pages[i])->setAutoFillBackground(true);
        // The white background needs both the palette's Window colour and the auto-fill set above,
        // since a plain child widget does not paint its background by itself.
        QPalette p = (*pages[i])->palette();
        p.setColor(QPalette::Window, Qt::white);
        (*pages[i])->setPalette(p);
        RzPageControl1->addTab(*pages[i], QStringLiteral("Step%1").arg(i));
    }
    RzPageControl1->setCurrentWidget(Step0);
    client->addWidget(RzPageControl1, 1);
    middle->addWidget(Panel2, 1);
    layout->addLayout(middle, 1);

    const parts::ButtonRow bottom = parts::makeButtonRow(this, QStringLiteral("Panel1"));
    Panel1 = bottom.row;
    Panel100 = bottom.panel;
    BitBtn1 = makeButton(actPriorStep, "BitBtn1");
    BitBtn2 = makeButton(actNextStep, "BitBtn2");
    BitBtn3 = makeButton(actCancel, "BitBtn3");
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3})
        Panel100->layout()->addWidget(b);
    layout->addWidget(Panel1);
    resize(640, 460);
}

// The body runs before the members are destroyed, so m_support, the title and the Tag can still be
// used for the log entry.
TWizardFrm::~TWizardFrm() {
    m_support.logExit(windowTitle(), Tag());
}

// Hides the shared helper's name to add one rule: an action starts disabled and bindAction enables
// it. The Tag stays at the helper's default of 0.
QAction* TWizardFrm::makeAction(const char* name, const QString& caption, const QKeySequence& key) {
    QAction* a = parts::makeAction(this, name, caption, key);
    a->setEnabled(false);
    return a;
}

// Call it after Panel100 exists. Clicking triggers the action, so button, shortcut and code all
// end in the same handler.
QPushButton* TWizardFrm::makeButton(QAction* action, const char* name) {
    auto* b = new QPushButton(action->text(), Panel100);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    // The button is its action: caption, enabled and visible follow it.
    const auto follow = [b, action] {
        b->setText(action->text());
        b->setEnabled(action->isEnabled());
        b->setVisible(action->isVisible());
    };
    // Run once by hand, because changed reports later changes but not the state the action already
    // has.
    follow();
    // The button is the context object, so the connection ends when the button is deleted.
    connect(action, &QAction::changed, b, follow);
    connect(b, &QPushButton::clicked, action, &QAction::trigger);
    return b;
}

// Each call adds a connection and removes none, so binding an action a second time makes both
// handlers run, the earlier one first.
void TWizardFrm::bindAction(QAction* action, std::function<void()> handler) {
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    action->setEnabled(true);
}

int TWizardFrm::step() const {
    return RzPageControl1->currentIndex();
}

// Steps outside the range are clamped: -1 shows Step0 and 5 shows Step3.
void TWizardFrm::setStep(int step) {
    RzPageControl1->setCurrentIndex(qBound(0, step, 3));
}

// Runs at the first show, when the heir's constructor has finished and its title and grids exist.
// GridFile is set even if the file does not exist; in that case the grids keep both their layout
// and their colours.
void TWizardFrm::FormCreate() {
    yuTitle->setText(windowTitle());
    GridFile = m_support.gridFile();
    if (!QFileInfo::exists(GridFile))
        return;
    // The grids take the operator's layout, and those on the pages the
    // bottom row's colour for band and header.
    LoadWindowGridLayouts(GridFile, *this);
    const QColor colour = Panel1->palette().color(QPalette::Window);
    for (DBGrid* g : WindowGrids(*this)) {
        // Grids placed outside the pages take the saved layout but keep their own colours.
        if (RzPageControl1->isAncestorOf(g)) {
            g->setBandColor(colour);
            g->setHeaderColor(colour);
        }
    }
}

void TWizardFrm::FormShow() {
    m_support.logEnter(windowTitle());
}

// Qt sends this event on every show, hence the two flags. FormCreate comes first, so the title and
// the grid layouts are in place before FormShow logs the entry. Both are virtual, and an override
// that still wants the base work has to call it.
void TWizardFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (parts::firstTime(m_created))
        FormCreate();
    if (parts::firstTime(m_shown))
        FormShow();
}

void TWizardFrm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter moves the focus on and Shift+Enter moves it back, instead of pressing a default
        // button as QDialog would. The keypad flag is masked out so that Shift with the keypad's
        // Enter also compares equal to Shift. Any other combination, such as Ctrl+Shift+Enter,
        // goes forward.
        focusNextPrevChild((event->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TWizardFrm::actCancelExecute() {
    reject();
}

// Tries the default template first. Any result other than Printed falls through to the template
// manager, provided checkPower(1008) agrees. The sources are built at each call, so a dsDetail
// assigned after construction is the one used.
void TWizardFrm::actPrintExecute() {
    // The print right is the action's like everywhere else.
    if (!m_support.checkAction(actPrint))
        return;
    const PrintSources sources{dsDetail, false, nullptr, nullptr, TemplateKind::List};
    if (m_support.printDefault(sources) == FormSupport::PrintResult::Printed)
        return;
    if (m_support.checkPower(1008))
        actPrintManageExecute(false);
}

// The action passes true and has its right checked here. actPrintExecute passes false, as it has
// already made its own check with checkPower.
void TWizardFrm::actPrintManageExecute(bool byAction) {
    if (byAction && !m_support.checkAction(actPrintManage))
        return;
    m_support.openPrintManager(PrintSources{dsDetail, false, nullptr, nullptr, TemplateKind::List});
}

void TWizardFrm::actSetGridExecute() {
    if (!m_support.checkAction(actSetGrid))
        return;
    // Without a focused grid there is nothing to set, and the command ends silently.
    if (DBGrid* grid = FormSupport::focusedGrid(*this))
        m_support.showGridSettings(*grid);
}

} // namespace aq
