#pragma once
// The rules of the main window without its widgets: start-up (settings,
// update check, data module, connection with the server-list fallback,
// login), the online poll, the handling of exceptions before and after the
// login, re-login, exit and the clean-up of the operator's cache files.
// TMainFrm binds it to its splash, status bar, menus and child windows
// through MainWindowPort; tests drive it directly or through the window.

#include "MainFrm/ConnectionBroker.h"
#include "MainFrm/Updater.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>

namespace aq {

class ClientDataSet;
struct CommonVar;
class MessageSeam;
class TMainDM;

/// The server's text for a refused login answer ("1" to "6"); empty for any other.
QString refusalText(const QString& answer);
/// The connection as the progress texts name it: "服务器:" host "端口:"
/// port, or for port 0 (the in-process connection) "本地数据库:" and the
/// database's file name.
QString targetText(const QString& host, const QString& port, const QString& localDbFile);
/// Status panel 1: the server host (the local database for port 0), "/"
/// and the operator's name.
QString serverPanelText(const CommonVar& vars);
/// The refusal of a port that is no number from 0 to 65535.
QString badPortText(const QString& port);
/// Copies the operator's row of SY_Users (code, name, company and its parent,
/// may change the password) into the session variables; the company list is
/// left to the caller.
void takeOperatorRow(ClientDataSet& users, CommonVar& vars);

/// What the session needs of its window.
class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;
    /// The splash label's text (writing it repaints the splash).
    virtual QString splashText() const = 0;
    virtual void setSplashText(const QString& text) = 0;
    virtual void setStatusPanel(int index, const QString& text) = 0;
    virtual void setMainCaption(const QString& text) = 0;
    /// Shows or hides menus and actions by the granted codes.
    virtual void applyRights(const QSet<int>& granted) = 0;
    /// Closes every child window, except the one of that object name.
    virtual void closeChildren(const QString& except) = 0;
    /// The login dialog; true when it ended in a completed login.
    virtual bool showLoginDlg(bool settingsEnabled) = 0;
    /// Ends the program (the message loop returns).
    virtual void terminate() = 0;
    /** The update check's transfers as they go: what is fetched, bytes so
     *  far and expected (-1 unknown). False when the operator cancelled. */
    virtual bool updateProgress(const QString& text, qint64 done, qint64 total)
    {
        Q_UNUSED(text);
        Q_UNUSED(done);
        Q_UNUSED(total);
        return true;
    }
    /// The update check's transfers are over (the progress display goes).
    virtual void updateProgressDone() {}
};

/// One entry of the server list ("host:port").
struct ServerEntry {
    QString host;
    int port = 0;
    bool valid = false; ///< false when the port is no number (an entry without ":")
};

/// The session's answer to UserLoginCheck and the session start.
enum class LoginOutcome { Accepted, Refused, Failed, NoRights };

class MainSession {
public:
    MainSession(CommonVar& vars, MessageSeam& messages, MainWindowPort& port, ConnectionFactory factory);
    ~MainSession();

    static QList<ServerEntry> parseServerList(const QString& list);

    /// The start-up of the main window (settings, update check, data module,
    /// connecting, login). Answers true when the session is running; false
    /// when the program ends (declined update, started setup, no login).
    bool formCreate();

    // the steps, in their order
    void readSettings();
    /// false: the program ends.
    bool runUpdateCheck();
    void createDataModule();
    void chooseConnection();
    void connectServer();

    /// The login call and the session start (the login dialog calls it).
    /// message receives the refusal text shown, if any.
    LoginOutcome login(const QString& code, const QString& password, QString* message = nullptr);

    /// The one-second poll. Answers false when it ended the session.
    bool Timer2Timer();
    /// The re-login action: shows the login dialog without its settings and,
    /// when another operator logged in, closes the windows and logs the change.
    void reLogin();

    /// An exception no window handled. Before the login it is logged and
    /// shown (translated); after it only a lost connection is shown, and it
    /// ends the program; everything else is dropped.
    void handleException(const QString& message, bool connectionLost);
    void ApplicationEvents1Exception(const QString& message, bool connectionLost);
    void AppException(const QString& message, bool connectionLost);

    /// The exit question; true when the window may close.
    bool FormCloseQuery();
    /// Destruction: the operator's cache files go when the exit was confirmed.
    void FormDestroy();

    TMainDM* MainDM() { return m_dm.get(); }
    bool LoggedIn = false;
    bool ExitConfirmed = false;
    bool timerEnabled() const { return m_timer; }
    void setTimerEnabled(bool on) { m_timer = on; }
    bool terminated() const { return m_terminated; }

    /// How a fetched setup program is started (tests record it instead).
    std::function<bool(const QString& path)> startProgram;
    /// How an update location is opened (tests may hand in their own).
    std::function<std::unique_ptr<UpdateSource>(int kind, QString location)> makeSource;

private:
    void terminate();
    void applyTarget(const QString& host, int port);
    bool tryConnect(QString* error = nullptr);
    bool startSession(const QString& code, const QString& password);

    CommonVar& m_vars;
    MessageSeam& m_msg;
    MainWindowPort& m_port;
    ConnectionFactory m_factory;
    std::unique_ptr<TMainDM> m_dm;
    bool m_timer = false;
    bool m_terminated = false;
};

} // namespace aq
