// The wire format on its own: values, packets and deltas survive a round
// trip exactly, and broken frames are refused rather than misread.

#include "platform/appserver/protocol/Codec.h"
#include "platform/appserver/protocol/Frame.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtEndian>
#include <gtest/gtest.h>
#include <thread>
#include <zlib.h>

using namespace aq;
using namespace aq::protocol;

namespace {

// Goes through serialised CBOR bytes instead of handing the QCborValue straight back, so a type or
// precision lost in writing or parsing shows up too.
QVariant roundTrip(const QVariant& v) {
    const QByteArray bytes = QCborValue(encodeValue(v)).toCbor();
    return decodeValue(QCborValue::fromCbor(bytes));
}

} // namespace

TEST(Codec, ValuesKeepTypeAndExactValue) {
    const struct {
        const char* name;
        QVariant value;
    } cases[] = {
        {"null", QVariant()},
        {"bool", true},
        {"int", 42},
        {"negative int", -7},
        {"large int", qlonglong(1) << 40},
        {"double", 0.1},
        {"text", QStringLiteral("营业厅收费 'x'")},
        {"bytes", QByteArray("\x00\x01\xff", 3)},
        {"decimal", QVariant::fromValue(Decimal::fromUnits(123456789012345678))},
        {"negative decimal", QVariant::fromValue(Decimal::fromString(u"-0.0001"))},
        {"date", QDate(2024, 2, 29)},
        {"date-time", QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58, 999))},
        {"time", QTime(8, 30, 0, 5)},
    };
    // The type is compared on its own because QVariant equality converts between numeric types: an
    // int 42 that came back as a qlonglong 42 would still compare equal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant back = roundTrip(c.value);
        EXPECT_EQ(back.metaType(), c.value.metaType());
        EXPECT_EQ(back, c.value);
    }
}

// A decimal fraction is an array of exponent and mantissa. Decimal counts in units of 0.0001, so
// 0.1 travels as mantissa 1000 with exponent -4, and no binary rounding comes into it.
TEST(Codec, DecimalTravelsAsDecimalFractionNotDouble) {
    const QCborValue v = encodeValue(QVariant::fromValue(Decimal::fromString(u"0.1")));
    ASSERT_TRUE(v.isTag());
    EXPECT_EQ(quint64(v.tag()), kTagDecimalFraction);
    EXPECT_EQ(v.taggedValue().toArray().at(1).toInteger(), 1000);
    // A coarser exponent from another writer is still exact.
    const QVariant coarse = decodeValue(QCborValue(QCborTag(4), QCborArray{-2, 12345}));
    // 12345 with exponent -2 is 123.45, which rescales to 1234500 units without loss.
    EXPECT_EQ(coarse.value<Decimal>(), Decimal::fromString(u"123.45"));
    // One with exponent -6 is 0.000001, finer than the four places a Decimal holds, so the decoder
    // throws instead of rounding it to zero.
    EXPECT_THROW(decodeValue(QCborValue(QCborTag(4), QCborArray{-6, 1})), CodecError);
}

TEST(Codec, PacketAndDeltaRoundTrip) {
    DataPacket p;
    p.fields = {{QStringLiteral("Code"), FieldType::String, 10, true, false, true},
                {QStringLiteral("Amount"), FieldType::Decimal, 0, false, false, false},
                {QStringLiteral("Big"), FieldType::LargeInt, 0, false, true, false},
                {QStringLiteral("When"), FieldType::DateTime, 0, false, false, false}};
    // The second row leaves Amount and When null, so nulls have to survive in typed columns as
    // well as real values.
    p.rows = {{QStringLiteral("A1"), QVariant::fromValue(Decimal::fromString(u"99999999999.9999")), qlonglong(5),
               QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))},
              {QStringLiteral("A2"), QVariant(), qlonglong(6), QVariant()}};
    p.cursor = 17;
    const DataPacket back = decodePacket(QCborValue::fromCbor(QCborValue(encodePacket(p)).toCbor()));
    EXPECT_EQ(back.fields, p.fields);
    EXPECT_EQ(back.rows, p.rows);
    // CBOR integers carry no width, and 5 would fit an int. The column type LargeInt has to bring
    // it back as a qlonglong, which the row comparison above would not notice.
    EXPECT_EQ(back.rows[0][2].typeId(), QMetaType::LongLong);
    EXPECT_EQ(back.cursor, 17);

    Delta master{QStringLiteral("M"), p.fields, {}, {}};
    // The flags are deliberately independent of the values here: Code goes from A1 to A2 and Big
    // from 5 to 6, yet both are marked false. The check on changed below passes if the flags are
    // carried as given, not if they are worked out again from old and new.
    master.rows.append(DeltaRow{RowState::Modified, p.rows[0], p.rows[1], {false, true, false, true}});
    master.rows.append(DeltaRow{RowState::Inserted, {}, p.rows[1], {}});
    // Details are deltas themselves, so this covers the recursion. A deleted row has old values
    // and an empty new side, the mirror of the inserted row above.
    master.details.append(Delta{QStringLiteral("D"), p.fields, {DeltaRow{RowState::Deleted, p.rows[0], {}, {}}}, {}});
    const Delta d = decodeDelta(QCborValue::fromCbor(QCborValue(encodeDelta(master)).toCbor()));
    EXPECT_EQ(d.table, QStringLiteral("M"));
    // The size is asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(d.rows.size(), 2);
    EXPECT_EQ(d.rows[0].newValues, p.rows[1]);
    EXPECT_EQ(d.rows[0].changed, (QList<bool>{false, true, false, true}));
    EXPECT_EQ(d.rows[1].state, RowState::Inserted);
    ASSERT_EQ(d.details.size(), 1);
    EXPECT_EQ(d.details[0].rows[0].oldValues, p.rows[0]);
}

TEST(Codec, RowOfWrongTypeOrLengthIsRefused) {
    DataPacket p;
    p.fields = {{QStringLiteral("N"), FieldType::Integer, 0, false, false, false}};
    // Starts from a valid encoded packet and replaces just the rows under "r", so the refusal can
    // come from nothing but the rows.
    QCborMap m = encodePacket(p).toMap();
    m.insert(QStringLiteral("r"), QCborArray{QCborArray{QStringLiteral("not a number")}});
    EXPECT_THROW(decodePacket(m), CodecError);
    // Both values are valid integers; what is wrong is two values for a packet with one field.
    m.insert(QStringLiteral("r"), QCborArray{QCborArray{1, 2}});
    EXPECT_THROW(decodePacket(m), CodecError);
}

TEST(Frame, SmallPayloadPlainLargeCompressedBothReadBack) {
    const QByteArray small(100, 'a');
    const QByteArray large = QByteArray("0123456789").repeated(1000);
    // With a threshold of 1024, the 100 bytes stay plain and the 10000 bytes are compressed.
    const QByteArray stream = encodeFrame(small, 1024) + encodeFrame(large, 1024);
    // The flags byte sits at offset 4, right after the four-byte big-endian payload length.
    EXPECT_EQ(quint8(stream[4]), 0);
    // The first frame is stored plain, so its length is exactly the header plus the payload, and
    // the second frame starts there.
    const QByteArray second = stream.mid(kHeaderSize + small.size());
    EXPECT_EQ(quint8(second[4]), kFlagCompressed);
    EXPECT_LT(second.size(), large.size());
    // Fed one byte at a time, both frames still come out whole.
    FrameReader reader(1 << 20);
    QList<QByteArray> out;
    // Until the last byte of a frame arrives, next() returns nothing and must keep what it has so
    // far. The inner loop drains whatever is ready after each byte.
    for (char c : stream) {
        reader.append(QByteArray(1, c));
        while (auto p = reader.next())
            out << *p;
    }
    ASSERT_FALSE(reader.failed());
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], small);
    EXPECT_EQ(out[1], large);
}

// Each thread keeps its compressor from frame to frame: every frame is still
// the stream a compressor of its own would write, whatever came before it on
// the thread, a payload that does not shrink included.
TEST(Frame, KeptCompressorWritesEachFrameAsAFreshOne) {
    // The reference is a one-shot zlib stream at Z_BEST_SPEED. The comparison is byte for byte, so
    // changing the level encodeFrame uses means changing it here as well.
    const auto fresh = [](const QByteArray& payload) {
        // bound goes in as the worst-case capacity and comes out of compress2 as the real length,
        // which the resize below trims to.
        uLongf bound = compressBound(uLong(payload.size()));
        QByteArray packed(qsizetype(bound), Qt::Uninitialized);
        EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &bound,
                            reinterpret_cast<const Bytef*>(payload.constData()), uLong(payload.size()), Z_BEST_SPEED),
                  Z_OK);
        packed.resize(qsizetype(bound));
        return packed;
    };
    QByteArray noise(3000, Qt::Uninitialized);
    // A fixed seed and unsigned wrap-around give the same noise on each run. The top byte is taken
    // because the low bits of such a generator repeat in short cycles.
    quint32 x = 7;
    for (char& c : noise)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    // The first and last payloads are equal, so state left over from the ones between would show
    // as a different stream. All are longer than the 1024 threshold, so compression is tried on
    // each.
    const QList<QByteArray> payloads{QByteArray("0123456789").repeated(1000), noise,
                                     QByteArray("abcdefghij").repeated(300), QByteArray(70000, 'q'),
                                     QByteArray("0123456789").repeated(1000)};
    const auto check = [&] {
        for (const QByteArray& payload : payloads) {
            SCOPED_TRACE(payload.size());
            const QByteArray frame = encodeFrame(payload, 1024);
            const QByteArray packed = fresh(payload);
            // Compression is kept when it makes the payload smaller; otherwise the frame carries
            // the original bytes with the flag clear.
            if (packed.size() < payload.size()) {
                EXPECT_EQ(quint8(frame[4]), kFlagCompressed);
                EXPECT_EQ(frame.mid(kHeaderSize), packed);
            } else {
                EXPECT_EQ(quint8(frame[4]), 0);
                EXPECT_EQ(frame.mid(kHeaderSize), payload);
            }
        }
    };
    // The second pass begins with a compressor already used on this thread, and the third runs on
    // a new thread with one of its own. The join comes before the locals that check refers to go
    // away.
    check();
    check();
    std::thread other(check);
    other.join();
}

TEST(Frame, BrokenFramesAreRefused) {
    QByteArray oversized(kHeaderSize, 0);
    // A bare header announcing 1000 bytes to a reader limited to 512: it must be refused on the
    // length alone, before any payload arrives.
    qToBigEndian<quint32>(1000, oversized.data());
    QByteArray badZip = encodeFrame(QByteArray("abc"), -1);
    // The payload is still the plain text abc, so inflating it fails at the zlib header.
    badZip[4] = char(kFlagCompressed);
    QByteArray unknownFlag = encodeFrame(QByteArray("abc"), -1);
    unknownFlag[4] = char(0x80);
    // A small frame that inflates beyond the limit.
    const QByteArray bomb = encodeFrame(QByteArray(4000, 'z'), 0);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"oversized", oversized}, {"bad zlib", badZip}, {"unknown flag", unknownFlag}, {"bomb", bomb}};
    // The bomb's 4000 equal bytes pack to far less than 512, so its length passes and the limit
    // has to stop it while inflating. It comes last, which leaves the decompressor in mid-stream
    // for the good frame further down.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader reader(512);
        reader.append(c.bytes);
        EXPECT_FALSE(reader.next().has_value());
        // next() returns nothing both for a refused frame and for one still on its way; failed()
        // tells them apart.
        EXPECT_TRUE(reader.failed());
    }
    FrameReader truncated(512);
    // Eight bytes of a good frame are no error: the reader waits for more, and partial() reports
    // that a frame has been started.
    truncated.append(encodeFrame(QByteArray("abcdef"), -1).left(8));
    EXPECT_FALSE(truncated.next().has_value());
    EXPECT_FALSE(truncated.failed());
    EXPECT_TRUE(truncated.partial());
    // The thread's decompressor, left in the middle of a refused stream,
    // reads the next good frame whole.
    const QByteArray good = QByteArray("0123456789").repeated(1000);
    FrameReader after(1 << 20);
    after.append(encodeFrame(good, 1024));
    const auto back = after.next();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, good);
}

TEST(Codec, RequestsAndRepliesRoundTrip) {
    const Request r{7, QStringLiteral("open"), QCborArray{QStringLiteral("dCom"), QStringLiteral("select 1")}};
    const Request back = decodeRequest(encodeRequest(r));
    EXPECT_EQ(back.id, 7);
    EXPECT_EQ(back.op, QStringLiteral("open"));
    EXPECT_EQ(back.args.size(), 2);
    Reply e;
    e.id = 7;
    e.failed = true;
    e.errorCode = QStringLiteral("db");
    e.errorMessage = QStringLiteral("重复键");
    const Reply eb = decodeReply(encodeReply(e));
    EXPECT_TRUE(eb.failed);
    EXPECT_EQ(eb.errorMessage, QStringLiteral("重复键"));
    // The length is given because the data holds a zero byte. 0xff is the CBOR break code, which
    // cannot begin an item.
    EXPECT_THROW(decodeRequest(QByteArray("\xff\x00garbage", 9)), CodecError);
}

TEST(Codec, PacketReplyFastPathMatchesTheGeneralForm) {
    DataPacket p;
    p.fields = {{QStringLiteral("S"), FieldType::String, 5, false, false, true},
                {QStringLiteral("I"), FieldType::Integer, 0, false, false, false},
                {QStringLiteral("L"), FieldType::AutoInc, 0, false, true, true},
                {QStringLiteral("B"), FieldType::Boolean, 0, false, false, false},
                {QStringLiteral("M"), FieldType::Decimal, 0, false, false, false},
                {QStringLiteral("T"), FieldType::DateTime, 0, false, false, false},
                {QStringLiteral("D"), FieldType::Date, 0, false, false, false},
                {QStringLiteral("X"), FieldType::Blob, 0, false, false, false}};
    p.rows = {{QStringLiteral("甲"), -3, qlonglong(9), true, QVariant::fromValue(Decimal::fromString(u"-12.3456")),
               QDateTime(QDate(2024, 1, 31), QTime(12, 0, 1, 2)), QDate(2024, 2, 1), QByteArray("\x01", 1)},
              {QVariant(), QVariant(), qlonglong(10), false, QVariant(), QVariant(), QVariant(), QVariant()}};
    p.cursor = 3;
    const QByteArray fast = encodePacketReply(5, p);
    Reply general;
    general.id = 5;
    general.result = encodePacket(p);
    // The two forms are compared as decoded values, so this does not demand the same bytes from
    // both encoders.
    EXPECT_EQ(decodeReply(fast).result, general.result);
    Reply head;
    // The opposite direction: the packet decoder must also read a reply built by the general
    // encoder. The id and the failure state come back through head.
    const DataPacket back = decodePacketReply(encodeReply(general), head);
    EXPECT_EQ(head.id, 5);
    EXPECT_FALSE(head.failed);
    EXPECT_EQ(back.fields, p.fields);
    EXPECT_EQ(back.rows, p.rows);
    EXPECT_EQ(back.cursor, 3);
    Reply error;
    error.id = 6;
    error.failed = true;
    error.errorCode = QStringLiteral("db");
    error.errorMessage = QStringLiteral("no such table");
    // head still holds the successful reply from above, so the decoder has to overwrite it. A
    // failed reply is reported through head and does not throw.
    decodePacketReply(encodeReply(error), head);
    EXPECT_TRUE(head.failed);
    EXPECT_EQ(head.errorMessage, QStringLiteral("no such table"));
}

TEST(Codec, PacketRowsWrittenOneByOneAndTheCursorReadBeforeThem) {
    DataPacket p;
    p.fields = {{QStringLiteral("S"), FieldType::WideString, 0, false, false, false},
                {QStringLiteral("M"), FieldType::Decimal, 0, false, false, false}};
    // Every third text is null, and the amounts run from -0.0150 to 0.0149, so nulls, negatives
    // and zero all pass through the writer.
    for (int i = 0; i < 300; ++i)
        p.rows.append(Row{i % 3 ? QVariant(QStringLiteral("用户 %1").arg(i)) : QVariant(),
                          QVariant::fromValue(Decimal::fromUnits(i - 150))});
    p.cursor = 42;
    PacketReplyWriter writer;
    for (qsizetype i = 0; i < 200; ++i)
        writer.row(p.rows[i]);
    // The first 200 rows went in through row(). finish() takes the fields, the cursor and the last
    // 100 rows from this copy, and the result must equal the reply written in one go.
    DataPacket rest = p;
    rest.rows = p.rows.mid(200);
    EXPECT_EQ(writer.finish(9, rest), encodePacketReply(9, p));
    // The writer starts afresh after finish().
    EXPECT_EQ(writer.finish(9, p), encodePacketReply(9, p));

    Reply head;
    // Starts at -1 so that a callback that never ran cannot pass for a cursor of 42.
    qint64 seen = -1;
    // The callback already sees the id in head, so head must be filled in before the cursor is
    // reported.
    const DataPacket back = decodePacketReply(encodePacketReply(9, p), head, [&](qint64 cursor) {
        EXPECT_EQ(head.id, 9);
        seen = cursor;
    });
    EXPECT_EQ(seen, 42);
    EXPECT_EQ(back.rows, p.rows);
    // The key "c" comes before the key "r".
    const QByteArray bytes = encodePacketReply(9, p);
    // 0x61 is the CBOR head of a one-character text. The literal is split because c is a hex digit
    // and would otherwise be read as part of the escape.
    EXPECT_LT(bytes.indexOf(QByteArray("\x61" "c")), bytes.indexOf(QByteArray("\x61" "r")));
    // Cut anywhere, the reply is refused.
    for (qsizetype cut : {qsizetype(1), bytes.size() / 3, bytes.size() - 1})
        EXPECT_THROW(decodePacketReply(bytes.left(cut), head), CodecError) << cut;
}
