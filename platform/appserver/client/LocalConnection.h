#pragma once
// The embedded mode (settings port 0): the server's provider layer runs in
// the client's own process on a local database, without a socket. Same
// sessions, same rules, same answers as the socket connection.
//
// Use the object only from the thread that created it (its database
// connection belongs to that thread). Errors as SocketConnection: a refusal
// throws aq::ServerError; a "session" refusal after a successful login
// throws aq::ConnectionLost.

#include "platform/appserver/ServerSettings.h"
#include "platform/common/ProviderConnection.h"

#include <memory>

namespace aq {

namespace server {
class ProviderService;
}

class LocalConnection : public ProviderConnection {
public:
    /**
     * Opens the database and brings its schema up to date.
     * @param[in] dbLocation "sqlite:FILE" or "postgres:CONNINFO" (a bare path is SQLite)
     * @param[in] settings server tunables (session time-out, login failure limit, ...)
     * @throws aq::ServerError code "db" when the database cannot be opened or
     *         holds no schema yet (initialise it with `aquabill-server --init`).
     */
    explicit LocalConnection(const QString& dbLocation, server::ServerSettings settings = {});
    ~LocalConnection() override;

    DataPacket open(const QString& statement, const QVariantMap& params, int packetRecords = -1,
                    const RowQuery& query = {}) override;
    DataPacket fetchMore(qint64 cursor, int packetRecords) override;
    void closeCursor(qint64 cursor) override;
    qint64 execute(const QString& statement, const QVariantMap& params) override;
    ApplyResult applyUpdates(const QString& statement, const Delta& delta, int maxErrors) override;
    CallResult callProcedure(const QString& name, const QVariantList& args) override;
    QVariant callFunction(const QString& name, const QVariantList& args) override;
    QVariant callMethod(const QString& name, const QVariantList& args, QVariantList* outputs = nullptr) override;

private:
    template <typename F>
    auto guarded(F&& f) -> decltype(f());

    QString m_connectionName;
    std::unique_ptr<server::ProviderService> m_service;
    bool m_loggedIn = false;
};

} // namespace aq
