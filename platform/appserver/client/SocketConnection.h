#pragma once
// The client's road to an aquabill-server over TCP. Calls block the calling
// thread until the answer arrives; use one object per thread.
//
// Errors: a server's refusal throws aq::ServerError (code() is the family:
// "db", "auth", "session", "args", "proc", "protocol", "limit"); a socket that
// cannot connect, breaks, or stays silent beyond the call time-out throws
// aq::ConnectionLost, and so does a "session" refusal after a successful
// login (the server dropped the session).
//
// Before a login the server closes a connection that stays silent too long;
// the next call then connects again by itself (there is no session to lose).
//
// TLS: with SocketOptions::tls the connection is encrypted and the server's
// certificate must chain to the CA certificates of caFile (PEM), or to the
// system's when caFile is empty, and name the host connected to; otherwise
// connectTo() throws ConnectionLost saying why.

#include "platform/appserver/protocol/Frame.h"
#include "platform/common/ProviderConnection.h"

#include <QCborArray>
#include <QCborValue>
#include <memory>

class QTcpSocket;

namespace aq {

struct SocketOptions {
    int connectTimeoutMs = 5000;
    int callTimeoutMs = 300000;
    qint64 maxFrameBytes = 64ll * 1024 * 1024;
    int compressAbove = 1024;
    bool tls = false; ///< encrypt, and check the server's certificate
    QString caFile;   ///< PEM CA certificates the server's must chain to (empty: the system's)
};

class SocketConnection : public ProviderConnection {
public:
    explicit SocketConnection(SocketOptions options = {});
    ~SocketConnection() override;

    /// Connects (closing any earlier connection). Throws ConnectionLost when
    /// the server cannot be reached within the connect time-out.
    void connectTo(const QString& host, quint16 port);
    void disconnectFromServer();
    bool isConnected() const;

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
    QCborValue call(const QString& op, const QCborArray& args);
    /// Sends one request and waits for its reply; `decode` turns the payload
    /// into the reply head and the result.
    template <typename T, typename Decode>
    T exchange(const QString& op, const QCborArray& args, Decode decode);
    template <typename T, typename Decode>
    T exchangeOnce(const QString& op, const QCborArray& args, Decode decode, bool* closedBeforeLogin);
    /// Writes one request; its id.
    qint64 send(const QString& op, const QCborArray& args);
    /// Waits for the reply to request `id` (see exchange).
    template <typename T, typename Decode>
    T receive(qint64 id, Decode decode, bool* closedBeforeLogin);
    [[noreturn]] void lost(const QString& message);
    /// Before a login: connects again when the server closed the connection.
    void reconnectIfClosed();

    SocketOptions m_options;
    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<protocol::FrameReader> m_reader;
    qint64 m_nextId = 1;
    bool m_loggedIn = false;
    QString m_host;
    quint16 m_port = 0;
};

} // namespace aq
