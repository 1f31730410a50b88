// The new generation's text frame: encoding and the byte-by-byte reader.
#include "links/common/Crc.h"
#include "links/hclink/internal.h"

namespace aq::hclink {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

// Writes '#', eight block digits, the escaped payload, '$' and four check digits, and returns the
// byte count. Every payload byte may double, so out needs room for 14 + 2 * length bytes, with
// length cut to kBlockSize first.
size_t encodeHexFrame(uint32_t block, const uint8_t *payload, size_t length, uint8_t *out)
{
    if (length > kBlockSize)
        length = kBlockSize;
    size_t n = 0;
    out[n++] = '#';
    // Block 0x1A goes out as "A1000000".
    for (int i = 0; i < 8; ++i)
        out[n++] = uint8_t(kHexDigits[(block >> (4 * i)) & 0xF]);  // least significant digit first
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = payload[i];
        // These three bytes carry framing meaning. Sent raw, a '#' would restart the reader and a
        // '$' would end the payload early.
        if (b == '@' || b == '#' || b == '$') {
            out[n++] = '@';
            out[n++] = b == '@' ? 'A' : b == '#' ? 'B' : 'C';
        } else {
            out[n++] = b;
        }
    }
    // The check covers '#', the digits and the payload as escaped, but not '$'; feed() sums the
    // same bytes.
    uint16_t crc = link::crc16Xmodem(out, n);
    out[n++] = '$';
    for (int i = 0; i < 4; ++i)
        out[n++] = uint8_t(kHexDigits[(crc >> (4 * i)) & 0xF]);
    return n;
}

void HexFrameParser::reset()
{
    m_state = State::WaitStart;
    m_stored = 0;
    m_checkCount = 0;
    m_escape = false;
    m_crc = 0;
}

void HexFrameParser::feed(uint8_t b)
{
    // A '#' starts a new frame from any state, so the reader resynchronises after a broken one.
    if (b == '#') {
        m_stored = 0;
        m_checkCount = 0;
        m_escape = false;
        m_crc = link::crc16XmodemByte(0, b);
        m_state = State::Digits;
        return;
    }
    switch (m_state) {
    case State::WaitStart:
    // Even one byte after a complete frame makes result() report Incomplete, until the next '#' or
    // reset().
    case State::Complete:
        m_state = State::Ignore;
        return;
    case State::Ignore:
        return;
    case State::Digits:
        // The digits stay as characters in the first eight places of m_data, where block() reads
        // them; the payload follows from index 8.
        m_data[m_stored++] = b;
        m_crc = link::crc16XmodemByte(m_crc, b);
        if (m_stored == 8)
            m_state = State::Payload;
        return;
    case State::Payload: {
        if (b == '$') {
            m_state = State::Check;
            return;
        }
        // Summed before unescaping, since the sender computed the check over the escaped bytes.
        m_crc = link::crc16XmodemByte(m_crc, b);
        if (b == '@' && !m_escape) {
            m_escape = true;
            return;
        }
        uint8_t stored = b;
        if (m_escape) {
            stored = b == 'A' ? '@' : b == 'B' ? '#' : b == 'C' ? '$' : b;
            m_escape = false;
        }
        if (m_stored >= sizeof m_data) {
            m_state = State::Ignore;  // longer than a block: dropped as incomplete
            return;
        }
        m_data[m_stored++] = stored;
        return;
    }
    case State::Check:
        m_check[m_checkCount++] = b;
        if (m_checkCount == 4)
            m_state = State::Complete;
        return;
    }
}

HexFrameParser::Result HexFrameParser::result() const
{
    if (m_state != State::Complete)
        return Result::Incomplete;
    // Digits read back as the handheld reads them; a character outside
    // '0'-'9' and 'A'-'F' (a lowercase digit, say) never verifies.
    uint32_t check = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t v = hexDigitValue(m_check[i]);
        if (v > 15)
            return Result::CheckError;
        // Least significant digit first: "4321" reads as 0x1234.
        check |= v << (4 * i);
    }
    return (check & 0xFFFF) == m_crc ? Result::Frame : Result::CheckError;
}

// Does not look at the state or validate digits, so call it only once result() has returned Frame.
uint32_t HexFrameParser::block() const
{
    uint32_t v = 0;
    for (int i = 0; i < 8; ++i)
        v += hexDigitValue(m_data[i]) << (4 * i);
    return v;
}

} // namespace aq::hclink
