/*
 * Runs the application's main window: it turns the action table into menus, a banner and status
 * panels, and opens the child windows and dialogs that the actions name. An action triggers
 * runAction, which checks rights and then picks a path by the action's kind. Windows come from
 * factories registered by class name, so they must be registered before the action is used.
 * FormCreate has to follow construction, because the session, the report menus, the pictures and
 * the timer start there. CommonVar and the session are the state these paths share; the session
 * calls back through the port methods, such as setStatusPanel and terminate.
 */
#include "MainFrm/MainFrm.h"

#include "MainFrm/AboutFrm.h"
#include "MainFrm/AqApplication.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PrintDlgFrm.h"
#include "MainFrm/Common/KeyCondition.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/RP_CustReportsFrm.h"
#include "MainFrm/Common/RP_ParamsFrm.h"
#include "MainFrm/Common/RP_ReportMngFrm.h"
#include "MainFrm/Common/TM_PrintComDlgFrm.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/NavigateFrm.h"
#include "platform/common/BillKinds.h"
#include "platform/common/Common.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QProgressDialog>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

namespace aq {

namespace {

/// The banner (Panel1): "BannerBack" as texture, "BannerLift" at the left
/// and "BannerRight" at the right, the actions' buttons on top. Without the
/// pictures it keeps the plain tool bar look.
class BannerBar : public QToolBar {
public:
    using QToolBar::QToolBar;
    // All three stay null until loadPictures fills them, and paintEvent checks each one, so the
    // bar can be painted at any time before that.
    QImage left, back, right;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The background decides the whole look: without it the left and right pictures are not
        // drawn either, even if they were loaded.
        if (back.isNull()) {
            QToolBar::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The texture is scaled to exactly the bar's height, so the brush repeats it only sideways
        // and no seam shows from top to bottom.
        p.fillRect(rect(), QBrush(back.scaledToHeight(height(), Qt::SmoothTransformation)));
        if (!right.isNull()) {
            const QImage r = right.scaledToHeight(height(), Qt::SmoothTransformation);
            p.drawImage(width() - r.width(), 0, r);
        }
        // Drawn last, so on a window too narrow for both pictures the left one covers the right
        // one.
        if (!left.isNull())
            p.drawImage(0, 0, left.scaledToHeight(height(), Qt::SmoothTransformation));
    }
};

/// A status bar panel: its design width, or its text's when wider; when the
/// window is too narrow for all panels they shrink and a text that does not
/// fit ends in "…" instead of running into the next panel.
class StatusPanel : public QLabel {
public:
    // The Preferred policy lets the layout go below sizeHint, down to minimumSizeHint; with a
    // Minimum or Fixed policy the panels could not shrink together.
    StatusPanel(int width, QWidget* parent) : QLabel(parent), m_width(width)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override
    {
        // The padding counts on both sides. With a design width of 100, a text 130 wide asks for
        // 136, while a text 50 wide gives 56 and the panel stays at 100.
        const QSize text = QLabel::sizeHint();
        return {qMax(m_width, text.width() + 2 * kPad), text.height()};
    }
    // QLabel's own minimum would be the full text width and would keep the window from getting
    // narrower; 16 leaves room for little more than the ellipsis.
    QSize minimumSizeHint() const override { return {16, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's painting, which would cut the text off hard. The width available is known
    // here, so the tool tip is settled here too: it holds the full text while the panel shows a
    // shortened one and is emptied once the text fits again.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = contentsRect().adjusted(kPad, 0, -kPad, 0);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, int(alignment()), shown);
        setToolTip(shown == text() ? QString() : text());
    }

private:
    static constexpr int kPad = 3;
    int m_width;
};

} // namespace

// The session receives *this while the members declared after m_session are not yet constructed,
// so its constructor may keep the reference but must not call the port. The body also has a fixed
// order: buildMenus and buildBanner look their entries up in m_actions, which buildActions fills.
TMainFrm::TMainFrm(CommonVar& vars, MessageSeam& messages, ConnectionFactory factory, QWidget* parent)
    : QMainWindow(parent), m_vars(vars), m_msg(messages), m_session(vars, messages, *this, std::move(factory))
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QStringLiteral("自来水营业收费系统"));
    setWindowIcon(ProgramIcon());
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("RzBackground3"));
    setCentralWidget(m_mdi);
    buildActions();
    buildMenus();
    buildBanner();
    buildStatusBar();
    m_timer.setObjectName(QStringLiteral("Timer2"));
    // Only the interval is set here. FormCreate starts the timer once the session wants polling,
    // and Timer2Timer stops it when the session no longer does.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TMainFrm::Timer2Timer);
    // Quitting goes through a zero timer, so it happens from event processing and not inside the
    // call to terminate().
    m_terminateHook = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    registerChild(QStringLiteral("TNavigateFrm"),
                  [](TMainFrm& frame, int) -> QWidget* { return new TNavigateFrm(frame); });
    // The runner of the report the menu item named (CurReportName); none
    // when the report is gone.
    registerChild(QStringLiteral("TRP_CustReportsFrm"), [](TMainFrm& frame, int) -> QWidget* {
        if (!frame.MainDM())
            return nullptr;
        auto* w = new TRP_CustReportsFrm(*frame.MainDM(), frame.messages());
        // The runner finds its report while it is constructed. Returning null makes RunReport
        // leave quietly, with neither an empty window nor a log entry.
        if (!w->reportFound()) {
            delete w;
            return nullptr;
        }
        return w;
    });
    // The report centre and the parameter catalogue (their actions check 9902 and 9901).
    registerChild(QStringLiteral("TRP_ReportMngFrm"), [](TMainFrm& frame, int tag) -> QWidget* {
        if (!frame.MainDM())
            return nullptr;
        auto* w = new TRP_ReportMngFrm(*frame.MainDM(), frame.messages());
        w->setProperty("Tag", tag);
        // A report added, changed or deleted shows in the menus at once.
        w->reportsChanged = [&frame] { frame.RebuildReportMenus(); };
        // The callbacks hold the frame by reference. That holds because the window belongs to the
        // MDI area, whose children the frame's destructor deletes first.
        w->runReport = [&frame](const QString& name, int code) { frame.RunReport(name, code); };
        return w;
    });
    registerChild(QStringLiteral("TRP_ParamsFrm"), [](TMainFrm& frame, int tag) -> QWidget* {
        if (!frame.MainDM())
            return nullptr;
        auto* w = new TRP_ParamsFrm(*frame.MainDM(), frame.messages());
        w->setProperty("Tag", tag);
        return w;
    });
    // The bill template action: the operator's last charge in the bill viewer;
    // without any charge of the operator (a new database) the bill templates'
    // manager itself, so they can be designed before the first bill.
    registerDialog(QStringLiteral("TTM_PrintComDlgFrm"), [](TMainFrm& frame, const ActionDef&) -> QDialog* {
        TMainDM* dm = frame.MainDM();
        if (!dm)
            return nullptr;
        // Trimmed, so a charge number made only of blanks counts as no charge and leads to the
        // template manager.
        const QString lastCharge = dm->GetLastChargeID(frame.vars().CurUserCode).trimmed();
        if (lastCharge.isEmpty()) {
            auto* manager = new TPrintDlgFrm(*dm, frame.messages(), nullptr, &frame);
            manager->CallerName = bills::templateForm();
            manager->CallerCaption = QStringLiteral("票据信息");
            manager->DefaultKind = TemplateKind::Record;
            return manager;
        }
        auto* d = new TTM_PrintComDlgFrm(*dm, frame.messages(), &frame);
        d->EditMode = QStringLiteral("Q");
        d->BillChargeID = lastCharge;
        d->KeyWhere = KeyCondition::text(QStringLiteral("Chargeid"), d->BillChargeID, false);
        return d;
    });
}

// The windows are deleted directly instead of closed, so none of them can refuse. FormDestroy must
// come after the loop, because the windows still use the session's data module while they go.
TMainFrm::~TMainFrm()
{
    // Child windows log their leaving through the data module: they go
    // while it is still there.
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        delete sub;
    m_session.FormDestroy();
    m_timer.stop();
}

// ---------------------------------------------------------------- building

void TMainFrm::buildActions()
{
    for (const ActionDef& def : ActionTable::actions()) {
        auto* a = new QAction(def.captionText(), this);
        a->setObjectName(def.nameText());
        a->setData(def.tag);
        a->setStatusTip(def.hintText());
        a->setToolTip(def.hintText().isEmpty() ? def.captionText() : def.hintText());
        // The shortcut may be null in the table, and QString::fromLatin1 would turn that into an
        // empty sequence; the check leaves such actions without one.
        if (def.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
        a->setEnabled(ActionVisibility::actionEnabled(def));
        a->setVisible(!def.hiddenAtStart);
        // The lambda keeps a pointer to the table's entry, not a copy, so the entries must stay in
        // place for as long as the frame lives.
        const ActionDef* d = &def;
        connect(a, &QAction::triggered, this, [this, d] { runAction(*d); });
        m_actions.insert(def.nameText(), a);
    }
}

// Needs m_actions filled. An item name without an action is skipped silently, so a misspelt name
// in the table shows up only as an entry missing from the menu. The menus are kept by tag, which
// is how applyRights and RebuildReportMenus find them again.
void TMainFrm::buildMenus()
{
    for (const MenuDef& m : ActionTable::menus()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.caption));
        menu->menuAction()->setData(m.tag);
        if (m.tag == 0) {
            // The window menu also lists the open child windows.
            m_windowMenu = menu;
            connect(menu, &QMenu::aboutToShow, this, &TMainFrm::updateWindowList);
        }
        for (const QString& item : m.items) {
            if (item == QLatin1String("-"))
                menu->addSeparator();
            else if (QAction* a = m_actions.value(item))
                menu->addAction(a);
        }
        m_menus.insert(m.tag, menu);
    }
}

void TMainFrm::buildBanner()
{
    // The banner's image buttons, left to right; the navigation button last.
    auto* banner = new BannerBar(QStringLiteral("Panel1"), this);
    addToolBar(banner);
    // The member is a plain QToolBar pointer because BannerBar is known only in this source file;
    // loadPictures casts it back, so nothing but a BannerBar may be stored here.
    m_banner = banner;
    banner->setObjectName(QStringLiteral("Panel1"));
    banner->setMovable(false);
    banner->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // An empty widget that keeps the buttons clear of the left picture; loadPictures gives it the
    // picture's width.
    auto* leftPart = new QWidget(banner);
    leftPart->setObjectName(QStringLiteral("RzBackground1"));
    banner->addWidget(leftPart);
    const QStringList names = ActionTable::bannerActions();
    for (int i = 0; i < names.size(); ++i) {
        // The expanding spacer goes in just before the last button and pushes it to the right
        // edge, while the others stay at the left.
        if (i == names.size() - 1) {
            auto* spacer = new QWidget(banner);
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            banner->addWidget(spacer);
        }
        if (QAction* a = m_actions.value(names[i]))
            banner->addAction(a);
    }
}

void TMainFrm::loadPictures()
{
    // The banner's and the work area's pictures (the design look stays for
    // any the picture library does not have).
    auto* banner = static_cast<BannerBar*>(m_banner);
    LoadJpegRes(m_vars, QStringLiteral("BannerLift"), banner->left);
    LoadJpegRes(m_vars, QStringLiteral("BannerBack"), banner->back);
    LoadJpegRes(m_vars, QStringLiteral("BannerRight"), banner->right);
    // Height and white button text apply only with a background picture, since the text would be
    // hard to read on the plain tool bar.
    if (!banner->back.isNull()) {
        const int height = 64;
        banner->setFixedHeight(height);
        banner->setStyleSheet(QStringLiteral(
            "QToolBar#Panel1 { border: none; spacing: 2px; }"
            "QToolBar#Panel1 QToolButton { color: white; background: transparent; padding: 4px 8px; }"
            "QToolBar#Panel1 QToolButton:hover { background: rgba(255, 255, 255, 45); border-radius: 4px; }"
            "QToolBar#Panel1 QToolButton:pressed { background: rgba(0, 0, 0, 40); }"));
        // The reserved width follows the scaled picture: one of 300 x 128 drawn at height 64 is
        // 300 * 64 / 128 = 150 wide. Multiplying before dividing keeps the integer result exact to
        // the pixel. Without a left picture the width is 0 and the buttons start at the edge.
        if (QWidget* left = banner->findChild<QWidget*>(QStringLiteral("RzBackground1")))
            left->setFixedWidth(banner->left.isNull() ? 0 : banner->left.width() * height / banner->left.height());
    }
    QImage back;
    if (LoadJpegRes(m_vars, QStringLiteral("MainBack"), back))
        m_mdi->setBackground(QBrush(back));
    banner->update();
}

void TMainFrm::buildStatusBar()
{
    // The panels take their design widths when there is room and shrink
    // together when there is not; the hint panel takes what is left over.
    static const int widths[7] = {120, 150, 400, 100, 250, 100, 50};
    for (int i = 0; i < 7; ++i) {
        m_panels[i] = new StatusPanel(widths[i], this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Only panel 2 has a stretch factor, so it alone grows with the window. It is also the
        // panel that event() writes the hints to.
        statusBar()->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }
    m_panels[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_panels[0]->setText(QStringLiteral("服务器/操作员："));
    m_panels[4]->setAlignment(Qt::AlignCenter);
    m_panels[5]->setAlignment(Qt::AlignCenter);
}

QString TMainFrm::statusPanel(int index) const
{
    return index >= 0 && index < 7 ? m_panels[index]->text() : QString();
}

// ---------------------------------------------------------------- start-up

bool TMainFrm::FormCreate(TAboutFrm* splash)
{
    // The pointer is set only for the start-up: setSplashText, splashText, splash() and the
    // progress dialog's parent depend on it, and after it is cleared they fall back to the frame
    // or to stored text.
    m_splash = splash;
    if (m_splash) {
        m_splash->Label1->setVisible(true);
        QCoreApplication::processEvents();
    }
    // A path set beforehand is kept. The default gets a trailing slash, so file names can be
    // appended to it directly.
    m_vars.AppPath = m_vars.AppPath.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : m_vars.AppPath;
    if (!m_session.formCreate()) {
        if (m_splash)
            m_splash->hide();
        return false;
    }
    // Comes after formCreate because the menus are read through the data module and only while the
    // session is connected.
    RebuildReportMenus();
    if (m_splash)
        m_splash->hide();
    m_splash = nullptr;
    loadPictures();
    // Set only now, so hints that arrive during start-up take QMainWindow's normal route and do
    // not overwrite panel 2.
    m_hintToStatus = true;
    if (m_session.timerEnabled())
        m_timer.start();
    // terminate() may have been called although formCreate succeeded, for example while an error
    // from building the report menus was handled, so the flag has the last word.
    return !m_terminated;
}

QString TMainFrm::splashText() const
{
    return m_splash ? m_splash->Label1->text() : m_splashText;
}

void TMainFrm::setSplashText(const QString& text)
{
    m_splashText = text;
    if (m_splash) {
        m_splash->Label1->setText(text);
        m_splash->repaint();
        // Lets the splash appear during long start-up steps, but holds back clicks and keys so
        // that the user cannot trigger anything halfway through.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TMainFrm::setStatusPanel(int index, const QString& text)
{
    if (index >= 0 && index < 7)
        m_panels[index]->setText(text);
}

void TMainFrm::setMainCaption(const QString& text)
{
    setWindowTitle(text);
}

// Runs after a login with that operator's codes. Actions with tag 0 carry no function code and are
// passed over, so they keep the visibility buildActions gave them.
void TMainFrm::applyRights(const QSet<int>& granted)
{
    const ActionVisibility rule(granted);
    for (const MenuDef& m : ActionTable::menus())
        if (QMenu* menu = m_menus.value(m.tag))
            menu->menuAction()->setVisible(rule.menuVisible(m));
    for (const ActionDef& def : ActionTable::actions())
        if (def.tag != 0)
            if (QAction* a = m_actions.value(def.nameText()))
                a->setVisible(rule.actionVisible(def));
}

void TMainFrm::closeChildren(const QString& except)
{
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        if (!except.isEmpty() && sub->widget() && sub->widget()->objectName() == except)
            continue;
        // close() gives the window its close event. The explicit delete then removes it at once,
        // even if it ignored that event; WA_DeleteOnClose alone would wait for the event loop, and
        // callers could still find the window in the list.
        sub->close();
        delete sub;
    }
}

// A runner set with setLoginRunner takes the place of the built-in dialog completely, including
// its limit on attempts.
bool TMainFrm::showLoginDlg(bool settingsEnabled)
{
    if (m_loginRunner)
        return m_loginRunner(*this, settingsEnabled);
    return minimalLogin(settingsEnabled);
}

QWidget* TMainFrm::splash() const
{
    return m_splash;
}

bool TMainFrm::updateProgress(const QString& text, qint64 done, qint64 total)
{
    // Created on the first report of progress and reused until updateProgressDone deletes it. The
    // QPointer is null again after that, so a later update starts with a fresh dialog whose cancel
    // state is clear.
    if (!m_updateProgress) {
        m_updateProgress = new QProgressDialog(m_splash ? static_cast<QWidget*>(m_splash) : this);
        m_updateProgress->setObjectName(QStringLiteral("UpdateProgress"));
        m_updateProgress->setWindowTitle(QStringLiteral("自动更新系统"));
        m_updateProgress->setCancelButtonText(QStringLiteral("取消"));
        m_updateProgress->setWindowModality(Qt::WindowModal);
        m_updateProgress->setMinimumDuration(300);
        m_updateProgress->setAutoClose(false);
        m_updateProgress->setAutoReset(false);
        m_updateProgress->setMinimumWidth(360);
        m_updateProgress->setValue(0);
    }
    QProgressDialog& d = *m_updateProgress;
    d.setLabelText(text);
    // An unknown size shows a busy bar; sizes go in KiB so they fit an int.
    const int max = total > 0 ? int(qMax<qint64>(1, total / 1024)) : 0;
    d.setMaximum(max);
    d.setValue(total > 0 ? int(qMin<qint64>(max, done / 1024)) : 0);
    // A click on the cancel button is delivered only here; without it wasCanceled() would not
    // change during a running download.
    QCoreApplication::processEvents();
    return !d.wasCanceled();
}

void TMainFrm::updateProgressDone()
{
    delete m_updateProgress;
}

void TMainFrm::updateWindowList()
{
    if (!m_windowMenu)
        return;
    // The entries of the previous opening go first, the separator included, or the list would grow
    // each time the menu opens.
    for (QAction* a : std::as_const(m_windowList)) {
        m_windowMenu->removeAction(a);
        a->deleteLater();
    }
    m_windowList.clear();
    const QList<QMdiSubWindow*> subs = m_mdi->subWindowList();
    if (subs.isEmpty())
        return;
    m_windowList << m_windowMenu->addSeparator();
    int n = 1;
    for (QMdiSubWindow* sub : subs) {
        const QString title = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
        // Only the first nine windows get a digit as hot key, "&1 " to "&9 "; from the tenth on
        // the title stands alone.
        QAction* a = m_windowMenu->addAction((n < 10 ? QStringLiteral("&%1 ").arg(n) : QString()) + title);
        ++n;
        a->setCheckable(true);
        a->setChecked(sub == m_mdi->activeSubWindow());
        // The window may be closed while its entry still exists, so the action holds a guarded
        // pointer and does nothing once the window is gone.
        QPointer<QMdiSubWindow> target(sub);
        connect(a, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            m_mdi->setActiveSubWindow(target);
        });
        m_windowList << a;
    }
}

void TMainFrm::tileChildren(Qt::Orientation orientation)
{
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (sub->isVisible() && !sub->isMinimized())
            shown << sub;
    if (shown.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int n = int(shown.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = shown[i];
        if (sub->isMaximized())
            sub->showNormal();
        if (orientation == Qt::Horizontal) {
            // Each edge is computed from the whole height instead of adding up a rounded share, so
            // no gap is left at the end. A height of 100 with three windows gives edges 0, 33, 66
            // and 100, that is heights 33, 33 and 34.
            const int top = area.height() * i / n, bottom = area.height() * (i + 1) / n;
            sub->setGeometry(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * i / n, right = area.width() * (i + 1) / n;
            sub->setGeometry(left, 0, right - left, area.height());
        }
    }
}

void TMainFrm::terminate()
{
    // Set before the hook runs: closeEvent then accepts without asking, and minimalLogin and
    // FormCreate see that the program is ending.
    m_terminated = true;
    m_timer.stop();
    if (m_terminateHook)
        m_terminateHook();
}

bool TMainFrm::minimalLogin(bool)
{
    // The dialog is filled in from m_vars, so the stored login has to be read before the loop
    // starts.
    AppSettings(m_vars).readLogin();
    if (m_vars.CurMAC.isEmpty())
        m_vars.CurMAC = GetMACAddress();
    if (m_vars.CurIP.isEmpty())
        m_vars.CurIP = HostToIP();
    if (m_vars.CurPCName.isEmpty())
        m_vars.CurPCName = SetComputerName();
    // Only a refused or failed login uses up a try. An empty code and an exception do --tries
    // before continue, which cancels the loop's ++tries. After three failures tries is 3, and the
    // next round gives the message instead of a fourth dialog.
    for (int tries = 0;; ++tries) {
        if (tries >= 3) {
            ShowHint(m_msg, QStringLiteral(" 您尝试登录的次数已经超过许可的次数。请与管理员联系! "));
            m_vars.IsConnected = false;
            return false;
        }
        QDialog dlg(this);
        dlg.setObjectName(QStringLiteral("LoginPrompt"));
        dlg.setWindowTitle(QStringLiteral("用户登录"));
        auto* form = new QFormLayout(&dlg);
        auto* code = new QLineEdit(m_vars.CurUserCode, &dlg);
        code->setObjectName(QStringLiteral("edtUserCode"));
        auto* pass = new QLineEdit(m_vars.LoginSavePSW ? m_vars.CurPassword : QString(), &dlg);
        pass->setObjectName(QStringLiteral("edtPass"));
        pass->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("操作员"), code);
        form->addRow(QStringLiteral("密码"), pass);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
        form->addRow(buttons);
        connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
        if (m_msg.execDialog(dlg) != QDialog::Accepted)
            return false;
        if (code->text().trimmed().isEmpty()) {
            ShowHint(m_msg, QStringLiteral(" 操作员代码不能为空，请重新输入操作员代码! "));
            --tries;
            continue;
        }
        LoginOutcome outcome = LoginOutcome::Failed;
        try {
            outcome = m_session.login(code->text(), pass->text());
        } catch (const std::exception& e) {
            // A database error while the session starts: reported like any
            // start-up error; the dialog comes back unless the program ends.
            bool lost = false;
            const QString message = exceptionMessage(e, &lost);
            handleException(message, lost);
            if (m_terminated)
                return false;
            --tries;
            continue;
        }
        // NoRights ends the login at once, since another attempt is not offered for it; Refused
        // and Failed fall out of the switch and show the dialog again.
        switch (outcome) {
        case LoginOutcome::Accepted: return true;
        case LoginOutcome::NoRights: return false;
        case LoginOutcome::Refused:
        case LoginOutcome::Failed: break;
        }
    }
}

// ---------------------------------------------------------------- actions

void TMainFrm::registerChild(const QString& windowClass, ChildFactory factory)
{
    m_children.insert(windowClass, std::move(factory));
}

void TMainFrm::registerDialog(const QString& windowClass, DialogFactory factory)
{
    m_dialogs.insert(windowClass, std::move(factory));
}

void TMainFrm::notImplemented(const ActionDef& def)
{
    ShowHint(m_msg, QStringLiteral("“") + ActionTable::functionName(def) + QStringLiteral("”功能尚未提供。"));
}

// Keeps one window per class, found by the aqWindowClass property. If it is already open, funcCode
// is not used and the window keeps the Tag of its first opening. Null means that no factory is
// registered or that the factory declined, for example because there is no data module yet.
QWidget* TMainFrm::OpenMDIChild(const QString& windowClass, int funcCode)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor puts the cursor back on every way out, including an exception from a factory.
    // A wait cursor left behind would also block the skipWhileBusy actions in runAction.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        QWidget* w = sub->widget();
        if (w && w->property("aqWindowClass").toString() == windowClass) {
            if (sub->isMinimized())
                sub->showNormal();
            else
                sub->show();
            sub->setVisible(true);
            sub->raise();
            m_mdi->setActiveSubWindow(sub);
            return w;
        }
    }
    const ChildFactory factory = m_children.value(windowClass);
    if (!factory)
        return nullptr;
    QWidget* w = factory(*this, funcCode);
    if (!w)
        return nullptr;
    // This mark is what the search above looks for next time; a window without it would be opened
    // twice.
    w->setProperty("aqWindowClass", windowClass);
    w->setProperty("Tag", funcCode);
    w->setProperty("HelpContext", funcCode);
    // A window that asks for Qt::WindowMaximized before it is shown (the
    // navigation page) fills the work area; the rest open at their size.
    const bool maximized = w->windowState().testFlag(Qt::WindowMaximized);
    QMdiSubWindow* sub = m_mdi->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    if (maximized)
        sub->showMaximized();
    else
        sub->show();
    m_mdi->setActiveSubWindow(sub);
    return w;
}

// Both run the handler itself, as the menu would, whether or not the action
// is visible to this operator: the handler's own rights check decides.
void TMainFrm::ExecActionByTag(int funcCode)
{
    if (const ActionDef* def = ActionTable::firstByTag(funcCode))
        runAction(*def);
}

void TMainFrm::ExecActionByName(const QString& name)
{
    // Passing true marks the call as a link, so an action with nothing to open gives a message,
    // where ExecActionByTag stays silent.
    if (const ActionDef* def = ActionTable::byName(name))
        runAction(*def, true);
}

void TMainFrm::openDialog(const ActionDef& def)
{
    const DialogFactory factory = m_dialogs.value(def.windowClassText());
    if (!factory) {
        notImplemented(def);
        return;
    }
    if (def.kind == ActionKind::ShowEditDlg) {
        // The type matters as well as the value: a first field of "0" in the table is handed over
        // as the number 0, anything else as an empty string.
        QVariant first;
        if (def.firstField && QLatin1String(def.firstField) == QLatin1String("0"))
            first = 0;
        else
            first = QString();
        ShowEditDlg(m_msg, factory(*this, def), QString::fromLatin1(def.editMode),
                    def.keyWhere ? QString::fromUtf8(def.keyWhere) : QString(), first);
        return;
    }
    ShowDlg(m_msg, [&] { return factory(*this, def); });
}

void TMainFrm::runAction(const ActionDef& def, bool fromLink)
{
    // OpenMDIChild shows a wait cursor while it builds a window, so this keeps a second trigger
    // from starting an action in the middle of that.
    if (def.skipWhileBusy && QApplication::overrideCursor()
        && QApplication::overrideCursor()->shape() == Qt::WaitCursor)
        return;
    // A missing data module counts as a refusal, so actions that need rights do nothing before the
    // session is up.
    if (def.rightsCheck && (!MainDM() || !CheckPower(*MainDM(), def.rightsCode())))
        return;
    switch (def.kind) {
    case ActionKind::MdiChild:
        if (!OpenMDIChild(def.windowClassText(), def.tag))
            notImplemented(def);
        else if (def.preset && QLatin1String(def.preset).startsWith(QLatin1String("after=")) && m_afterAction)
            m_afterAction(def);
        break;
    case ActionKind::ShowDlg:
    case ActionKind::ShowEditDlg:
    case ActionKind::Modal:
        openDialog(def);
        // The parameters are read again after the dialog, so changes made in it take effect
        // without a new login. A dataset that is not open is left alone.
        if (QLatin1String(def.preset ? def.preset : "") == QLatin1String("after=RefreshSY_Params") && MainDM()
            && MainDM()->SY_Params->isActive())
            MainDM()->SY_Params->refresh();
        break;
    case ActionKind::Nothing:
    case ActionKind::NoHandler:
        // A link of the navigation page always answers, also for a function
        // that has nothing to open yet.
        if (fromLink)
            notImplemented(def);
        break;
    case ActionKind::HelpContents:
        break;
    case ActionKind::About: {
        TAboutFrm about(m_vars, this);
        about.Label1->setText(QStringLiteral("双击鼠标左键或回车关闭！"));
        about.Label1->setVisible(true);
        m_msg.execDialog(about);
        break;
    }
    case ActionKind::EditPass:
        if (m_vars.CanChangePSW)
            openDialog(def);
        else
            ShowHint(m_msg, QStringLiteral(" 当前操作员不允许修改密码,请与管理员联系! "));
        break;
    case ActionKind::ReLogin:
        // Polling stops while the operator changes, so no tick meets a half-finished session. It
        // resumes only if the session still wants it afterwards.
        m_timer.stop();
        m_session.reLogin();
        // Another operator may run other reports.
        RebuildReportMenus();
        if (m_session.timerEnabled())
            m_timer.start();
        break;
    case ActionKind::Exit:
        close();
        break;
    case ActionKind::Navigate:
        OpenMDIChild(QStringLiteral("TNavigateFrm"), 0);
        break;
    case ActionKind::Cascade: m_mdi->cascadeSubWindows(); break;
    case ActionKind::TileHorizontal: tileChildren(Qt::Horizontal); break;
    case ActionKind::TileVertical: tileChildren(Qt::Vertical); break;
    case ActionKind::CloseActive: m_mdi->closeActiveSubWindow(); break;
    case ActionKind::MinimizeAll:
        for (QMdiSubWindow* sub : m_mdi->subWindowList())
            sub->showMinimized();
        break;
    }
}

// ---------------------------------------------------------------- report menus

void TMainFrm::RebuildReportMenus()
{
    QMenu* top = m_menus.value(99);
    if (!top)
        return;
    for (QAction* a : std::as_const(m_reportMenuActions)) {
        top->removeAction(a);
        // A submenu owns the action that stands for it, so deleting the menu is enough; only plain
        // entries are deleted themselves.
        if (QMenu* sub = a->menu())
            sub->deleteLater();
        else
            a->deleteLater();
    }
    m_reportMenuActions.clear();
    if (!m_vars.IsConnected || !MainDM() || !MainDM()->CB_SY.connected())
        return;
    // What was there before is remembered, and the difference is recorded after the build. That
    // also covers a build broken off by an exception: the entries added so far are still known and
    // go at the next rebuild.
    const QList<QAction*> before = top->actions();
    try {
        AddTypeMenuItems(top, 1);
    } catch (const std::exception& e) {
        bool lost = false;
        const QString message = exceptionMessage(e, &lost);
        m_session.ApplicationEvents1Exception(message, lost);
    }
    for (QAction* a : top->actions())
        if (!before.contains(a))
            m_reportMenuActions << a;
}

// Compares without the hot key mark, since a menu text may carry one that the plain name from the
// database lacks.
bool TMainFrm::HasMenuItem(QMenu* menu, const QString& caption)
{
    for (QAction* a : menu->actions())
        if (ClearHotKey(a->text()) == caption)
            return true;
    return false;
}

void TMainFrm::AddTypeMenuItems(QMenu* parent, int parentTypeId)
{
    if (!parent || !MainDM())
        return;
    TMainDM& dm = *MainDM();
    const DataPacket types = dm.select(QStringLiteral("RP_Type.under"), {{QStringLiteral("parent"), parentTypeId}});
    for (const Row& r : types.rows) {
        const int id = TMainDM::toInt(r.value(0));
        const QString name = TMainDM::toText(r.value(1));
        // A type without a granted report is left out together with everything below it. A name
        // already in this menu is skipped too, so a type cannot double a fixed entry or another
        // type at the same level.
        if (!dm.TypeHasGrantedReport(id) || HasMenuItem(parent, name))
            continue;
        QMenu* sub = parent->addMenu(name);
        AddRptMenuItems(sub, id);
        // Each level passes its new submenu down as the parent, so the menus nest as the types do;
        // the recursion ends at a type without subtypes.
        if (dm.HasSubReportTypes(id))
            AddTypeMenuItems(sub, id);
    }
}

void TMainFrm::AddRptMenuItems(QMenu* typeMenu, int typeId)
{
    TMainDM& dm = *MainDM();
    const DataPacket reports = dm.select(QStringLiteral("RP_Reports.ofType"), {{QStringLiteral("type"), typeId}});
    for (const Row& r : reports.rows) {
        const QString name = TMainDM::toText(r.value(0));
        const int code = TMainDM::toInt(r.value(1));
        if (!dm.HaveFuncCode(code))
            continue;
        QAction* a = typeMenu->addAction(name);
        a->setStatusTip(QStringLiteral("打开报表:") + name);
        // The code travels with the action, and MenuClick hands it to RunReport for the rights
        // check, which is thus made again at the click.
        a->setData(code);
        connect(a, &QAction::triggered, this, [this, a] { MenuClick(a); });
    }
}

void TMainFrm::MenuClick(QAction* item)
{
    RunReport(ClearHotKey(item->text()), item->data().toInt(), item->statusTip());
}

// Does not go through OpenMDIChild, because several reports share one window class and may be open
// side by side; here the window title tells them apart. Only a newly opened runner is logged, not
// one brought to the front.
void TMainFrm::RunReport(const QString& name, int funCode, const QString& logText)
{
    if (!MainDM() || !CheckPower(*MainDM(), funCode))
        return;
    // Must be set before the factory runs, since the runner gets no name as an argument and takes
    // its report from CurReportName. A name of "-" keeps the report chosen last.
    if (name != QLatin1String("-"))
        m_vars.CurReportName = name;
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (sub->widget() && sub->widget()->windowTitle() == m_vars.CurReportName) {
            sub->showNormal();
            m_mdi->setActiveSubWindow(sub);
            return;
        }
    const ChildFactory factory = m_children.value(QStringLiteral("TRP_CustReportsFrm"));
    if (!factory) {
        ShowHint(m_msg, QStringLiteral("“") + m_vars.CurReportName + QStringLiteral("”报表窗口尚未提供。"));
        return;
    }
    QWidget* w = factory(*this, funCode);
    if (!w)
        return;
    w->setProperty("ReportName", m_vars.CurReportName);
    w->setWindowTitle(m_vars.CurReportName);
    QMdiSubWindow* sub = m_mdi->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    AddLog(*MainDM(), QString::number(funCode),
           logText.isEmpty() ? QStringLiteral("打开报表:") + m_vars.CurReportName : logText);
}

// ---------------------------------------------------------------- running

void TMainFrm::Timer2Timer()
{
    // The session can switch polling off at any time; the timer then stops itself at its next
    // tick.
    if (!m_session.timerEnabled()) {
        m_timer.stop();
        return;
    }
    m_session.Timer2Timer();
}

void TMainFrm::handleException(const QString& message, bool connectionLost)
{
    m_session.handleException(message, connectionLost);
}

// Taking the event here keeps QMainWindow from showing the hint as a temporary status bar message,
// which would hide the panels.
bool TMainFrm::event(QEvent* event)
{
    // HintToStatus: after the login the current hint goes to panel 2.
    if (event->type() == QEvent::StatusTip && m_hintToStatus) {
        setStatusPanel(2, static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TMainFrm::closeEvent(QCloseEvent* event)
{
    // Once the program is ending, the session is not asked again, so its close query cannot hold
    // the window open.
    if (m_terminated) {
        event->accept();
        return;
    }
    if (m_session.FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

} // namespace aq
