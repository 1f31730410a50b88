#pragma once
// The login command and the session start without widgets.
//
// LoginCommand is the login dialog's "登录": it checks the typed code,
// counts failed checks, connects (the server box first, then the server
// list), asks the server's UserLoginCheck and shows its answer, and on "0"
// runs the session start. The server keeps its own count of failed checks
// per operator and workstation and locks the workstation; the dialog's count
// only closes the dialog.
//
// SessionStart builds the session after "0": settings, log entry, business
// date, the operator's row, the company choice, rights, company cache,
// status bar, system parameters, the lookup cache files and the period row.
// A failure after "0" logs the new session out again before it passes on;
// at a re-login the running session's values come back and its operator is
// logged in again, so a re-login either takes effect whole or not at all.

#include "MainFrm/Common/CommonVar.h"
#include "platform/common/DataPacket.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace aq {

struct CommonVar;
class MessageSeam;
class MainWindowPort;
class TMainDM;

class SessionStart {
public:
    SessionStart(CommonVar& vars, TMainDM& dm, MessageSeam& messages, MainWindowPort& port);

    /// Label1 of the login dialog.
    std::function<void(const QString&)> progress;
    /** The company chooser: the allowed companies ("own;other;..."); true
     *  with the chosen code and name on OK. */
    std::function<bool(const QString& allowed, QString* code, QString* name)> chooseCompany;

    /// What the session start changes: the session values, the rights and
    /// the shared datasets it reopens.
    struct Saved {
        struct DataSetState {
            QString statement;
            QVariantMap params;
            bool active = false;
        };
        CommonVar vars;
        std::optional<DataPacket> rights; ///< nothing while no rights were loaded
        DataSetState company, params, period;
    };
    Saved save() const;
    /** Puts saved values back. With reopen (the saved operator's session
     *  runs on the server again) the rights, the window's menus, status bar
     *  and caption and the shared datasets follow; errors pass on. */
    void restore(const Saved& saved, bool reopen);

    enum class Result { Started, NoRights };
    /** Runs the fifteen steps. Server and file errors pass on.
     *  @param[in] typedCode the code box as typed (stored in the settings)
     *  @param[in] password  the typed password (memory only; encrypted in
     *                       the settings when savePassword) */
    Result run(const QString& typedCode, const QString& password, bool savePassword);

    /// The length of a customer number by the numbering rule.
    static int custIdLen(int custNoFmt, int areaLen, int booksLen, int recSeq, int dbVerType);
    /// The main window's caption.
    static QString mainCaption(const QString& companyName, const QString& clientVersion);

private:
    void say(const QString& text);
    void readOperator();
    void loadRights();
    void writeCompanyCache();
    void showStatus();
    void readParams();
    void writeLookupCache();
    void openPeriod();

    CommonVar& m_vars;
    TMainDM& m_dm;
    MessageSeam& m_msg;
    MainWindowPort& m_port;
};

/// What the login dialog hands to the login command.
struct LoginInput {
    QString code;     ///< the code box as typed
    QString password; ///< as typed
    bool savePassword = false;
    QString serverBox;      ///< edtServerName
    QString portBox;        ///< edtPort
    QStringList serverList; ///< ListBox1's entries in order
};

class LoginCommand {
public:
    LoginCommand(CommonVar& vars, TMainDM& dm, MessageSeam& messages);

    int TryCount = 0;
    static constexpr int kMaxTries = 3;

    std::function<void(const QString&)> progress;
    /// The server and port boxes show the entry being tried.
    std::function<void(const QString& host, const QString& port)> showServer;
    /// No connection could be made: the settings panel opens (toggles).
    std::function<void()> toggleSettings;

    enum class Outcome {
        Stay,       ///< back to entering (refused, failed, not connected, input refused)
        Accepted,   ///< the session runs; the dialog closes with OK
        Cancelled,  ///< too many tries; the dialog closes with Cancel
        Terminated, ///< no rights: the program ends
    };
    /// Which input the refusal was about (the dialog focuses the code box).
    bool focusCode = false;
    /// The server refused the check or could not answer it (the dialog
    /// empties the password box).
    bool checkRefused = false;
    /// The dialog runs for a re-login: a session is running.
    bool reLogin = false;

    /** The server and port the boxes showed when the open connection was
     *  made (or when the dialog opened on it). At start-up a login with other
     *  boxes (new settings saved in the panel) leaves that connection for the
     *  one asked for. */
    void setConnectedBoxes(const QString& host, const QString& port);

    /** The login command. A failing session start (after "0") logs the new
     *  session out and passes its error on; the dialog stays open. At a
     *  re-login the running session's values are put back first and its
     *  operator logged in again with the password of the running session. */
    Outcome execute(const LoginInput& in, SessionStart& session);

    /// Step 5: connects when not connected, or at start-up when the boxes
    /// name another server; false when no server answered.
    bool connect(const LoginInput& in);

    /** Ends another session of the operator; the server checks code and
     *  password. @return the text shown ("...强制用户离线成功！" or "...不成功！"). */
    QString forceOffline(const QString& code, const QString& password);
    /** Unlocks this workstation; the server checks that the operator holds
     *  the client-management right and the password.
     *  @return the text shown ("...解锁成功！" or "...解锁不成功！"). */
    QString unlock(const QString& code, const QString& password);

    /// The text of a UserLoginCheck answer (empty: none shown).
    static QString answerText(const QString& answer);

private:
    static QString boxesKey(const QString& host, const QString& port);
    QString m_connectedBoxes;
    bool connectTo(const QString& host, const QString& portText);
    /// Logs the running session's operator in again after a failed re-login.
    bool resume(const SessionStart::Saved& saved, SessionStart& session);

    CommonVar& m_vars;
    TMainDM& m_dm;
    MessageSeam& m_msg;
};

} // namespace aq
