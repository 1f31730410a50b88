/*
 * Builds the function that turns a connection target into a live connection: the local database in
 * process, or a socket to a host. The function keeps the `vars` pointer, so the object must
 * outlive it.
 */
#include "MainFrm/ServerConnections.h"

#include "MainFrm/Common/AppSettings.h"

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/client/SocketConnection.h"

namespace aq {

ConnectionFactory makeServerConnectionFactory(CommonVar* vars)
{
    return [vars](const ConnectionTarget& t) -> std::unique_ptr<ProviderConnection> {
        if (t.kind == ConnectionTarget::InProcess)
            return std::make_unique<LocalConnection>(t.localDbFile);
        // Checked before the cast to quint16 below, which would silently wrap a port such as 65536
        // to 0.
        if (t.host.trimmed().isEmpty() || t.port <= 0 || t.port > 65535)
            throw ConnectionLost(QStringLiteral("无效的服务器地址: %1:%2").arg(t.host).arg(t.port));
        SocketOptions options;
        if (vars) {
            // Read anew for each connection, so changed settings apply to the next connect.
            const AppSettings::ServerTls tls = AppSettings(*vars).readServerTls();
            options.tls = tls.enabled;
            options.caFile = tls.caFile;
        }
        auto conn = std::make_unique<SocketConnection>(options);
        conn->connectTo(t.host, quint16(t.port));
        return conn;
    };
}

} // namespace aq
