#pragma once
// Framing of the server protocol: every message is
//   4-byte big-endian payload length | 1 flag byte | payload
// The payload is one CBOR item; flag bit 0 says it is a zlib stream. Both the
// server and the socket client use these helpers.

#include <QByteArray>
#include <QString>
#include <optional>

namespace aq::protocol {

inline constexpr quint8 kFlagCompressed = 0x01;
inline constexpr int kHeaderSize = 5;

/// Builds one frame; payloads longer than compressAbove bytes are deflated
/// (unless that does not make them smaller). compressAbove < 0: never.
QByteArray encodeFrame(const QByteArray& payload, int compressAbove);

/// Inflates a zlib stream, refusing output beyond maxBytes.
/// @return the bytes, or nullopt with `error` set on a bad or oversized stream.
std::optional<QByteArray> inflateLimited(const QByteArray& data, qint64 maxBytes, QString* error);

/// Incremental frame reader: feed bytes as they arrive and take out complete
/// payloads. After an error the stream cannot be resynchronised: close it.
class FrameReader {
public:
    explicit FrameReader(qint64 maxFrameBytes) : m_max(maxFrameBytes) {}

    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    /// The next complete payload (inflated), or nullopt when more bytes are
    /// needed or an error occurred (see error()).
    std::optional<QByteArray> next();
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    /// True while part of a frame waits for more bytes.
    bool partial() const { return !m_buffer.isEmpty(); }

private:
    QByteArray m_buffer;
    qint64 m_max;
    QString m_error;
};

} // namespace aq::protocol
