#pragma once
// A bare socket speaking the server's framing, for tests that send what no
// well-behaved client would.

#include "platform/appserver/protocol/Codec.h"
#include "platform/appserver/protocol/Frame.h"

#include <QTcpSocket>
#include <optional>

namespace aq::test {

inline constexpr int kRawWaitMs = 10000; // a bound for a hung server, not a timing check

struct RawClient {
    QTcpSocket socket;
    protocol::FrameReader reader{256 << 20};

    explicit RawClient(quint16 port) {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        socket.waitForConnected(kRawWaitMs);
    }
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kRawWaitMs)) {
        }
    }
    void sendPayload(const QByteArray& payload, bool compress = false) {
        send(protocol::encodeFrame(payload, compress ? 0 : -1));
    }
    /// The next reply, or nullopt when the server closed the connection.
    std::optional<protocol::Reply> reply(int waitMs = kRawWaitMs) {
        for (;;) {
            if (auto p = reader.next())
                return protocol::decodeReply(*p);
            if (!socket.waitForReadyRead(waitMs))
                return std::nullopt;
            reader.append(socket.readAll());
        }
    }
    /// Waits (at most waitMs) until the server closes the connection.
    bool closedByServer(int waitMs = kRawWaitMs) {
        while (socket.state() == QAbstractSocket::ConnectedState)
            if (!socket.waitForReadyRead(waitMs))
                break;
        return socket.state() != QAbstractSocket::ConnectedState;
    }
};

/// A request payload.
inline QByteArray requestPayload(qint64 id, const QString& op, const QCborArray& args = {}) {
    return protocol::encodeRequest({id, op, args});
}

} // namespace aq::test
