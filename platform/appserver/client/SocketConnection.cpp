/*
 * Sends provider calls to the application server as framed CBOR requests over TCP or TLS and
 * blocks until the matching reply arrives. A public call encodes its arguments, send() writes the
 * frame and receive() takes frames from m_reader until one answers the request id; refusals and
 * transport failures come out as exceptions. connectTo() has to succeed before the first call.
 * m_loggedIn changes the rules: before a login a closed connection is replaced quietly, after it
 * the loss is reported to the caller.
 */
#include "platform/appserver/client/SocketConnection.h"

#include "platform/appserver/protocol/Codec.h"

#include <QCborMap>
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

namespace aq {

using namespace aq::protocol;

SocketConnection::SocketConnection(SocketOptions options) : m_options(options) {}

SocketConnection::~SocketConnection() { disconnectFromServer(); }

// disconnectFromServer() leaves m_host and m_port alone, so the retry paths can pass those members
// back in as arguments.
void SocketConnection::connectTo(const QString& host, quint16 port) {
    disconnectFromServer();
    m_host = host;
    m_port = port;
    // Throws in every case, so the steps after a call to it do not run. With m_socket empty,
    // reconnectIfClosed() does nothing and the next request reports that there is no connection.
    auto failed = [&](const QString& why) {
        m_socket.reset();
        throw ConnectionLost(QStringLiteral("连接服务器 %1:%2 失败: %3").arg(host).arg(port).arg(why));
    };
    if (m_options.tls) {
        if (!QSslSocket::supportsSsl())
            failed(QStringLiteral("TLS is not available"));
        auto ssl = std::make_unique<QSslSocket>();
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        if (!m_options.caFile.isEmpty()) {
            const QList<QSslCertificate> cas = QSslCertificate::fromPath(m_options.caFile, QSsl::Pem);
            if (cas.isEmpty())
                failed(QStringLiteral("no CA certificate in %1").arg(m_options.caFile));
            c.setCaCertificates(cas);
        }
        c.setPeerVerifyMode(QSslSocket::VerifyPeer);
        c.setProtocol(QSsl::TlsV1_2OrLater);
        ssl->setSslConfiguration(c);
        ssl->connectToHostEncrypted(host, port);
        const bool ok = ssl->waitForEncrypted(m_options.connectTimeoutMs);
        QStringList why;
        for (const QSslError& e : ssl->sslHandshakeErrors())
            why << e.errorString();
        // A time-out or a refused connection leaves no handshake errors, so the socket's own error
        // text fills in. Both are read before the move below empties ssl.
        if (why.isEmpty())
            why << ssl->errorString();
        m_socket = std::move(ssl);
        if (!ok)
            failed(why.join(QStringLiteral("; ")));
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->connectToHost(host, port);
        if (!m_socket->waitForConnected(m_options.connectTimeoutMs))
            failed(m_socket->errorString());
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A new reader for each connection, so half a frame left from the old one cannot run into the
    // new stream.
    m_reader = std::make_unique<FrameReader>(m_options.maxFrameBytes);
    m_loggedIn = false;
}

void SocketConnection::disconnectFromServer() {
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
    m_reader.reset();
    m_loggedIn = false;
}

bool SocketConnection::isConnected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

// Does not return. Callers read m_socket->errorString() into the message first, as the socket is
// gone once the connection is dropped; after that only connectTo() brings it back.
void SocketConnection::lost(const QString& message) {
    disconnectFromServer();
    throw ConnectionLost(message);
}

// Acts only before a login: a session belongs to its connection, so replacing that one unnoticed
// would lose it. The zero wait polls the socket once, because Qt notices a close or new data only
// when the socket is serviced.
void SocketConnection::reconnectIfClosed() {
    if (m_loggedIn || m_host.isEmpty() || !m_socket)
        return;
    // Anything waiting before a request is sent is the server's notice that
    // it closes the connection (silent too long before a login).
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0)
        m_socket->waitForReadyRead(0);
    if (m_socket->state() != QAbstractSocket::ConnectedState || m_socket->bytesAvailable() > 0)
        connectTo(m_host, m_port);
}

template <typename T, typename Decode>
T SocketConnection::exchange(const QString& op, const QCborArray& args, Decode decode) {
    // Before a login the server closes a connection left silent too long;
    // its notice can cross the request on the wire. The request was not
    // served then, so it goes once more on a new connection.
    for (bool retried = false;; retried = true) {
        bool closedBeforeLogin = false;
        // Only the first attempt gets the flag. With nullptr a second notice becomes a
        // ConnectionLost, so a request is sent at most twice.
        T result = exchangeOnce<T>(op, args, decode, retried ? nullptr : &closedBeforeLogin);
        if (!closedBeforeLogin)
            return result;
        connectTo(m_host, m_port);
    }
}

template <typename T, typename Decode>
T SocketConnection::exchangeOnce(const QString& op, const QCborArray& args, Decode decode, bool* closedBeforeLogin) {
    reconnectIfClosed();
    const qint64 id = send(op, args);
    return receive<T>(id, decode, closedBeforeLogin);
}

qint64 SocketConnection::send(const QString& op, const QCborArray& args) {
    if (!isConnected())
        lost(QStringLiteral("没有连接到应用服务器"));
    Request request;
    request.id = m_nextId++;
    request.op = op;
    request.args = args;
    const QByteArray frame = encodeFrame(encodeRequest(request), m_options.compressAbove);
    QElapsedTimer timer;
    timer.start();
    if (m_socket->write(frame) != frame.size())
        lost(QStringLiteral("Error writing to socket: %1").arg(m_socket->errorString()));
    while (m_socket->bytesToWrite() > 0) {
        // Qt reads -1 as no time limit, hence the floor of 1: with a call time-out of 5000 ms and
        // 5200 ms gone, the difference is -200 and the wait 1 ms.
        if (!m_socket->waitForBytesWritten(qMax(1, int(m_options.callTimeoutMs - timer.elapsed()))))
            lost(QStringLiteral("Error writing to socket: %1").arg(m_socket->errorString()));
    }
    return request.id;
}

// Waits for the reply to id, with one time limit over the whole wait, skipped replies included.
// Frames already in m_reader are used before the socket is read, since one read can bring several;
// those behind the matching reply stay there for the next call.
template <typename T, typename Decode>
T SocketConnection::receive(qint64 id, Decode decode, bool* closedBeforeLogin) {
    QElapsedTimer timer;
    timer.start();
    const bool mayRetry = closedBeforeLogin && !m_loggedIn && !m_host.isEmpty();
    for (;;) {
        while (auto payload = m_reader->next()) {
            Reply reply;
            T result{};
            try {
                result = decode(*payload, reply);
            } catch (const CodecError& e) {
                lost(QStringLiteral("Invalid data packet: %1").arg(e.message()));
            }
            // Id 0 speaks for the connection, not for a call. While waiting for 7, a reply to 5 is
            // skipped and a failure with id 0 is handled below.
            if (reply.id != 0 && reply.id != id)
                continue; // the answer to an earlier, abandoned call
            if (reply.failed) {
                if (reply.id == 0) {
                    if (mayRetry && reply.errorCode == u"limit") {
                        *closedBeforeLogin = true;
                        return T{};
                    }
                    lost(reply.errorMessage);
                }
                // Unlike lost(), this keeps the socket open, so a new login can go over the same
                // connection.
                if (reply.errorCode == u"session" && m_loggedIn) {
                    m_loggedIn = false;
                    throw ConnectionLost(reply.errorMessage);
                }
                throw ServerError(reply.errorMessage, reply.errorCode);
            }
            return result;
        }
        if (m_reader->failed())
            lost(QStringLiteral("Invalid data packet: %1").arg(m_reader->error()));
        const qint64 left = m_options.callTimeoutMs - timer.elapsed();
        if (left <= 0)
            lost(QStringLiteral("应用服务器没有在规定时间内应答"));
        // A time-out with the socket still connected goes round the loop once more, where the
        // check of left reports it.
        if (!m_socket->waitForReadyRead(int(left))) {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                lost(QStringLiteral("Error reading from socket: the server closed the connection"));
            continue;
        }
        m_reader->append(m_socket->readAll());
    }
}

QCborValue SocketConnection::call(const QString& op, const QCborArray& args) {
    return exchange<QCborValue>(op, args, [](const QByteArray& payload, Reply& reply) {
        reply = decodeReply(payload);
        return reply.result;
    });
}

namespace {
namespace socket_connection_cpp {

// For encoding before a request and decoding after its reply, both outside receive(). Reports a
// CodecError as ConnectionLost but leaves the socket open.
template <typename F>
auto decoded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const CodecError& e) {
        throw ConnectionLost(QStringLiteral("Invalid data packet: %1").arg(e.message()));
    }
}

} // namespace socket_connection_cpp
} // namespace

DataPacket SocketConnection::open(const QString& statement, const QVariantMap& params, int packetRecords,
                                  const RowQuery& query) {
    using namespace socket_connection_cpp;
    const QCborMap p = decoded([&] { return encodeMap(params); });
    const QCborValue q = decoded([&] { return encodeRowQuery(query); });
    const QCborArray args{statement, p, packetRecords, q};
    // A limited packet, or a call before the login, takes exchange() and so keeps its reconnect
    // and single retry; the loop below has neither. With -1 before a login, fetchRest() collects
    // the remaining rows.
    if (packetRecords >= 0 || !m_loggedIn) {
        DataPacket packet = exchange<DataPacket>(QStringLiteral("open"), args, [](const QByteArray& b, Reply& r) {
            return decodePacketReply(b, r);
        });
        return packetRecords < 0 ? fetchRest(*this, std::move(packet)) : packet;
    }
    // Every row: the request for the next packet goes out as soon as a
    // packet's cursor is read, so the server reads and encodes that packet
    // while this side decodes the one before.
    qint64 id = send(QStringLiteral("open"), args);
    DataPacket all;
    for (bool first = true;; first = false) {
        qint64 next = 0;
        DataPacket packet = receive<DataPacket>(
            id,
            [&](const QByteArray& b, Reply& r) {
                return decodePacketReply(b, r, [&](qint64 cursor) {
                    // Cursor 0 ends the reading. The id and failure checks keep a skipped or
                    // refused reply from starting a fetch, and need r filled before the cursor is
                    // handed over.
                    if (cursor != 0 && r.id == id && !r.failed)
                        next = send(QStringLiteral("fetch"), {cursor, -1});
                });
            },
            nullptr);
        if (first)
            all = std::move(packet);
        else
            all.rows.append(std::move(packet.rows));
        all.cursor = 0;
        // For example, open goes out as 7 and its reply has cursor 3, so fetch 8 is sent during
        // decoding; the reply to 8 has cursor 0, next stays 0 and all is returned.
        if (next == 0)
            return all;
        id = next;
    }
}

DataPacket SocketConnection::fetchMore(qint64 cursor, int packetRecords) {
    return exchange<DataPacket>(QStringLiteral("fetch"), {cursor, packetRecords}, [](const QByteArray& b, Reply& r) {
        return decodePacketReply(b, r);
    });
}

void SocketConnection::closeCursor(qint64 cursor) { call(QStringLiteral("close"), {cursor}); }

qint64 SocketConnection::execute(const QString& statement, const QVariantMap& params) {
    using namespace socket_connection_cpp;
    const QCborMap p = decoded([&] { return encodeMap(params); });
    // toInteger() gives 0 for a reply that is not a number.
    return call(QStringLiteral("execute"), {statement, p}).toInteger();
}

ApplyResult SocketConnection::applyUpdates(const QString& statement, const Delta& delta, int maxErrors) {
    using namespace socket_connection_cpp;
    // Encoded before call(), so a delta that cannot be encoded fails with nothing sent.
    const QCborValue d = decoded([&] { return encodeDelta(delta); });
    const QCborValue r = call(QStringLiteral("apply"), {statement, d, maxErrors});
    return decoded([&] { return decodeApplyResult(r); });
}

CallResult SocketConnection::callProcedure(const QString& name, const QVariantList& args) {
    using namespace socket_connection_cpp;
    const QCborArray a = decoded([&] { return encodeList(args); });
    const QCborValue r = call(QStringLiteral("proc"), {name, a});
    return decoded([&] { return decodeCallResult(r); });
}

QVariant SocketConnection::callFunction(const QString& name, const QVariantList& args) {
    using namespace socket_connection_cpp;
    const QCborArray a = decoded([&] { return encodeList(args); });
    const QCborValue r = call(QStringLiteral("func"), {name, a});
    return decoded([&] { return decodeValue(r); });
}

QVariant SocketConnection::callMethod(const QString& name, const QVariantList& args, QVariantList* outputs) {
    using namespace socket_connection_cpp;
    const QCborArray a = decoded([&] { return encodeList(args); });
    const QCborValue r = call(QStringLiteral("method"), {name, a});
    const QVariant value = decoded([&] { return decodeValue(r.toMap().value(QStringLiteral("v"))); });
    if (outputs)
        *outputs = decoded([&] { return decodeList(r.toMap().value(QStringLiteral("o"))); });
    // Reached only when the value and any requested outputs have decoded. Once the flag is set,
    // quiet reconnects stop, a session refusal becomes ConnectionLost and open() requests packets
    // ahead when reading every row.
    if (name.compare(QStringLiteral("UserLoginCheck"), Qt::CaseInsensitive) == 0 && value.toString() == QStringLiteral("0"))
        m_loggedIn = true;
    return value;
}

} // namespace aq
