/*
 * Turns one payload into a length-prefixed frame and takes frames apart again, with optional zlib
 * compression of the body. encodeFrame puts the header in front of either the raw payload or the
 * output of a per-thread compressor. FrameReader::next does the reverse on the bytes gathered in
 * its buffer: it checks the header, waits for the whole body, and hands a compressed body to
 * inflateLimited. Both zlib states are reset before use, so no data carries over from one message
 * to the next. An error recorded by next() stays, and later calls return nothing.
 */
#include "platform/appserver/protocol/Frame.h"

#include <QtEndian>
#include <zlib.h>

namespace aq::protocol {

namespace {
namespace frame_cpp {

// The compressor of the calling thread, kept from frame to frame: setting
// one up takes about 256 KiB that would otherwise be allocated, cleared and
// handed back to the system for every reply. Reset before each payload, it
// writes the same stream a fresh one would.
class Deflater {
public:
    Deflater() { m_ok = deflateInit(&m_zs, Z_BEST_SPEED) == Z_OK; }
    ~Deflater() {
        if (m_ok)
            deflateEnd(&m_zs);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    /// The payload as one zlib stream, or nothing when it does not get smaller.
    std::optional<QByteArray> pack(const QByteArray& payload) {
        // A failed setup or reset is not an error for the caller: encodeFrame then sends the
        // payload uncompressed.
        if (!m_ok || deflateReset(&m_zs) != Z_OK)
            return std::nullopt;
        const uLong bound = deflateBound(&m_zs, uLong(payload.size()));
        QByteArray packed(qsizetype(bound), Qt::Uninitialized);
        m_zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData()));
        m_zs.avail_in = uInt(payload.size());
        m_zs.next_out = reinterpret_cast<Bytef*>(packed.data());
        m_zs.avail_out = uInt(bound);
        // The output has room for deflateBound bytes, so one Z_FINISH call can end the stream
        // without a loop. An equal size is refused too: a compressed body is shorter than its
        // payload.
        if (deflate(&m_zs, Z_FINISH) != Z_STREAM_END || qsizetype(m_zs.total_out) >= payload.size())
            return std::nullopt;
        packed.resize(qsizetype(m_zs.total_out));
        return packed;
    }

private:
    z_stream m_zs{};
    bool m_ok = false;
};

} // namespace frame_cpp
} // namespace

QByteArray encodeFrame(const QByteArray& payload, int compressAbove) {
    QByteArray body = payload;
    quint8 flags = 0;
    if (compressAbove >= 0 && payload.size() > compressAbove) {
        thread_local frame_cpp::Deflater deflater;
        if (std::optional<QByteArray> packed = deflater.pack(payload)) {
            body = std::move(*packed);
            flags |= kFlagCompressed;
        }
    }
    QByteArray frame(kHeaderSize, Qt::Uninitialized);
    // The length counts the body as sent, after compression and without the header: 300 bytes give
    // 00 00 01 2C.
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    frame[4] = char(flags);
    frame.append(body);
    return frame;
}

namespace {
namespace frame_cpp {

// The decompressor of the calling thread, kept as the compressor is; reset
// before each payload, whatever the last one left in it.
class Inflater {
public:
    Inflater() { m_ok = inflateInit(&m_zs) == Z_OK; }
    ~Inflater() {
        if (m_ok)
            inflateEnd(&m_zs);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream* stream() { return m_ok && inflateReset(&m_zs) == Z_OK ? &m_zs : nullptr; }

private:
    z_stream m_zs{};
    bool m_ok = false;
};

} // namespace frame_cpp
} // namespace

std::optional<QByteArray> inflateLimited(const QByteArray& data, qint64 maxBytes, QString* error, int maxRatio) {
    thread_local frame_cpp::Inflater inflater;
    z_stream* zs = inflater.stream();
    if (!zs) {
        *error = QStringLiteral("zlib init failed");
        return std::nullopt;
    }
    zs->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs->avail_in = uInt(data.size());
    QByteArray out;
    char chunk[64 * 1024];
    int rc = Z_OK;
    // The limits are checked after each chunk, so the output passes them by at most 64 KiB before
    // the stream is refused.
    while (rc != Z_STREAM_END) {
        zs->next_out = reinterpret_cast<Bytef*>(chunk);
        zs->avail_out = sizeof chunk;
        rc = inflate(zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            *error = QStringLiteral("bad compressed payload (zlib %1)").arg(rc);
            return std::nullopt;
        }
        out.append(chunk, qsizetype(sizeof chunk - zs->avail_out));
        if (out.size() > maxBytes) {
            *error = QStringLiteral("inflated payload exceeds %1 bytes").arg(maxBytes);
            return std::nullopt;
        }
        // The division drops the fraction: with maxRatio 100 and 20000 bytes of input, 1999999
        // bytes give 99 and pass, 2000000 give 100 and are refused. qMax keeps empty input from
        // dividing by zero.
        if (maxRatio > 0 && out.size() > kRatioFloor && out.size() / qMax<qint64>(1, data.size()) >= maxRatio) {
            *error = QStringLiteral("compressed payload inflates more than %1 times").arg(maxRatio);
            return std::nullopt;
        }
        // With the input used up and room left in the chunk, zlib has nothing more to give, yet
        // the end of the stream was not seen. A full chunk goes round again, as more output may be
        // waiting.
        if (rc == Z_OK && zs->avail_in == 0 && zs->avail_out != 0) {
            *error = QStringLiteral("truncated compressed payload");
            return std::nullopt;
        }
    }
    return out;
}

std::optional<QByteArray> FrameReader::next() {
    if (failed() || m_buffer.size() < kHeaderSize)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    const quint8 flags = quint8(m_buffer[4]);
    // Tested before the body has arrived, so an oversized frame is refused from its header alone.
    if (qint64(length) > m_max) {
        m_error = QStringLiteral("frame of %1 bytes exceeds the limit of %2").arg(length).arg(m_max);
        return std::nullopt;
    }
    if (flags & ~kFlagCompressed) {
        m_error = QStringLiteral("unknown frame flags %1").arg(flags);
        return std::nullopt;
    }
    // The buffer is left untouched here, so the next call reads the same header again.
    if (m_buffer.size() < kHeaderSize + qint64(length))
        return std::nullopt;
    QByteArray payload = m_buffer.mid(kHeaderSize, qsizetype(length));
    m_buffer.remove(0, kHeaderSize + qsizetype(length));
    if (flags & kFlagCompressed) {
        auto inflated = inflateLimited(payload, m_max, &m_error, m_ratio);
        if (!inflated)
            return std::nullopt;
        return inflated;
    }
    return payload;
}

} // namespace aq::protocol
