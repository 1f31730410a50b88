/*
 * Accepts sockets and hands each admitted one to a ConnectionWorker, a thread that reads frames,
 * checks them against the limits, passes them to dispatchRequest and writes the replies. accept()
 * first reaps finished workers, then lets admit() decide. The worker list and the counts per
 * address are shared under m_mutex, while stop, eviction and session state cross threads as
 * atomics in the worker. A running statement is cancelled through a callback with a mutex of its
 * own. setTls() comes before listen(), because a worker copies the TLS configuration when it is
 * created.
 */
#include "platform/appserver/server/AppServer.h"

#include "platform/appserver/ServerError.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/protocol/Codec.h"
#include "platform/appserver/protocol/Frame.h"
#include "platform/appserver/server/Dispatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <csignal>
#include <pthread.h>
#include <sys/socket.h>

namespace aq::server {

namespace {
namespace app_server_cpp {

// Queues the data and blocks until the socket has passed it all on. False means that the
// connection dropped or a stop was requested with bytes still pending, so the peer may have
// received only a part.
bool writeAll(QTcpSocket& socket, const QByteArray& data, const std::atomic<bool>& stop) {
    if (socket.write(data) != data.size())
        return false;
    while (socket.bytesToWrite() > 0) {
        if (socket.state() != QAbstractSocket::ConnectedState || stop.load())
            return false;
        // Waiting in slices of 200 ms brings the loop back to the stop flag and the connection
        // state, so a client that does not read cannot hold the thread after a stop.
        socket.waitForBytesWritten(200);
    }
    return true;
}

// The peer's address, without the IPv4-in-IPv6 form, for counting.
QString peerAddressOf(qintptr descriptor) {
    // The bare descriptor is asked because accept() needs the address before a socket object
    // exists. On failure the result is empty, and such connections share one count under the empty
    // key.
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return QString();
    QHostAddress address(reinterpret_cast<const sockaddr*>(&storage));
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        address = QHostAddress(v4);
    return address.toString();
}

// A peer that vanished without closing (power cut, cable) is noticed within
// about half a minute, so its session ends too.
void keepAlive(qintptr descriptor) {
    const int fd = int(descriptor);
    // The times are in seconds: after 15 idle seconds probes go out 5 seconds apart, and 3
    // unanswered ones end the connection, 15 + 3 * 5 = 30 seconds in all.
    const int on = 1, idle = 15, interval = 5, count = 3;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

QByteArray limitReply(qint64 id, const QString& message) {
    return errorReply(id, QString::fromLatin1(err::kLimit), message);
}

} // namespace app_server_cpp
} // namespace

// One connection's thread. The server steers it through requestStop() and evict(), which set flags
// that loop() polls, and through cancelQuery(), which reaches a database call that could not see a
// flag. The counter passed by reference belongs to AppServer, and stop() waits for the thread
// before that can go away.
class ConnectionWorker : public QThread {
public:
    ConnectionWorker(qintptr descriptor, QString address, const DbConfig& config, const ServerSettings& settings,
                     const std::optional<QSslConfiguration>& tls, QString serverName, std::atomic<int>& active)
        : m_descriptor(descriptor), m_address(std::move(address)), m_config(config), m_settings(settings), m_tls(tls),
          m_serverName(std::move(serverName)), m_active(active) {}
    void requestStop() { m_stop.store(true); }
    /// Whether the connection holds a session (it then keeps its slot).
    bool bound() const { return m_bound.load(); }
    /// Takes the slot of a connection without a session back: it is told
    /// and closed, unless it has logged in meanwhile.
    void evict() { m_evicted.store(true); }
    bool evicted() const { return m_evicted.load(); }
    /// Makes the statement running for this connection fail (server stop).
    void cancelQuery() {
        // The lock is held during the call, so forgetCanceller() waits for a cancel in progress
        // before the worker goes on to release its database connection.
        QMutexLocker lock(&m_cancelMutex);
        if (m_cancel)
            m_cancel();
    }
    const QString& address() const { return m_address; }

protected:
    void run() override {
        // Stop signals belong to the main thread: delivered here they would
        // interrupt a wait of the database driver.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        // An exception leaving run() would end the whole process. Catching every kind here also
        // makes sure that the count below is lowered after a failure.
        try {
            serve();
        } catch (const std::bad_alloc&) {
            qWarning().noquote() << m_address << "connection ran out of memory; closed";
        } catch (const std::exception& e) {
            qWarning().noquote() << m_address << "connection failed:" << e.what();
        } catch (...) {
            qWarning().noquote() << m_address << "connection failed";
        }
        m_active.fetch_sub(1);
    }

private:
    // Sets up socket, TLS and database, then stays in loop() until the connection is over. On a
    // normal end the service is destroyed first, then the canceller is forgotten, the local
    // database handle is emptied and the named connection is closed.
    void serve() {
        // Created here and not in the constructor, because a Qt socket belongs to the thread that
        // creates it and the constructor runs on the accepting thread.
        std::unique_ptr<QTcpSocket> socket;
        if (m_tls) {
            auto ssl = std::make_unique<QSslSocket>();
            ssl->setSslConfiguration(*m_tls);
            socket = std::move(ssl);
        } else {
            socket = std::make_unique<QTcpSocket>();
        }
        if (!socket->setSocketDescriptor(m_descriptor))
            return;
        app_server_cpp::keepAlive(m_descriptor);
        // Qt's buffer takes no more from the kernel than this before the
        // frame reader has had its look at the bytes.
        socket->setReadBufferSize(256 * 1024);
        const QString peer = socket->peerAddress().toString() + u':' + QString::number(socket->peerPort());
        if (m_tls) {
            auto* ssl = static_cast<QSslSocket*>(socket.get());
            ssl->startServerEncryption();
            // The handshake gets as much time as a login; the login clock itself starts later, in
            // loop().
            if (!ssl->waitForEncrypted(m_settings.loginIdleMs)) {
                qWarning().noquote() << peer << "TLS handshake failed:" << ssl->errorString();
                socket->abort();
                return;
            }
        }
        // A Qt database connection has a name and may be used only by the thread that opened it,
        // so each worker opens its own under a unique name.
        const QString connection = uniqueConnectionName(QStringLiteral("aq-conn"));
        try {
            QSqlDatabase db = openDatabase(m_config, m_settings, connection);
            const Dialect& dialect = Dialect::forBackend(m_config.backend);
            {
                // Set before loop() begins, so a stop can cancel from the first request on.
                QMutexLocker lock(&m_cancelMutex);
                m_cancel = dialect.canceller(db);
            }
            try {
                ProviderService service(db, dialect, m_settings, Registry::standard(), PeerInfo{peer, m_serverName});
                // Selects may run on a connection of their own: stopping cancels them too.
                service.onReaderOpened([this, &dialect](QSqlDatabase& reader) {
                    const auto readerCancel = dialect.canceller(reader);
                    QMutexLocker lock(&m_cancelMutex);
                    // The new callback wraps the previous one, so a single cancelQuery() reaches
                    // the statements of both connections.
                    m_cancel = [writer = m_cancel, readerCancel] {
                        if (writer)
                            writer();
                        if (readerCancel)
                            readerCancel();
                    };
                });
                loop(*socket, service, peer);
            } catch (...) {
                // Clears the callback while db still exists; unwinding releases the handle after
                // this block.
                forgetCanceller();
                throw;
            }
            forgetCanceller();
            // Qt expects no QSqlDatabase copy to be in use when a named connection is removed, so
            // the local one is emptied first.
            db = QSqlDatabase();
        } catch (const Error& e) {
            forgetCanceller();
            qWarning().noquote() << peer << "connection refused:" << e.message();
            // The notice carries id 0 because it answers no request. Errors of single requests do
            // not arrive here, since dispatchRequest turns them into replies.
            app_server_cpp::writeAll(*socket, protocol::encodeFrame(errorReply(0, e.code(), e.message()), -1), m_stop);
        } catch (...) {
            // The closing lines below are skipped by the rethrow, so the database connection has
            // to be closed here. run() logs the exception.
            closeDatabase(connection);
            socket->abort();
            throw;
        }
        closeDatabase(connection);
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(200);
    }

    void forgetCanceller() {
        QMutexLocker lock(&m_cancelMutex);
        m_cancel = nullptr;
    }

    // Reads, answers and watches the clocks until the peer leaves, a limit is broken or a stop is
    // requested. Requests are handled one at a time, so replies leave in the order of the requests
    // even when several frames arrive together.
    void loop(QTcpSocket& socket, ProviderService& service, const QString& peer) {
        protocol::FrameReader reader(m_settings.preLoginFrameBytes, m_settings.maxInflateRatio);
        bool bound = false;
        QElapsedTimer partialSince;
        // A connection must log in within loginIdleMs of connecting (or of
        // losing its session), whatever it sends meanwhile.
        QElapsedTimer unboundSince;
        unboundSince.start();
        const auto loginLate = [&] {
            // The limit itself still passes: with loginIdleMs at 30000, a connection without a
            // session stays at 30000 ms and is closed at 30001.
            if (service.hasSession() || unboundSince.elapsed() <= m_settings.loginIdleMs)
                return false;
            qWarning().noquote() << peer << "no login in time; closing";
            app_server_cpp::writeAll(socket, protocol::encodeFrame(app_server_cpp::limitReply(0, QStringLiteral("连接空闲超时,请重新连接!")), -1),
                     m_stop);
            return true;
        };
        // The server took this connection's slot for a newcomer: only a
        // connection without a session gives it up.
        const auto evictedNow = [&] {
            if (!m_evicted.load())
                return false;
            if (service.hasSession()) {
                m_evicted.store(false); // logged in first: the slot is a session's
                return false;
            }
            qWarning().noquote() << peer << "slot taken for another address; closing";
            const QByteArray notice = app_server_cpp::limitReply(0, QStringLiteral("服务器连接数已满,请稍后再试!"));
            app_server_cpp::writeAll(socket, protocol::encodeFrame(notice, -1), m_stop);
            return true;
        };
        while (!m_stop.load()) {
            if (evictedNow())
                return;
            // Waits at most 100 ms a round, so a stop, an eviction and the time limits are noticed
            // on a silent connection too. Bytes already buffered skip the wait, because
            // waitForReadyRead() reports only new arrivals.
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
                if (loginLate())
                    return;
                continue;
            }
            reader.append(socket.readAll());
            while (auto payload = reader.next()) {
                // Asked again for each frame, because a client that sends without pause may never
                // reach the idle branch above. A login that comes too late is thus not carried
                // out.
                if (loginLate() || evictedNow())
                    return;
                const QByteArray reply = handle(service, *payload, peer, bound);
                // A session raises the bounds to what its work needs; without
                // one (before login, after logout) only login calls fit. The
                // slot counts as a session's before the client hears of it.
                if (service.hasSession() != bound) {
                    // The comparison catches login and logout alike. The local flag picks the
                    // limits of the next request, and m_bound is the copy that admit() reads from
                    // the accepting thread. After a logout the login clock starts anew.
                    bound = service.hasSession();
                    m_bound.store(bound);
                    if (!bound)
                        unboundSince.restart();
                    reader.setLimits(bound ? m_settings.maxFrameBytes : m_settings.preLoginFrameBytes,
                                     m_settings.maxInflateRatio);
                }
                if (!app_server_cpp::writeAll(socket, protocol::encodeFrame(reply, m_settings.compressAbove), m_stop))
                    return;
            }
            // Frames completed before the bad one have been answered by now. The connection ends
            // here, whereas a request refused in handle() leaves it open, because that frame was
            // read whole.
            if (reader.failed()) {
                qWarning().noquote() << peer << "bad frame:" << reader.error() << "; closing";
                app_server_cpp::writeAll(socket,
                         protocol::encodeFrame(errorReply(0, QString::fromLatin1(err::kProtocol), reader.error()), -1),
                         m_stop);
                return;
            }
            // The clock starts when a round leaves part of a frame behind. Further bytes do not
            // restart it; it is cleared once nothing partial is left.
            if (!reader.partial())
                partialSince.invalidate();
            else if (!partialSince.isValid())
                partialSince.start();
        }
    }

    // One request: its bytes are checked against the connection's limits
    // before anything is built from them.
    QByteArray handle(ProviderService& service, const QByteArray& payload, const QString& peer, bool bound) {
        protocol::DecodeLimits limits;
        limits.maxDepth = m_settings.maxCborDepth;
        // Before login the budget is also capped at the cost of one item for each byte a pre-login
        // frame may have.
        const qint64 budget = bound ? m_settings.connectionBudgetBytes
                                    : qMin(m_settings.connectionBudgetBytes, m_settings.preLoginFrameBytes * kDecodedItemBytes);
        // Twice the payload is taken off before the rest is divided among the items. If an item
        // cost 100, a budget of 10000 and a payload of 1000 would give (10000 - 2000) / 100 = 80
        // items. A payload of 6000 would give a negative number, which becomes 0.
        limits.maxItems = qMax<qint64>(0, (budget - 2 * payload.size()) / kDecodedItemBytes);
        try {
            protocol::scanCbor(payload, limits);
        } catch (const protocol::CodecLimitError& e) {
            qWarning().noquote() << peer << "request refused:" << e.message();
            // The limit error knows the request's id, so the client can match the refusal to its
            // call; a malformed payload is answered with id 0.
            return app_server_cpp::limitReply(e.requestId(), QStringLiteral("请求超出服务器的限制: %1").arg(e.message()));
        } catch (const protocol::CodecError& e) {
            qWarning().noquote() << peer << "malformed request:" << e.message();
            return errorReply(0, QString::fromLatin1(err::kProtocol), e.message());
        }
        return dispatchRequest(service, payload, peer);
    }

    qintptr m_descriptor;
    // The key under which m_perAddress counts this connection; reap() needs it to lower that
    // count.
    QString m_address;
    DbConfig m_config;
    ServerSettings m_settings;
    std::optional<QSslConfiguration> m_tls;
    QString m_serverName;
    std::atomic<int>& m_active;
    // The server thread sets m_stop and m_evicted for the worker to read, and m_bound goes the
    // other way. The worker clears m_evicted itself when a login came first.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_bound{false};
    std::atomic<bool> m_evicted{false};
    // Guards m_cancel, which the worker sets and clears while stop() may call it from another
    // thread.
    QMutex m_cancelMutex;
    std::function<void()> m_cancel;
};

AppServer::AppServer(DbConfig config, ServerSettings settings, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_settings(settings), m_listener(this) {
    setMaxConcurrentHashes(m_settings.maxConcurrentHashes);
}

// After an explicit stop() the worker list is empty, so the second call has nothing left to wait
// for.
AppServer::~AppServer() { stop(); }

// Each check returns early with its message, and m_tls is assigned only at the end, so a failed
// call leaves the earlier state in place.
bool AppServer::setTls(const QString& certFile, const QString& keyFile, QString* error) {
    auto failWith = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (!QSslSocket::supportsSsl())
        return failWith(QStringLiteral("TLS is not available (no TLS backend for Qt)"));
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certFile, QSsl::Pem);
    if (chain.isEmpty())
        return failWith(QStringLiteral("no PEM certificate in %1").arg(certFile));
    QFile f(keyFile);
    if (!f.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("cannot read %1: %2").arg(keyFile, f.errorString()));
    const QByteArray pem = f.readAll();
    // QSslKey must be told the algorithm in advance, so EC is tried first and RSA when that gives
    // a null key. An encrypted key is null both times, as no passphrase is passed.
    QSslKey key(pem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        return failWith(QStringLiteral("no unencrypted PEM private key (RSA or EC) in %1").arg(keyFile));
    if (chain.first().publicKey().algorithm() != key.algorithm())
        return failWith(QStringLiteral("the key in %1 does not belong to the certificate in %2").arg(keyFile, certFile));
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setLocalCertificateChain(chain);
    c.setPrivateKey(key);
    c.setPeerVerifyMode(QSslSocket::VerifyNone); // clients prove themselves by logging in
    c.setProtocol(QSsl::TlsV1_2OrLater);
    m_tls = c;
    return true;
}

bool AppServer::listen(const QHostAddress& address, quint16 port, QString* error) {
    // The name is built after binding because with port 0 the system picks the port. Ending old
    // sessions waits for the bind too: a start that fails because another process holds the port
    // must not delete that process's sessions.
    if (m_listener.listen(address, port)) {
        // Host, listening address and port name this server across its runs.
        m_serverName = QHostInfo::localHostName() + u'/' + address.toString() + u':' +
                       QString::number(m_listener.serverPort()) + QStringLiteral(" pid ") +
                       QString::number(QCoreApplication::applicationPid());
        endPreviousRun();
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

// Sessions stored by an earlier process on this host, address and port
// belong to a run that ended without closing them (a crash): their clients
// are gone.
void AppServer::endPreviousRun() {
    // Keeps the name up to and including " pid ", which is 5 characters long. "h/a:90 pid 7" gives
    // "h/a:90 pid ", which matches "h/a:90 pid 5" but not "h/a:900 pid 5". The process id then
    // tells this run's own rows from the old ones.
    const QString prefix = m_serverName.left(m_serverName.indexOf(QStringLiteral(" pid ")) + 5);
    const QString name = uniqueConnectionName(QStringLiteral("aq-start"));
    try {
        QSqlDatabase db = openDatabase(m_config, m_settings, name);
        const Dialect& dialect = Dialect::forBackend(m_config.backend);
        QStringList ended;
        {
            // The ids are collected and the query is destroyed before the deletes begin, so no row
            // is deleted under an open read.
            QSqlQuery q = runSql(db, QStringLiteral("SELECT SessionID, ServerName FROM SY_Online"));
            while (q.next()) {
                const QString server = q.value(1).toString();
                if (server.startsWith(prefix) && server != m_serverName)
                    ended << q.value(0).toString();
            }
        }
        for (const QString& id : std::as_const(ended))
            runStatement(db, dialect, QStringLiteral("DELETE FROM SY_Online WHERE SessionID = :s"),
                         {{QStringLiteral("s"), id}});
        if (!ended.isEmpty())
            qInfo().noquote() << "ended" << ended.size() << "sessions of this server's previous run";
        db = QSqlDatabase();
    } catch (const Error& e) {
        // A failure here does not keep the server from starting; rows not yet deleted stay in the
        // table.
        qWarning().noquote() << "cannot end the sessions of the previous run:" << e.message();
    }
    closeDatabase(name);
}

quint16 AppServer::port() const { return m_listener.serverPort(); }

// Runs on the accepting thread, so the wait for the notice is kept to 200 ms. A refused connection
// gets no worker and is not counted for its address.
void AppServer::refuse(qintptr descriptor, const QString& address, const QString& message) {
    using namespace app_server_cpp;
    qWarning().noquote() << "connection from" << address << "refused:" << message;
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(descriptor))
        return;
    if (!m_tls) {
        // A TLS client could not read a plain answer; it just sees the close.
        socket.write(protocol::encodeFrame(limitReply(0, message), -1));
        socket.waitForBytesWritten(200);
    }
    socket.disconnectFromHost();
}

// Who may connect: at most maxConnections at once and maxConnectionsPerAddress
// from one address; connections without a session (not logged in yet) at
// most maxUnboundConnections, so the other slots stay with logged-in
// sessions. When no slot is free, a newcomer takes the oldest session-less
// connection of the address that holds the most of them, as long as that
// address holds more than the newcomer's would: addresses reconnecting
// sockets in a loop share the pre-login slots among themselves, and a client
// from another address still gets in to log in.
QString AppServer::admit(const QString& address) {
    // Counted afresh from the worker list on each call. An evicted worker is left out at once
    // although its thread may still be closing, so for a moment more than maxConnections threads
    // can exist.
    int live = 0, unbound = 0, unboundHere = 0;
    QHash<QString, QList<ConnectionWorker*>> unboundBy; // oldest first
    for (ConnectionWorker* w : std::as_const(m_workers)) {
        // A connection told to go is as good as gone, unless it logged in first.
        if (w->isFinished() || (w->evicted() && !w->bound()))
            continue;
        ++live;
        if (w->bound())
            continue;
        ++unbound;
        unboundBy[w->address()] << w;
        if (w->address() == address)
            ++unboundHere;
    }
    // Comes before the slots, so a full address is refused and evicts nobody. This count still
    // includes evicted connections until reap() has removed them.
    if (m_perAddress.value(address) >= m_settings.maxConnectionsPerAddress)
        return QStringLiteral("来自此地址的连接数已满,请稍后再试!");
    // Zero or less stands for half of maxConnections: 100 gives 50, and 1 gives max(1, 0) = 1,
    // which leaves a slot to log in through.
    const int unboundSlots =
        m_settings.maxUnboundConnections > 0 ? m_settings.maxUnboundConnections : std::max(1, m_settings.maxConnections / 2);
    if (live < m_settings.maxConnections && unbound < unboundSlots)
        return QString();
    const QList<ConnectionWorker*>* most = nullptr;
    for (auto it = unboundBy.cbegin(); it != unboundBy.cend(); ++it)
        if (!most || it->size() > most->size())
            most = &it.value();
    // If another address holds 3 and the newcomer's holds 1, then 3 > 2 and one moves over,
    // leaving 2 and 2. With 2 against 1 the newcomer is refused, since a swap would only reverse
    // the imbalance. An address that itself holds the most cannot evict its own.
    if (!most || most->size() <= unboundHere + 1)
        return QStringLiteral("服务器连接数已满,请稍后再试!");
    ConnectionWorker* oldest = most->first();
    qWarning().noquote() << "no free slot: the oldest connection without a session of" << oldest->address()
                         << "makes room for" << address;
    // Only sets the flag; the worker sends the notice and closes when its loop next looks.
    oldest->evict();
    return QString();
}

void AppServer::accept(qintptr descriptor) {
    using namespace app_server_cpp;
    // Ended connections would otherwise still count against their address. Until the next
    // connection arrives, finished workers simply stay in the list.
    reap();
    const QString address = peerAddressOf(descriptor);
    {
        QMutexLocker lock(&m_mutex);
        const QString refusal = admit(address);
        if (!refusal.isEmpty()) {
            // Released first because refuse() can wait on the socket and needs nothing the mutex
            // guards.
            lock.unlock();
            refuse(descriptor, address, refusal);
            return;
        }
        // Raised under the same lock as the check, so the limit and the count cannot drift apart.
        ++m_perAddress[address];
    }
    // Raised before the thread starts, because run() lowers it at its end, however short the
    // connection was.
    m_active.fetch_add(1);
    auto* worker = new ConnectionWorker(descriptor, address, m_config, m_settings, m_tls, m_serverName, m_active);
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
            // An address whose count falls to 0 is removed, so the table does not grow with every
            // address ever seen.
            if (--m_perAddress[(*it)->address()] <= 0)
                m_perAddress.remove((*it)->address());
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
        // Taking the whole list leaves nothing for reap() to delete while the loops below use the
        // pointers.
        workers.swap(m_workers);
        m_perAddress.clear();
    }
    for (ConnectionWorker* w : workers)
        w->requestStop();
    // One deadline shared by all: with 5000 ms of grace, a first worker that takes 3000 leaves
    // 2000 for the rest. All were told to stop beforehand, so they wind down side by side.
    const QDeadlineTimer grace(m_settings.stopGraceMs);
    for (ConnectionWorker* w : workers)
        w->wait(grace);
    for (ConnectionWorker* w : workers) {
        // Cancelling is repeated each second, since a cancel may fall between two statements of
        // the same request. A worker is deleted only after wait() has succeeded, because
        // destroying a running QThread is fatal.
        while (!w->wait(QDeadlineTimer(0))) {
            qWarning().noquote() << w->address() << "request still running; cancelling it";
            w->cancelQuery();
            if (w->wait(QDeadlineTimer(1000)))
                break;
        }
        delete w;
    }
}

} // namespace aq::server
