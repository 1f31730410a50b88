#pragma once
// The provider layer of the application server, one object per client
// connection (socket or in-process): it owns that connection's session, its
// fetch cursors and its database connection's use. Every public call throws
// server::Error on failure; nothing else escapes.

#include "platform/appserver/ServerSettings.h"
#include "platform/appserver/core/SessionBeat.h"
#include "platform/appserver/db/Dialect.h"
#include "platform/appserver/procedures/Registry.h"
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

    DataPacket open(const QString& provider, const QString& sql, const QVariantMap& params, int packetRecords);
    DataPacket fetchMore(qint64 cursor, int packetRecords);
    void closeCursor(qint64 cursor);
    qint64 execute(const QString& provider, const QString& sql, const QVariantMap& params);
    ApplyResult applyUpdates(const QString& provider, const Delta& delta, int maxErrors);
    CallResult callProcedure(const QString& name, const QVariantList& args);
    QVariant callFunction(const QString& name, const QVariantList& args);
    /// The server object's methods (UserLoginCheck, CheckOnlines, AddSysLogs,
    /// EnabledUser, CheckUser, SynchOAUsers, GetCustDatas, ForceOffline).
    QVariant callMethod(const QString& name, const QVariantList& args, QVariantList* outputs);

    /// Removes this connection's session (connection closed, logout).
    void endSession();
    bool hasSession() const { return !m_sessionId.isEmpty(); }
    const QString& operatorCode() const { return m_operator; }
    /// Replaces the clock (tests of session expiry).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    /// The base table a provider name stands for, empty for the generic
    /// providers ("dCom", "dCom2".."dCom5"); throws Error(args) for a name
    /// that is not a provider name.
    static QString providerTable(const QString& provider);

private:
    struct Cursor {
        QSqlQuery query;
        QList<FieldDef> fields;
        QList<int> hidden;
        bool positioned = false; ///< the query stands on a row not yet sent
    };

    void requireSession();
    DataPacket readPacket(QSqlQuery& query, const QList<FieldDef>& fields, const QList<int>& hidden,
                          int packetRecords, bool positioned);
    DataPacket runSelect(const QString& sql, const QVariantMap& params, int packetRecords);
    void applyDelta(const Delta& delta, ApplyResult& result, int& applied, bool isDetail);
    void applyRow(const class TableDef& table, const Delta& delta, const DeltaRow& row);

    QString userLoginCheck(const QVariantList& args);
    bool checkOnlines(const QVariantList& args);
    bool addSysLogs(const QVariantList& args);
    void enabledUser(const QVariantList& args);
    QString checkUser(const QVariantList& args);
    bool forceOffline(const QVariantList& args);
    int getCustDatas(const QVariantList& args, QVariantList* outputs);
    /// Checks an operator's password (see Methods.cpp); counts the try.
    enum class Check { UnknownCode, Locked, Wrong, Right };
    Check checkPassword(const QString& code, const QString& password, const QString& siteKey, qint64 siteRecNo,
                        QString* storedCode, bool* disabled, bool* siteLocked);
    /// Counts a failed check from a workstation; true when this failure
    /// locked it.
    bool recordFailure(const QString& siteKey, qint64 siteRecNo);
    void writeLog(int kind, const QString& user, int funCode, const QString& site, const QString& ip,
                  const QString& text);

    QSqlDatabase m_db;
    const Dialect& m_dialect;
    ServerSettings m_settings;
    const Registry& m_registry;
    PeerInfo m_peer;
    std::function<QDateTime()> m_clock;

    QString m_sessionId;
    QString m_operator;
    QString m_workIp;
    QString m_siteName;
    QString m_macNo;
    std::unique_ptr<SessionBeat::Entry> m_beat; ///< keeps LastSeen fresh while the session lives

    std::map<qint64, Cursor> m_cursors;
    qint64 m_nextCursor = 1;
};

} // namespace aq::server
