#pragma once
// TLoginFrm: the login dialog the main window shows at start-up and at
// re-login. It connects when needed, lets the operator edit the server list,
// runs the login command and the session start (SessionStart.h), and offers
// removing an operator from the pick list, force offline (Ctrl+F12) and
// unlocking the workstation (Ctrl+F11). TSystemPassFrm asks the unlock password.

#include "MainFrm/Common/DlgComFrm.h"
#include "MainFrm/SessionStart.h"

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace aq {

struct CommonVar;
class MainWindowPort;
class MessageSeam;
class TMainDM;
class TMainFrm;

class TSystemPassFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSystemPassFrm(QWidget* parent = nullptr);
    QLineEdit* Edit1 = nullptr;
};

class TLoginFrm : public TDlgComFrm {
    Q_OBJECT
public:
    /** @param[in] settingsEnabled true at start-up (the settings button and
     *             the remove-operator button work, the exit button ends the
     *             program); false at re-login. */
    TLoginFrm(CommonVar& vars, TMainDM& dm, MessageSeam& messages, MainWindowPort& port, bool settingsEnabled,
              QWidget* parent = nullptr);
    ~TLoginFrm() override;

    QComboBox* edtUserCode = nullptr;
    QLineEdit* edtPass = nullptr;
    QCheckBox* cbSavePSW = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* RzBmpButton1 = nullptr; ///< "设置>>"
    QPushButton* RzBmpButton2 = nullptr; ///< login
    QPushButton* RzBmpButton3 = nullptr; ///< exit
    QPushButton* SpeedButton5 = nullptr; ///< remove operator
    QFrame* Panel2 = nullptr;            ///< connection settings
    QLineEdit* edtServerName = nullptr;
    QLineEdit* edtPort = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* SpeedButton1 = nullptr; ///< add
    QPushButton* SpeedButton2 = nullptr; ///< up
    QPushButton* SpeedButton3 = nullptr; ///< down
    QPushButton* SpeedButton4 = nullptr; ///< delete

    QAction* ActLogin = nullptr;
    QAction* ActCheckOut = nullptr; ///< Ctrl+F12
    QAction* ActCheckIn = nullptr;  ///< Ctrl+F11
    QAction* Action1 = nullptr;     ///< remove operator

    bool SettingsShown = false;
    int TryCount() const { return m_command.TryCount; }
    LoginCommand& command() { return m_command; }
    SessionStart& session() { return m_session; }

    /// Errors of the session start go here (the program's exception handler).
    std::function<void(const QString& message, bool connectionLost)> exceptionHandler;

public slots:
    void ActLoginExecute();
    void ActCheckOutExecute();
    void ActCheckInExecute();
    void Action1Execute();
    void RzBmpButton1Click(); ///< toggles the settings panel
    void RzBmpButton3Click(); ///< exit
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool FormKeyDown(QKeyEvent* event) override;

private:
    void setBusy(bool busy);
    /// A session start that failed: the program's handler at start-up, a
    /// box of the dialog's own at a re-login.
    void reportStartFailure(const QString& message);
    /// The port box holds a port (0-65535); otherwise says so and focuses it.
    bool portAccepted();
    bool chooseCompany(const QString& allowed, QString* code, QString* name);
    QStringList serverList() const;

    CommonVar& m_vars;
    TMainDM& m_dm;
    MessageSeam& m_msg;
    MainWindowPort& m_port;
    LoginCommand m_command;
    SessionStart m_session;
};

/// Shows the login dialog for the main window (its login runner); true when
/// a login completed.
bool runLoginDlg(TMainFrm& frame, bool settingsEnabled);
/** Rewrites the cache files the main window's actions ask for after opening
 *  their window ("after=RewriteAreaBookCache", "after=RewriteRangeCache");
 *  the main window's after-action hook. */
void rewriteCacheAfterAction(TMainFrm& frame, const QString& preset);

} // namespace aq
