#pragma once
// TMainFrm: the MDI frame that owns the client session. It builds its menus
// and actions from the action table, shows the session in its status bar,
// polls the server once a second and hands every rule to MainSession.

#include "MainFrm/ActionTable.h"
#include "MainFrm/MainSession.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>

class QAction;
class QDialog;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressDialog;
class QToolBar;

namespace aq {

struct CommonVar;
class MessageSeam;
class TAboutFrm;
class TMainDM;

class TMainFrm : public QMainWindow, public MainWindowPort {
    Q_OBJECT
public:
    /// A child window of the frame, created for an action (its Tag given).
    using ChildFactory = std::function<QWidget*(TMainFrm& frame, int tag)>;
    /// A modal window an action shows; the action's presets are applied by
    /// the factory (the action passed in says which).
    using DialogFactory = std::function<QDialog*(TMainFrm& frame, const ActionDef& action)>;
    using LoginRunner = std::function<bool(TMainFrm& frame, bool settingsEnabled)>;

    TMainFrm(CommonVar& vars, MessageSeam& messages, ConnectionFactory factory, QWidget* parent = nullptr);
    ~TMainFrm() override;

    /// The start-up (settings, update check, data module, connection,
    /// login). Answers whether the session runs; when false the program ends.
    bool FormCreate(TAboutFrm* splash = nullptr);

    CommonVar& vars() { return m_vars; }
    MessageSeam& messages() { return m_msg; }
    MainSession& session() { return m_session; }
    TMainDM* MainDM() { return m_session.MainDM(); }
    bool LoggedIn() const { return m_session.LoggedIn; }
    bool terminated() const { return m_terminated; }

    // windows the actions open
    void registerChild(const QString& windowClass, ChildFactory factory);
    void registerDialog(const QString& windowClass, DialogFactory factory);
    void setLoginRunner(LoginRunner runner) { m_loginRunner = std::move(runner); }
    /// Runs after an action whose preset names a follow-up ("after=..."):
    /// the areas, books and reading-range actions rewrite their lookup cache.
    void setAfterActionHook(std::function<void(const ActionDef&)> hook) { m_afterAction = std::move(hook); }
    /// How the program ends (the default quits the application's loop).
    void setTerminateHook(std::function<void()> hook) { m_terminateHook = std::move(hook); }

    /// Opens a child window of that class with the function code, or brings
    /// the open one to the front.
    QWidget* OpenMDIChild(const QString& windowClass, int funcCode);
    /// Runs the first action carrying the code, as if chosen.
    void ExecActionByTag(int funcCode);
    /// Runs an action by name (the navigation page's links).
    void ExecActionByName(const QString& name);
    QAction* action(const QString& name) const { return m_actions.value(name); }
    QMenu* topMenu(int tag) const { return m_menus.value(tag); }
    QMdiArea* mdiArea() const { return m_mdi; }
    QString statusPanel(int index) const;
    QTimer& Timer2() { return m_timer; }

    // report menus
    /// The report types' menus under "查询与统计", built anew (after a login,
    /// and whenever the report centre changes a report).
    void RebuildReportMenus();
    /// Opens the runner of a report after the rights check of its code, as its
    /// menu item does (an open runner of that report comes to the front).
    void RunReport(const QString& name, int funCode, const QString& logText = QString());
    void AddTypeMenuItems(QMenu* parent, int parentTypeId);
    void AddRptMenuItems(QMenu* typeMenu, int typeId);
    static bool HasMenuItem(QMenu* menu, const QString& caption);

    /// An exception no window handled (the application forwards it).
    void handleException(const QString& message, bool connectionLost);

    /// The built-in minimal login: operator code and password through the
    /// message seam's dialog, UserLoginCheck and the session start.
    bool minimalLogin(bool settingsEnabled);

    // MainWindowPort
    QString splashText() const override;
    void setSplashText(const QString& text) override;
    void setStatusPanel(int index, const QString& text) override;
    void setMainCaption(const QString& text) override;
    void applyRights(const QSet<int>& granted) override;
    void closeChildren(const QString& except) override;
    bool showLoginDlg(bool settingsEnabled) override;
    void terminate() override;
    bool updateProgress(const QString& text, qint64 done, qint64 total) override;
    void updateProgressDone() override;

    /// The splash while the start-up runs (the login dialog centres on it).
    QWidget* splash() const;
    /// The window menu's list of open child windows (rebuilt when it opens).
    void updateWindowList();
    /// The child windows one above the other (horizontal) or side by side.
    void tileChildren(Qt::Orientation orientation);
    /// The banner at the top: its pictures and the actions' buttons.
    QToolBar* banner() const { return m_banner; }

public slots:
    void Timer2Timer();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildBanner();
    void buildStatusBar();
    void loadPictures();
    void runAction(const ActionDef& def, bool fromLink = false);
    void openDialog(const ActionDef& def);
    void notImplemented(const ActionDef& def);
    void MenuClick(QAction* item);

    CommonVar& m_vars;
    MessageSeam& m_msg;
    MainSession m_session;
    QMdiArea* m_mdi = nullptr;
    QHash<QString, QAction*> m_actions;
    QHash<int, QMenu*> m_menus;
    QList<QAction*> m_reportMenuActions; ///< what RebuildReportMenus added to menu 99
    QLabel* m_panels[7] = {};
    QTimer m_timer;
    QPointer<TAboutFrm> m_splash;
    QString m_splashText;
    QHash<QString, ChildFactory> m_children;
    QHash<QString, DialogFactory> m_dialogs;
    LoginRunner m_loginRunner;
    std::function<void()> m_terminateHook;
    std::function<void(const ActionDef&)> m_afterAction;
    bool m_terminated = false;
    bool m_hintToStatus = false;
    QToolBar* m_banner = nullptr;
    QMenu* m_windowMenu = nullptr;
    QList<QAction*> m_windowList;
    QPointer<QProgressDialog> m_updateProgress;
};

/// Registers a module's list window: the action named `windowClass` opens a
/// `W(dataModule, messages)` tagged with the action's code, once logged in.
template <class W> void registerChildWindow(TMainFrm& frame, const char* windowClass) {
    frame.registerChild(QString::fromLatin1(windowClass), [](TMainFrm& f, int tag) -> QWidget* {
        if (!f.MainDM())
            return nullptr;
        auto* w = new W(*f.MainDM(), f.messages());
        w->setProperty("Tag", tag);
        return w;
    });
}

/// Registers a module's modal dialog: `D(dataModule, messages, mainWindow)`.
template <class D> void registerDialogWindow(TMainFrm& frame, const char* windowClass) {
    frame.registerDialog(QString::fromLatin1(windowClass), [](TMainFrm& f, const ActionDef&) -> QDialog* {
        return f.MainDM() ? new D(*f.MainDM(), f.messages(), &f) : nullptr;
    });
}

} // namespace aq
