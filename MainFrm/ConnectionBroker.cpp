/*
 * Turns the chosen settings into a target, opens it through the factory and hands out the
 * connection it owns.
 */
#include "MainFrm/ConnectionBroker.h"

namespace aq {

ConnectionTarget ConnectionBroker::target() const
{
    ConnectionTarget t;
    if (m_use == Use::CNN_SY) {
        t.kind = ConnectionTarget::Socket;
        t.host = CNN_SY.host;
        t.port = CNN_SY.port;
    } else {
        t.kind = ConnectionTarget::InProcess;
        t.host = DCOM_SY.computerName;
        t.localDbFile = DCOM_SY.localDbFile;
    }
    return t;
}

void ConnectionBroker::connect()
{
    // Dropped before the factory runs, so a failed attempt leaves the broker unconnected instead
    // of on the old link.
    m_conn.reset();
    if (!m_factory)
        throw ConnectionLost(QStringLiteral("no connection factory"));
    auto conn = m_factory(target());
    if (!conn)
        throw ConnectionLost(QStringLiteral("connection refused"));
    m_conn = std::move(conn);
}

ProviderConnection& ConnectionBroker::connection()
{
    if (!m_conn)
        throw ConnectionLost(QStringLiteral("Error reading from socket: not connected"));
    return *m_conn;
}

} // namespace aq
