#include "platform/appserver/protocol/Frame.h"

#include <QtEndian>
#include <zlib.h>

namespace aq::protocol {

QByteArray encodeFrame(const QByteArray& payload, int compressAbove) {
    QByteArray body = payload;
    quint8 flags = 0;
    if (compressAbove >= 0 && payload.size() > compressAbove) {
        uLongf bound = compressBound(uLong(payload.size()));
        QByteArray packed(qsizetype(bound), Qt::Uninitialized);
        if (compress2(reinterpret_cast<Bytef*>(packed.data()), &bound,
                      reinterpret_cast<const Bytef*>(payload.constData()), uLong(payload.size()),
                      Z_BEST_SPEED) == Z_OK &&
            qsizetype(bound) < payload.size()) {
            packed.resize(qsizetype(bound));
            body = packed;
            flags |= kFlagCompressed;
        }
    }
    QByteArray frame(kHeaderSize, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    frame[4] = char(flags);
    frame.append(body);
    return frame;
}

std::optional<QByteArray> inflateLimited(const QByteArray& data, qint64 maxBytes, QString* error, int maxRatio) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        *error = QStringLiteral("zlib init failed");
        return std::nullopt;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    char chunk[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            *error = QStringLiteral("bad compressed payload (zlib %1)").arg(rc);
            return std::nullopt;
        }
        out.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
        if (out.size() > maxBytes) {
            inflateEnd(&zs);
            *error = QStringLiteral("inflated payload exceeds %1 bytes").arg(maxBytes);
            return std::nullopt;
        }
        if (maxRatio > 0 && out.size() > kRatioFloor && out.size() / qMax<qint64>(1, data.size()) >= maxRatio) {
            inflateEnd(&zs);
            *error = QStringLiteral("compressed payload inflates more than %1 times").arg(maxRatio);
            return std::nullopt;
        }
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            inflateEnd(&zs);
            *error = QStringLiteral("truncated compressed payload");
            return std::nullopt;
        }
    }
    inflateEnd(&zs);
    return out;
}

std::optional<QByteArray> FrameReader::next() {
    if (failed() || m_buffer.size() < kHeaderSize)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    const quint8 flags = quint8(m_buffer[4]);
    if (qint64(length) > m_max) {
        m_error = QStringLiteral("frame of %1 bytes exceeds the limit of %2").arg(length).arg(m_max);
        return std::nullopt;
    }
    if (flags & ~kFlagCompressed) {
        m_error = QStringLiteral("unknown frame flags %1").arg(flags);
        return std::nullopt;
    }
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
