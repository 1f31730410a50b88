#pragma once
// CBOR form of everything that travels between client and server. The server
// and the socket client share it; the in-process connection does not need it.
//
// Values (QVariant): null -> null; bool; int/qlonglong -> integer; double ->
// float; QString -> text; QByteArray -> bytes; aq::Decimal -> tag 4 (decimal
// fraction) [-4, units], exact; QDate -> tag 1004 "yyyy-MM-dd"; QDateTime ->
// tag 40100 "yyyy-MM-ddTHH:mm:ss.zzz" (local time, no offset); QTime -> tag
// 40101 "HH:mm:ss.zzz"; QVariantList -> array; QVariantMap -> map;
// aq::DataPacket (a method's output) -> tag 40102 with the packet map.
// Rows of a packet are decoded into the type their field declares.

#include "platform/common/Condition.h"
#include "platform/common/DataPacket.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <functional>
#include <memory>
#include <stdexcept>

namespace aq::protocol {

inline constexpr quint64 kTagDecimalFraction = 4;
inline constexpr quint64 kTagFullDate = 1004;
inline constexpr quint64 kTagLocalDateTime = 40100;
inline constexpr quint64 kTagLocalTime = 40101;
inline constexpr quint64 kTagDataPacket = 40102;

/// A payload that is not what the protocol expects.
class CodecError : public std::runtime_error {
public:
    explicit CodecError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

/// A well-formed payload beyond the receiver's limits (items, nesting).
class CodecLimitError : public CodecError {
public:
    CodecLimitError(const QString& message, qint64 requestId) : CodecError(message), m_requestId(requestId) {}
    /// The request's id when it was read before the limit was hit, else 0.
    qint64 requestId() const { return m_requestId; }

private:
    qint64 m_requestId;
};

/// Bounds of one received message, checked on its bytes before any value is
/// built from them: decoding a CBOR item costs far more memory than its
/// encoded byte, so the count of items is what bounds the memory.
struct DecodeLimits {
    qint64 maxItems = 1'000'000; ///< every data item counts: containers, keys, tags, values
    int maxDepth = 32;           ///< arrays, maps and tags open at once
};

/// What scanCbor() found.
struct CborScan {
    qint64 items = 0;
    int depth = 0;        ///< deepest nesting seen
    qint64 requestId = 0; ///< the integer under "id" of a top-level map, else 0
};

/// Walks one encoded CBOR item without building it.
/// @throws CodecLimitError when it holds more items or deeper nesting than
///         `limits`; CodecError when it is malformed or truncated, a declared
///         length exceeds what is left, or bytes follow it.
CborScan scanCbor(const QByteArray& payload, const DecodeLimits& limits);

/// Parses "yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss[.zzz...]]" (or with "T") as
/// local wall-clock time; an invalid QDateTime when the text is not one.
/// Much faster than QDateTime::fromString with a format.
QDateTime parseIsoDateTime(QStringView text);
/// Makes the C library keep the local time zone instead of looking at
/// /etc/localtime on every local-time conversion (TZ unset). Call early,
/// before other threads start; does nothing when TZ is set.
void cacheLocalTimeZone();

QCborValue encodeValue(const QVariant& value);
/// Throws CodecError on a value type the protocol does not know.
QVariant decodeValue(const QCborValue& value);
/// Decodes and converts to the value type of `type` (see DataPacket.h).
QVariant decodeValueAs(const QCborValue& value, FieldType type);
QCborArray encodeList(const QVariantList& values);
QVariantList decodeList(const QCborValue& value);
QCborMap encodeMap(const QVariantMap& values);
QVariantMap decodeMap(const QCborValue& value);

QCborValue encodeFields(const QList<FieldDef>& fields);
QList<FieldDef> decodeFields(const QCborValue& value);
QCborValue encodePacket(const DataPacket& packet);
DataPacket decodePacket(const QCborValue& value);
QCborValue encodeDelta(const Delta& delta);
Delta decodeDelta(const QCborValue& value);
QCborValue encodeApplyResult(const ApplyResult& result);
ApplyResult decodeApplyResult(const QCborValue& value);
QCborValue encodeCallResult(const CallResult& result);
CallResult decodeCallResult(const QCborValue& value);
/// {w: condition, o: [[field, descending]]}; a condition {o: op, f: field,
/// v: values, c: children}. Null decodes to the empty query.
QCborValue encodeRowQuery(const RowQuery& query);
RowQuery decodeRowQuery(const QCborValue& value);

/// Request {id, op, args}.
struct Request {
    qint64 id = 0;
    QString op;
    QCborArray args;
};
/// Reply {id, result} or {id, error{code, message}}.
struct Reply {
    qint64 id = 0;
    QCborValue result;
    bool failed = false;
    QString errorCode;
    QString errorMessage;
};

/// Fast paths for replies that carry a data packet (open, fetch): written and
/// read as a CBOR stream, without building a tree of the rows. The bytes are
/// the same as encodeReply() of encodePacket().
QByteArray encodePacketReply(qint64 id, const DataPacket& packet);
/// Writes a packet reply whose rows are handed over one by one (the server
/// writes them as it reads them from the query, holding none); finish()
/// gives the same bytes as encodePacketReply() of the packet with all rows.
class PacketReplyWriter {
public:
    PacketReplyWriter();
    ~PacketReplyWriter();
    PacketReplyWriter(const PacketReplyWriter&) = delete;
    PacketReplyWriter& operator=(const PacketReplyWriter&) = delete;
    /// Room for about this many bytes of rows (before the first row).
    void reserveRows(qsizetype bytes);
    /// Throws CodecError on a value that cannot travel.
    void row(const Row& row);
    qint64 rowCount() const { return m_count; }
    /// The reply: `packet`'s fields and cursor, the rows given to row(),
    /// then `packet`'s own rows. Starts the writer afresh.
    QByteArray finish(qint64 id, const DataPacket& packet);

private:
    struct Rows;
    std::unique_ptr<Rows> m_rows;
    qint64 m_count = 0;
};

/// Fills `reply` (id, error); when it is not an error, returns the packet.
/// Throws CodecError on a malformed payload.
DataPacket decodePacketReply(const QByteArray& payload, Reply& reply);
/// The same; `cursorRead` is called with the packet's cursor as soon as it is
/// read. Both writers put it before the rows, so a reader that wants every
/// row can ask for the next packet before it decodes this one.
DataPacket decodePacketReply(const QByteArray& payload, Reply& reply, const std::function<void(qint64)>& cursorRead);

QByteArray encodeRequest(const Request& request);
Request decodeRequest(const QByteArray& payload);
/// decodeRequest() after scanCbor() checked the limits (the server's side:
/// nothing is built from a payload beyond them).
Request decodeRequest(const QByteArray& payload, const DecodeLimits& limits);
QByteArray encodeReply(const Reply& reply);
Reply decodeReply(const QByteArray& payload);

} // namespace aq::protocol
