#include "platform/appserver/server/AppServer.h"

#include "platform/appserver/ServerError.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/protocol/Frame.h"
#include "platform/appserver/server/Dispatcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QTcpSocket>
#include <QThread>

namespace aq::server {

namespace {

bool writeAll(QTcpSocket& socket, const QByteArray& data, const std::atomic<bool>& stop) {
    if (socket.write(data) != data.size())
        return false;
    while (socket.bytesToWrite() > 0) {
        if (socket.state() != QAbstractSocket::ConnectedState || stop.load())
            return false;
        socket.waitForBytesWritten(200);
    }
    return true;
}

} // namespace

class ConnectionWorker : public QThread {
public:
    ConnectionWorker(qintptr descriptor, const DbConfig& config, const ServerSettings& settings, QString serverName,
                     std::atomic<int>& active)
        : m_descriptor(descriptor), m_config(config), m_settings(settings), m_serverName(std::move(serverName)),
          m_active(active) {}
    void requestStop() { m_stop.store(true); }

protected:
    void run() override {
        serve();
        m_active.fetch_sub(1);
    }

private:
    void serve() {
        QTcpSocket socket;
        if (!socket.setSocketDescriptor(m_descriptor))
            return;
        const QString peer = socket.peerAddress().toString() + u':' + QString::number(socket.peerPort());
        const QString connection = uniqueConnectionName(QStringLiteral("aq-conn"));
        try {
            QSqlDatabase db = openDatabase(m_config, m_settings, connection);
            {
                ProviderService service(db, Dialect::forBackend(m_config.backend), m_settings, Registry::standard(),
                                        PeerInfo{peer, m_serverName});
                loop(socket, service, peer);
            }
            db = QSqlDatabase();
        } catch (const Error& e) {
            qWarning().noquote() << peer << "connection refused:" << e.message();
            writeAll(socket, protocol::encodeFrame(errorReply(0, e.code(), e.message()), -1), m_stop);
        }
        closeDatabase(connection);
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(200);
    }

    void loop(QTcpSocket& socket, ProviderService& service, const QString& peer) {
        protocol::FrameReader reader(m_settings.maxFrameBytes);
        QElapsedTimer partialSince;
        while (!m_stop.load()) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(100)) {
                if (socket.state() != QAbstractSocket::ConnectedState) {
                    if (reader.partial())
                        qWarning().noquote() << peer << "closed in the middle of a frame";
                    return;
                }
                if (reader.partial() && partialSince.isValid() && partialSince.elapsed() > m_settings.frameTimeoutMs) {
                    qWarning().noquote() << peer << "frame not completed in time; closing";
                    return;
                }
                continue;
            }
            reader.append(socket.readAll());
            while (auto payload = reader.next()) {
                const QByteArray reply = dispatchRequest(service, *payload, peer);
                if (!writeAll(socket, protocol::encodeFrame(reply, m_settings.compressAbove), m_stop))
                    return;
            }
            if (reader.failed()) {
                qWarning().noquote() << peer << "bad frame:" << reader.error() << "; closing";
                writeAll(socket,
                         protocol::encodeFrame(errorReply(0, QString::fromLatin1(err::kProtocol), reader.error()), -1),
                         m_stop);
                return;
            }
            if (!reader.partial())
                partialSince.invalidate();
            else if (!partialSince.isValid())
                partialSince.start();
        }
    }

    qintptr m_descriptor;
    DbConfig m_config;
    ServerSettings m_settings;
    QString m_serverName;
    std::atomic<int>& m_active;
    std::atomic<bool> m_stop{false};
};

AppServer::AppServer(DbConfig config, ServerSettings settings, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_settings(settings), m_listener(this) {}

AppServer::~AppServer() { stop(); }

bool AppServer::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (m_listener.listen(address, port)) {
        m_serverName = QHostInfo::localHostName() + u':' + QString::number(m_listener.serverPort()) + QStringLiteral(" pid ") +
                       QString::number(QCoreApplication::applicationPid());
        return true;
    }
    if (error) {
        QString message = QStringLiteral("cannot listen on %1 port %2: %3")
                              .arg(address.toString())
                              .arg(port)
                              .arg(m_listener.errorString());
        if (m_listener.serverError() == QAbstractSocket::AddressInUseError)
            message += QStringLiteral(" (another program uses the port; stop it or choose another with --port)");
        else if (port < 1024 && m_listener.serverError() == QAbstractSocket::SocketAccessError)
            message += QStringLiteral(" (ports below 1024 need privileges on Linux: run with CAP_NET_BIND_SERVICE, "
                                      "or choose a port of 1024 or above with --port and set the clients' serverPort)");
        *error = message;
    }
    return false;
}

quint16 AppServer::port() const { return m_listener.serverPort(); }

void AppServer::accept(qintptr descriptor) {
    reap();
    if (m_active.load() >= m_settings.maxConnections) {
        QTcpSocket socket;
        if (socket.setSocketDescriptor(descriptor)) {
            qWarning().noquote() << "connection from" << socket.peerAddress().toString()
                                 << "refused: too many connections";
            std::atomic<bool> stop{false};
            writeAll(socket,
                     protocol::encodeFrame(errorReply(0, QString::fromLatin1(err::kLimit),
                                                      QStringLiteral("服务器连接数已满,请稍后再试!")),
                                           -1),
                     stop);
            socket.disconnectFromHost();
        }
        return;
    }
    m_active.fetch_add(1);
    auto* worker = new ConnectionWorker(descriptor, m_config, m_settings, m_serverName, m_active);
    {
        QMutexLocker lock(&m_mutex);
        m_workers.append(worker);
    }
    worker->start();
}

void AppServer::reap() {
    QMutexLocker lock(&m_mutex);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if ((*it)->isFinished()) {
            (*it)->wait();
            delete *it;
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void AppServer::stop() {
    m_listener.close();
    QList<ConnectionWorker*> workers;
    {
        QMutexLocker lock(&m_mutex);
        workers.swap(m_workers);
    }
    for (ConnectionWorker* w : workers)
        w->requestStop();
    for (ConnectionWorker* w : workers) {
        w->wait();
        delete w;
    }
}

} // namespace aq::server
