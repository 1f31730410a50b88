#pragma once
// The provider layer of the application server, one object per client
// connection (socket or in-process): it owns that connection's session, its
// fetch cursors and its database connection's use. Every public call throws
// server::Error on failure; nothing else escapes.

#include "platform/appserver/ServerSettings.h"
#include "platform/appserver/core/SessionBeat.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/db/Dialect.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/catalog/StatementCatalog.h"
#include "platform/common/Condition.h"
#include "platform/common/DataPacket.h"

#include <QDateTime>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <functional>
#include <map>
#include <memory>

namespace aq::server {

struct PeerInfo {
    QString address;    ///< socket peer, empty in-process
    QString serverName; ///< this server process, stored with its sessions
};

class ProviderService {
public:
    ProviderService(QSqlDatabase db, const Dialect& dialect, const ServerSettings& settings,
                    const Registry& registry = Registry::standard(), PeerInfo peer = {});
    ~ProviderService();
    ProviderService(const ProviderService&) = delete;
    ProviderService& operator=(const ProviderService&) = delete;

    /// Runs a declared select with the client's values, condition and order.
    /// At most kMaxPacketRows rows come back at once (packetRecords < 0 or
    /// larger asks for as many); the rest wait in a cursor.
    DataPacket open(const QString& statement, const QVariantMap& params, int packetRecords,
                    const RowQuery& query = {});
    DataPacket fetchMore(qint64 cursor, int packetRecords);
    void closeCursor(qint64 cursor);
    /// Runs a declared command; answers the rows it changed.
    qint64 execute(const QString& statement, const QVariantMap& params);
    /// Writes a delta to the tables the select declares (see docs/server.md).
    ApplyResult applyUpdates(const QString& statement, const Delta& delta, int maxErrors);

    static constexpr int kMaxPacketRows = 5000;
    CallResult callProcedure(const QString& name, const QVariantList& args);
    QVariant callFunction(const QString& name, const QVariantList& args);
    /// The server object's methods (UserLoginCheck, CheckOnlines, AddSysLogs,
    /// EnabledUser, CheckUser, SynchOAUsers, GetCustDatas, ForceOffline).
    QVariant callMethod(const QString& name, const QVariantList& args, QVariantList* outputs);

    /// Removes this connection's session (connection closed, logout).
    void endSession();
    bool hasSession() const { return !m_sessionId.isEmpty(); }
    const QString& operatorCode() const { return m_operator; }
    /// Called when the connection for fetch cursors opens (SQLite), so that
    /// a server stopping can cancel what runs on it too.
    void onReaderOpened(std::function<void(QSqlDatabase&)> hook) { m_readerHook = std::move(hook); }
    /// While set, open() and fetchMore() hand each row read from a query to
    /// `sink` as it is read and return their packets without those rows: the
    /// server writes them to the wire without holding a packet of them.
    void setRowSink(std::function<void(const Row&)> sink) { m_rowSink = std::move(sink); }
    /// Replaces the clock (tests of session expiry).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    struct Cursor {
        QSqlQuery query;
        QList<FieldDef> fields;
        QList<int> hidden;
        bool positioned = false; ///< the query stands on a row not yet sent
        bool stored = false;     ///< a stored statement's rows (row and time limits)
        qint64 sent = 0;         ///< rows sent so far (stored statements)
    };

    /// Runs a stored statement (a report's, a pick list's) read only, as
    /// docs/server.md "Stored statements" tells; `keepCursor` false reads
    /// every row (up to the row limit) into the packet.
    DataPacket runStored(const QString& sql, const QVariantMap& values, bool bindsCompany, int packetRecords,
                         bool keepCursor);
    DataPacket readStored(Cursor& cursor, int packetRecords, bool keepCursor);
    /// Ends the stored statement's transaction (PostgreSQL), forgetting its cursor.
    void endStored();
    QSqlDatabase storedDb();
    /// Erases a cursor, ending a stored statement's transaction with it.
    void dropCursor(std::map<qint64, Cursor>::iterator it);

    /// Refuses a call without a live session: the session row is read once
    /// per client request (SessionChecked covers the calls a request makes).
    void requireSession();
    /// While it lives, the request's session check stands for the calls the
    /// request itself makes (GetCustDatas' statements and procedures).
    class SessionChecked {
    public:
        explicit SessionChecked(ProviderService& s) : m_s(s), m_was(s.m_sessionChecked) { s.m_sessionChecked = true; }
        ~SessionChecked() { m_s.m_sessionChecked = m_was; }
        SessionChecked(const SessionChecked&) = delete;
        SessionChecked& operator=(const SessionChecked&) = delete;

    private:
        ProviderService& m_s;
        bool m_was;
    };
    DataPacket readPacket(QSqlQuery& query, const QList<FieldDef>& fields, const QList<int>& hidden,
                          int packetRecords, bool positioned);
    DataPacket runSelect(const statements::Statement& statement, const QVariantMap& params, int packetRecords,
                         const RowQuery& query);
    /// open() of every row, for the server's own methods.
    DataPacket selectAll(const QString& statement, const QVariantMap& params);
    void checkDeltaRights(const statements::Statement& statement, const Delta& delta);
    void applyDelta(const statements::Statement& statement, const Delta& delta, ApplyResult& result, int& applied);
    void applyRow(const class TableDef& table, const statements::TableWrite& write, const Delta& delta,
                  const DeltaRow& row);
    /// The declared owner's company, field rights and delete guards of one row.
    void checkRowRules(const class TableDef& table, const statements::TableWrite& write, const Delta& delta,
                       const DeltaRow& row, const QList<const struct ColumnDef*>& columns);

    /// Rights and companies of the session's operator, read once a while.
    bool holdsRight(int functionCode);
    void requireRight(int functionCode);
    /// The statement's right, or one of its further rights.
    void requireStatementRight(const statements::Statement& statement);
    bool companyAllowed(const QString& company);
    void refreshOperatorCache();

    QString userLoginCheck(const QVariantList& args);
    bool checkOnlines(const QVariantList& args);
    bool addSysLogs(const QVariantList& args);
    void enabledUser(const QVariantList& args);
    QString checkUser(const QVariantList& args);
    void changeOwnPassword(const QVariantList& args);
    bool forceOffline(const QVariantList& args);
    int getCustDatas(const QVariantList& args, QVariantList* outputs);
    /// Checks an operator's password (see Methods.cpp); counts the try.
    enum class Check { UnknownCode, Locked, Wrong, Right };
    Check checkPassword(const QString& code, const QString& password, const QString& siteKey, qint64 siteRecNo,
                        QString* storedCode, bool* disabled, bool* siteLocked);
    /// Counts a failed check from a workstation; true when this failure
    /// locked it.
    bool recordFailure(const QString& siteKey, qint64 siteRecNo);
    /// The counter key of the connecting address ("@" and the peer's IP
    /// address), empty in-process.
    QString addressKey() const;
    /// Waits for (or refuses) the next log entry of the session: see ServerSettings::logsPerSecond.
    void paceLogEntry();
    void writeLog(int kind, const QString& user, int funCode, const QString& site, const QString& ip,
                  const QString& text);

    /// The connection selects run on: m_db, or one of its own (separateReader).
    QSqlDatabase readDb();
    /// A procedure's context on `db` (under the client `access` it runs in):
    /// the session's operator, companies, company and date, and the
    /// connection's kept statements.
    ProcContext procContext(QSqlDatabase db, Dialect::ClientAccess access = Dialect::ClientAccess::None);
    /// Runs a read procedure's or function's body in a read transaction
    /// under the client read access (docs/server.md "Procedures").
    void reading(const std::function<void(ProcContext&)>& body);

    QSqlDatabase m_db;
    QSqlDatabase m_reader;
    QString m_readerName;
    QSqlDatabase m_stored;      ///< PostgreSQL: the stored statements' own connection
    QString m_storedName;
    qint64 m_storedCursor = -1; ///< PostgreSQL: the cursor whose transaction is open (0: none kept)
    std::function<void(QSqlDatabase&)> m_readerHook;
    std::function<void(const Row&)> m_rowSink;
    const Dialect& m_dialect;
    ServerSettings m_settings;
    const Registry& m_registry;
    PeerInfo m_peer;
    std::function<QDateTime()> m_clock;

    QString m_sessionId;
    bool m_sessionChecked = false; ///< the running request has read its session row (SessionChecked)
    QString m_operator;
    QString m_workIp;
    QString m_siteName;
    QString m_macNo;
    std::unique_ptr<SessionBeat::Entry> m_beat; ///< keeps LastSeen fresh while the session lives

    double m_logTokens = 0;    ///< log entries the session may write at once now
    QDateTime m_logRefilled;    ///< when m_logTokens was last refilled

    QString m_cacheOperator;
    QDateTime m_cacheTime;
    QHash<int, bool> m_rightCache;
    QStringList m_companies;
    bool m_allCompanies = false;
    QString m_ownCompany; ///< the operator's own company
    QDate m_loginDate;    ///< the business date: the database server's date at login

    std::map<qint64, Cursor> m_cursors;
    qint64 m_nextCursor = 1;
    PreparedStatements m_prepared; ///< the session check's and the selects' statements, per connection
    KeptStatements m_kept;         ///< procedures' and functions' statements, per connection
};

} // namespace aq::server
