#pragma once
// Aquabill.ini: the workstation's settings beside the program. Every reader
// and writer opens the file, reads or writes its keys and lets go of it
// again; a missing file or section gives the defaults. The file is UTF-8.
// The remembered login password is stored only in EncrypKey's encrypted
// form, never in the clear.

#include <QString>
#include <optional>
#include <stdexcept>

namespace aq {

struct CommonVar;

/// A settings file that could not be written (no permission, full disk).
class SettingsError : public std::runtime_error {
public:
    explicit SettingsError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class AppSettings {
public:
    /// The settings of the program folder (vars.AppPath + "Aquabill.ini").
    explicit AppSettings(CommonVar& vars);
    /// The settings at another path (tests, a second file).
    AppSettings(CommonVar& vars, QString iniPath);

    const QString& path() const { return m_path; }
    static QString fileName() { return QStringLiteral("Aquabill.ini"); }
    /// The default invoice code of a deployment's water invoices.
    static QString defaultWRInvCode() { return QStringLiteral("000000000000"); }

    // [ServerObj]
    /// Reads ServerList (default listDefault), serverName and serverPort into
    /// AppSrvList, AppSrvHost and AppSrvPort, and LocalDatabase (default
    /// AppPath + "aquabill.db") into LocalDbFile. A stored port that is no
    /// port (see toPort) gives the default 211; badPort then receives the
    /// stored text and the answer is false.
    bool readServerObj(const QString& listDefault = QString(), QString* badPort = nullptr);
    /// A port as typed or stored: a number from 0 to 65535, blanks around it
    /// allowed; nullopt for anything else.
    static std::optional<int> toPort(const QString& text);
    /// The default server port.
    static constexpr int kDefaultPort = 211;
    /// Writes ServerList, serverName and serverPort (the login's settings panel).
    void writeServerObj(const QString& serverList, const QString& host, const QString& portText);
    /// How socket connections reach the server: UseTLS (0/1, default 0) and
    /// TlsCaFile, the PEM CA certificates the server's certificate must
    /// chain to (empty: the system's; a relative path is taken from AppPath).
    struct ServerTls {
        bool enabled = false;
        QString caFile;
    };
    ServerTls readServerTls();

    // [Update]
    void readUpdate();
    void writeUpdate(bool autoUpdate, int updateType, const QString& url, const QString& url2);

    // [Login]
    /// UserCode, UserName, SavePSW and the decrypted Password into
    /// CurUserCode, CurUserName, LoginSavePSW and CurPassword. A password
    /// that cannot be decrypted (a file from another account) reads empty.
    void readLogin();
    /// After a successful login: CompanyName, UserCode, SavePSW and the
    /// password's encrypted form when it is remembered, else an empty text.
    /// Throws SettingsError when the password cannot be encrypted; then
    /// nothing of it is written.
    void writeLogin(const QString& companyName, const QString& userCode, bool savePsw, const QString& password);
    /// The own-password change: replaces the remembered password (only while
    /// it is remembered).
    void writeLoginPassword(const QString& password);

    // [SysLogs]
    QString GetLogsDir();
    void SetLogsDir(const QString& folder);

    // [screen], [HCE300], [HT]
    void LoadScreenSet();
    void SaveScreenSet();
    void LoadHCE300Set();
    void SaveHCE300Set();
    void LoadHTSet();
    void SaveHTSet();

    // the operator's own section (named by CurUserCode)
    void LoadInvNoSet();
    void SaveInvNoSet();

    // [BankParam_<bank code>]
    void LoadBankParam(const QString& bankCode);
    void SaveBankParam(const QString& bankCode);

    /// The count of numbers left in a range: last - current + 1 while
    /// first <= current <= last, else the count kept as it is.
    static int leftInRange(int first, int last, int current, int kept);

private:
    CommonVar& m_vars;
    QString m_path;
};

} // namespace aq
