#pragma once
// CB_SY: the broker through which every client dataset and wrapper of the
// main program reaches the application server. It holds the settings of the
// two connections — CNN_SY, the socket to aquabill-server, and DCOM_SY,
// which on this platform is the in-process server on a local database file
// (the settings' port 0) — and opens whichever one is chosen.

#include "platform/common/ProviderConnection.h"

#include <QString>
#include <functional>
#include <memory>

namespace aq {

/// What a connection is opened on.
struct ConnectionTarget {
    enum Kind { Socket, InProcess } kind = Socket;
    QString host;        ///< Socket: server host; InProcess: the "computer name" (kept, unused)
    int port = 0;        ///< Socket only
    QString localDbFile; ///< InProcess only: the local database file
};

/// Opens real connections. The program's factory makes SocketConnection and
/// LocalConnection objects; tests may hand in their own. Throws on failure
/// (ConnectionLost or ServerError with the reason).
using ConnectionFactory = std::function<std::unique_ptr<ProviderConnection>(const ConnectionTarget&)>;

struct SocketConnectionSettings {   // CNN_SY
    QString host;
    int port = 0;
};

struct InProcessConnectionSettings { // DCOM_SY
    QString computerName;
    QString localDbFile;
};

class ConnectionBroker {
public:
    enum class Use { CNN_SY, DCOM_SY };

    explicit ConnectionBroker(ConnectionFactory factory) : m_factory(std::move(factory)) {}

    SocketConnectionSettings CNN_SY;
    InProcessConnectionSettings DCOM_SY;

    void setConnection(Use use) { m_use = use; }
    Use connectionInUse() const { return m_use; }

    /// Opens the chosen connection; throws what the factory throws. Opening
    /// while connected first closes the old connection.
    void connect();
    void disconnect() { m_conn.reset(); }
    bool connected() const { return m_conn != nullptr; }
    /// The open connection; throws ConnectionLost when there is none.
    ProviderConnection& connection();
    /// The target the chosen connection would open now.
    ConnectionTarget target() const;

private:
    ConnectionFactory m_factory;
    Use m_use = Use::CNN_SY;
    std::unique_ptr<ProviderConnection> m_conn;
};

} // namespace aq
