#pragma once
// How a client dataset keeps the values it fetched: each row's data values
// in a compact typed encoding, packed one after the other into large blocks
// shared by all rows, instead of one QVariant (and one heap string) per value.
//
// A packed row is: a bitmap (one bit per value, set for null, then one bit per
// Boolean value holding it), then the values that are not null in field order:
// integers and Decimals (scaled units) as zigzag varints, Float as its 8 bytes,
// Date as a day number (4 bytes), Time as milliseconds of the day (4 bytes),
// DateTime as a zone byte (local or UTC) and milliseconds since the epoch (8 bytes), texts
// as UTF-8 and byte arrays as their bytes, each after a varint header of its
// length and a bit telling a null QString or QByteArray inside a valid value
// from an empty one. Booleans take no byte beyond their bit.
//
// A value that this encoding cannot give back exactly (a stray type, an
// invalid date, a text with a lone UTF-16 surrogate, a date-time in a time
// zone) makes encode() refuse the row: the dataset then keeps that row as a
// plain Row. Packed rows never change once written; an edited row gets a Row of
// its own (see ClientDataSet.cpp).

#include "platform/common/DataPacket.h"

#include <memory>
#include <vector>

namespace aq::rowstore {

/// Append-only storage in large blocks: what it hands out stays in place until
/// the arena is dropped. Not for objects that need destructors.
class Arena {
public:
    char* allocate(size_t n);
    /// Bytes of the blocks (for tests and the benchmark's notes).
    size_t capacity() const { return m_capacity; }

private:
    static constexpr size_t kFirstBlock = 1024;
    static constexpr size_t kBlock = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_next = nullptr;
    size_t m_left = 0;
    size_t m_capacity = 0;
    size_t m_blockSize = 0;
};

/// Encodes and decodes the data values of rows of one list of field types.
class RowCodec {
public:
    RowCodec() = default;
    explicit RowCodec(const QList<FieldType>& types);

    int size() const { return int(m_slots.size()); }
    /// The packed form of `row` (at least size() values) in `arena`, or
    /// nullptr when a value cannot be kept exactly (nothing is allocated then).
    const char* encode(const Row& row, Arena& arena) const;
    /// The value of `slot`, as the Row it was packed from held it.
    QVariant decode(const char* packed, int slot) const;
    /// A text slot's text (a null QString for null), without a QVariant around it.
    QString decodeText(const char* packed, int slot) const;
    /// An integer or Decimal slot's number (a Decimal in its units of 0.0001)
    /// without a QVariant around it; false for null or a slot of another kind.
    bool decodeUnits(const char* packed, int slot, qint64& out) const;
    /// Values 0..size()-1 into out[0..size()-1] (out must be at least that long).
    void decodeAll(const char* packed, Row& out) const;
    static bool bit(const char* packed, int b) { return (uchar(packed[b >> 3]) >> (b & 7)) & 1; }
    static bool isNull(const char* packed, int slot) { return bit(packed, slot); }

private:
    enum class Kind : quint8 { Int, Bool, Double, Decimal, Date, Time, DateTime, Text, Bytes };
    struct Slot {
        Kind kind;
        int metaType;
        int boolBit; // Bool: the bit holding the value
    };
    const char* skip(const char* p, int slot) const;
    /// Where the value of `slot` begins (the values before it skipped).
    const char* at(const char* packed, int slot) const;
    QVariant read(const char*& p, const char* packed, int slot) const;

    std::vector<Slot> m_slots;
    int m_bitmapBytes = 0;
    mutable std::vector<char> m_scratch;
};

} // namespace aq::rowstore
