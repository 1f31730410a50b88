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

/// Inflates a zlib stream, refusing output beyond maxBytes, and output beyond
/// maxRatio times the input once it passes kRatioFloor (maxRatio 0: no ratio).
/// @return the bytes, or nullopt with `error` set on a bad or oversized stream.
std::optional<QByteArray> inflateLimited(const QByteArray& data, qint64 maxBytes, QString* error, int maxRatio = 0);

/// Inflated sizes up to this are never refused for their ratio: small
/// messages of repeated values compress extremely well.
inline constexpr qint64 kRatioFloor = 1024 * 1024;

/// Incremental frame reader: feed bytes as they arrive and take out complete
/// payloads. After an error the stream cannot be resynchronised: close it.
class FrameReader {
public:
    /// maxFrameBytes bounds a frame as sent and its payload once inflated;
    /// maxRatio bounds the inflation (see inflateLimited).
    explicit FrameReader(qint64 maxFrameBytes, int maxRatio = 0) : m_max(maxFrameBytes), m_ratio(maxRatio) {}
    /// Changes the bounds for the frames still to come (a login raises them).
    void setLimits(qint64 maxFrameBytes, int maxRatio) {
        m_max = maxFrameBytes;
        m_ratio = maxRatio;
    }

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
    int m_ratio;
    QString m_error;
};

} // namespace aq::protocol
