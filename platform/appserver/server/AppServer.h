#pragma once
// The socket server: accepts connections and serves each on a thread of its
// own with its own database connection and provider service.
//
// Bounds: at most maxConnections at once and maxConnectionsPerAddress from
// one peer address; connections without a session take at most
// maxUnboundConnections slots and give the oldest of the address holding the
// most up to a newcomer from another; a connection without a session is closed after loginIdleMs; every request is checked against the connection's
// limits (frame size, inflation, CBOR items and nesting, memory budget)
// before anything is built from it. A failure while serving one connection
// (a refused request, running out of memory, any exception) ends at most
// that connection. With a certificate and key configured every connection is
// TLS.
//
// Stop() closes the listener and lets every connection finish its current
// request; requests still running after stopGraceMs are cancelled in the
// database.

#include "platform/appserver/ServerSettings.h"
#include "platform/appserver/db/DbConfig.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <atomic>
#include <memory>
#include <optional>

namespace aq::server {

class ConnectionWorker;

class AppServer : public QObject {
    Q_OBJECT
public:
    AppServer(DbConfig config, ServerSettings settings, QObject* parent = nullptr);
    ~AppServer() override;

    /// Serves every connection with TLS, with the certificate chain of
    /// `certFile` (PEM; the server's certificate first) and the private key
    /// of `keyFile` (PEM, not encrypted). Call before listen().
    /// @return false with a message when the files cannot be used.
    bool setTls(const QString& certFile, const QString& keyFile, QString* error);
    bool usesTls() const { return m_tls.has_value(); }

    /// Starts listening and ends the sessions a previous run of this server
    /// (same host, address and port) left behind. On failure returns false with a
    /// message that says what to do (a busy port, a port below 1024 without
    /// privileges).
    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const;
    /// The name stored with this server's sessions: "host/address:port pid N".
    const QString& serverName() const { return m_serverName; }
    /// Closes the listener and every connection; blocks until all are done.
    void stop();
    int connectionCount() const { return m_active.load(); }

private:
    class Listener : public QTcpServer {
    public:
        explicit Listener(AppServer* owner) : QTcpServer(owner), m_owner(owner) {}

    protected:
        void incomingConnection(qintptr descriptor) override { m_owner->accept(descriptor); }

    private:
        AppServer* m_owner;
    };

    void accept(qintptr descriptor);
    /// Whether a connection from `address` may come in (empty) or why not;
    /// may take a session-less connection's slot for it. Holds m_mutex.
    QString admit(const QString& address);
    void refuse(qintptr descriptor, const QString& address, const QString& message);
    void reap();
    void endPreviousRun();

    DbConfig m_config;
    ServerSettings m_settings;
    Listener m_listener;
    std::optional<QSslConfiguration> m_tls;
    QString m_serverName;
    QMutex m_mutex;
    QList<ConnectionWorker*> m_workers;
    QHash<QString, int> m_perAddress;
    std::atomic<int> m_active{0};
};

} // namespace aq::server
