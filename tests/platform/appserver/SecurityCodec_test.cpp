// The decoder's bounds, on bytes alone: item counts, nesting, lying lengths
// and inflation are refused before anything is built from them.

#include "platform/appserver/protocol/Codec.h"
#include "platform/appserver/protocol/Frame.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace aq::protocol;

namespace {

// Builds a CBOR item header, with the major type in the top three bits. Values below 24 go into
// the same byte, larger ones follow as four or eight big-endian bytes: head(4, 5) is 85, head(4,
// 992) is 9a 00 00 03 e0. The one- and two-byte forms are not used.
QByteArray head(int major, quint64 value) {
    QByteArray b;
    const char m = char(major << 5);
    if (value < 24) {
        b.append(char(m | char(value)));
    } else if (value <= 0xffffffffu) {
        b.append(char(m | 26));
        char v[4];
        qToBigEndian<quint32>(quint32(value), v);
        b.append(v, 4);
    } else {
        b.append(char(m | 27));
        char v[8];
        qToBigEndian<quint64>(value, v);
        b.append(v, 8);
    }
    return b;
}

// An array of n one-byte integers. It counts as n + 1 items, the array being one itself.
QByteArray zeros(qint64 n) { return head(4, quint64(n)) + QByteArray(n, '\0'); }
// Arrays of one item nested depth times around a 0.
QByteArray nested(int depth) { return QByteArray(depth, '\x81') + QByteArray(1, '\0'); }
// {"id": 7, "op": "ping", "args": [inner]}
QByteArray request(const QByteArray& inner) {
    // The literal is split because the 'a' of "args" would otherwise be read as a further digit of
    // \x64. inner must be one complete item, as the argument array announces exactly one.
    return QByteArray("\xa3\x62id\x07\x62op\x64ping\x64" "args\x81", 19) + inner;
}

// Limit stands for a CodecLimitError, Malformed for a CodecError that is not a CodecLimitError.
enum class Outcome { Ok, Limit, Malformed };

// compressBound gives the worst-case size for the buffer. compress2 then overwrites bound with the
// length really used, and the buffer is cut to that.
QByteArray deflated(const QByteArray& data) {
    uLongf bound = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(bound), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), Z_BEST_COMPRESSION);
    out.resize(qsizetype(bound));
    return out;
}

} // namespace

TEST(SecurityCodec, ItemsAndNestingAreBoundedBeforeDecoding) {
    // 1000 items and 8 levels. request() itself takes 7 items: the map, three keys, two values and
    // the argument array. With the inner array that makes 8, so zeros(992) reaches exactly 1000
    // and zeros(993) is one over. The map and the argument array also use 2 levels, which leaves 6
    // for nested().
    const DecodeLimits small{1000, 8};
    // A length that the remaining bytes cannot hold is malformed and not a limit. The map of 100
    // pairs needs at least 200 bytes and has 150, so it is refused without counting its items.
    const struct {
        const char* name;
        QByteArray bytes;
        Outcome outcome;
    } cases[] = {
        {"a plain request", request(QByteArray(1, '\x05')), Outcome::Ok},
        {"items at the limit", request(zeros(1000 - 8)), Outcome::Ok},
        {"one item too many", request(zeros(1000 - 7)), Outcome::Limit},
        {"a million small items", request(zeros(1'000'000)), Outcome::Limit},
        {"nesting at the limit", request(nested(6)), Outcome::Ok},
        {"nesting one too deep", request(nested(7)), Outcome::Limit},
        {"tags nest too", request(QByteArray(8, '\xc1') + QByteArray(1, '\0')), Outcome::Limit},
        {"an array claiming 4 billion items", request(head(4, 0xffffffffu)), Outcome::Malformed},
        {"a map claiming more pairs than bytes", request(head(5, 100) + QByteArray(150, '\0')), Outcome::Malformed},
        {"a text longer than the message", request(head(3, 1u << 30)), Outcome::Malformed},
        {"a 64-bit length", request(head(2, 1ull << 40)), Outcome::Malformed},
        {"truncated", request(zeros(10)).chopped(3), Outcome::Malformed},
        {"bytes after the message", request(QByteArray(1, '\0')) + QByteArray(1, '\0'), Outcome::Malformed},
        {"reserved additional information", request(QByteArray(1, '\x1c')), Outcome::Malformed},
        {"a stray break", request(QByteArray(1, '\xff')), Outcome::Malformed},
        {"an indefinite array", request(QByteArray("\x9f\x01\x02\xff", 4)), Outcome::Ok},
        {"an indefinite map without its last value", request(QByteArray("\xbf\x01\xff", 3)), Outcome::Malformed},
        {"indefinite text in chunks", request(QByteArray("\x7f\x61" "a\x61" "b\xff", 6)), Outcome::Ok},
        {"a number chunk in indefinite text", request(QByteArray("\x7f\x01\xff", 3)), Outcome::Malformed},
        {"an indefinite integer", request(QByteArray(1, '\x1f')), Outcome::Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.outcome) {
        case Outcome::Ok:
            EXPECT_NO_THROW(scanCbor(c.bytes, small));
            break;
        case Outcome::Limit:
            EXPECT_THROW(scanCbor(c.bytes, small), CodecLimitError);
            break;
        case Outcome::Malformed:
            // Written out because EXPECT_THROW with CodecError would also accept an exception
            // derived from it. The limit error is caught first and reported as the wrong kind.
            try {
                scanCbor(c.bytes, small);
                ADD_FAILURE() << "accepted";
            } catch (const CodecLimitError&) {
                ADD_FAILURE() << "taken for a limit";
            } catch (const CodecError&) {
            }
            break;
        }
    }
}

TEST(SecurityCodec, ARefusedRequestStillNamesItsId) {
    try {
        // The id stands before the arguments in the map, so the scan has already read it when the
        // items run out. Carrying it in the exception lets the refusal be matched to its request.
        scanCbor(request(zeros(5000)), DecodeLimits{1000, 8});
        FAIL() << "accepted";
    } catch (const CodecLimitError& e) {
        EXPECT_EQ(e.requestId(), 7);
    }
}

TEST(SecurityCodec, WhatOurEncoderWritesPassesAndCountsExactly) {
    aq::Delta delta;
    delta.table = QStringLiteral("SY_Params");
    delta.fields = {aq::FieldDef{QStringLiteral("RecNo"), aq::FieldType::Integer, 0, true, false, true},
                    aq::FieldDef{QStringLiteral("Amount"), aq::FieldType::Decimal, 0, false, false, false}};
    aq::DeltaRow row;
    row.state = aq::RowState::Modified;
    // Decimal values are used so that the count also covers values that are more than a plain
    // number or text.
    row.oldValues = {1, QVariant::fromValue(aq::Decimal::fromUnits(10))};
    row.newValues = {1, QVariant::fromValue(aq::Decimal::fromUnits(20))};
    row.changed = {false, true};
    delta.rows = {row, row};
    // The list takes a copy of delta before the assignment, so the result is one level of detail
    // and not a delta that contains itself.
    delta.details = {delta};
    const QByteArray payload =
        encodeRequest({42, QStringLiteral("apply"), QCborArray{QStringLiteral("dSY_Params"), encodeDelta(delta), 0}});
    const CborScan scan = scanCbor(payload, DecodeLimits{});
    EXPECT_EQ(scan.requestId, 42);
    // Rough bounds on the shape: the message must be large enough to make the exact checks below
    // worthwhile and stay well under the 32 levels used there.
    EXPECT_LE(scan.depth, 16);
    EXPECT_GT(scan.items, 50);
    // One item less than counted is refused, with depth to spare. The next two lines show that the
    // exact numbers pass and that one level less does not, so neither count is an estimate.
    EXPECT_THROW(scanCbor(payload, DecodeLimits{scan.items - 1, 32}), CodecLimitError);
    EXPECT_NO_THROW(scanCbor(payload, DecodeLimits{scan.items, scan.depth}));
    EXPECT_THROW(scanCbor(payload, DecodeLimits{scan.items, scan.depth - 1}), CodecLimitError);
    EXPECT_EQ(decodeRequest(payload, DecodeLimits{}).id, 42);
}

TEST(SecurityCodec, InflationIsBoundedBySizeAndRatio) {
    // Rows as they travel: numbers and names that vary.
    QByteArray text;
    // The fixed seed gives the same text, and so the same compression ratio, on each run.
    QRandomGenerator random(42);
    while (text.size() < (3 << 20))
        text += "customer " + QByteArray::number(random.bounded(100000)) + " paid " +
                QByteArray::number(random.bounded(10000) / 100.0) + " on 2024-0" + QByteArray::number(random.bounded(1, 9)) +
                "; ";
    const struct {
        const char* name;
        QByteArray data;
        // Bound on the inflated size in bytes.
        qint64 maxBytes;
        // Bound on inflated size against compressed size; 0 switches it off, as the same 8 MiB of
        // zeros shows by being refused at 200 and accepted at 0. The first case passes far above
        // its ratio of 10, so a small output is not held to it.
        int maxRatio;
        bool accepted;
    } cases[] = {
        {"small and extreme ratio", QByteArray(512 * 1024, '\0'), 1 << 20, 10, true},
        {"zeros beyond the ratio", QByteArray(8 << 20, '\0'), 64 << 20, 200, false},
        {"zeros without a ratio bound", QByteArray(8 << 20, '\0'), 64 << 20, 0, true},
        {"beyond the size", QByteArray(2 << 20, 'x'), 1 << 20, 0, false},
        {"ordinary data", text, 64 << 20, 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto out = inflateLimited(deflated(c.data), c.maxBytes, &error, c.maxRatio);
        EXPECT_EQ(out.has_value(), c.accepted) << qPrintable(error);
        if (out) {
            // Acceptance alone would not notice a cut-off result, so the bytes are compared as
            // well.
            EXPECT_EQ(*out, c.data);
        }
    }
}

TEST(SecurityCodec, FrameReaderLimitsCanBeRaisedAndLowered) {
    // The 150-byte payload exceeds the limit of 100. next() returns nothing in that case, which
    // could also mean an incomplete frame, so failed() is what tells the two apart.
    FrameReader reader(100);
    reader.append(encodeFrame(QByteArray(150, 'a'), -1));
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_TRUE(reader.failed());

    FrameReader raised(100);
    // Raised before the frame is appended, so the same 150 bytes now fit.
    raised.setLimits(1000, 0);
    raised.append(encodeFrame(QByteArray(150, 'a'), -1));
    // An absent frame becomes an empty array here, so the check fails on size 0 instead of reading
    // an empty optional.
    EXPECT_EQ(raised.next().value_or(QByteArray()).size(), 150);
}
