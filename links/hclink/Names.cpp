/*
 * Converts names between the caller's UTF-8 and the handheld's GBK, falling back to the unchanged
 * bytes when a conversion fails. toWire() and fromWire() are the two basic directions; the other
 * functions build on them or on the same converters, so that a name written into a record can lead
 * back to the same handheld file. No state is kept between calls.
 */
#include "links/hclink/Names.h"

#include "links/common/Gbk.h"
#include "links/common/Trace.h"
#include "links/hclink/internal.h"

#include <cstring>

namespace aq::hclink {

namespace lk = aq::link;

std::string toWire(std::string_view name)
{
    std::string gbk;
    return lk::utf8ToGbk(name, gbk) == lk::LinkResult::Ok ? gbk : std::string(name);
}

std::string fromWire(std::string_view bytes)
{
    std::string utf8;
    return lk::gbkToUtf8(bytes, utf8) == lk::LinkResult::Ok ? utf8 : std::string(bytes);
}

std::string callerText(std::string_view name)
{
    // GBK bytes that are not valid UTF-8 pass the first conversion unchanged and become UTF-8 in
    // the second.
    return fromWire(toWire(name));
}

void fillRecordName(char *field, size_t size, std::string_view wire)
{
    if (!field || size == 0)
        return;
    std::memset(field, 0, size);
    const std::string_view bytes = wire.substr(0, lk::gbkCutLength(wire, size - 1));
    std::string utf8;
    std::string back;
    // The UTF-8 form only where it fits whole and leads back to the same bytes.
    if (lk::gbkToUtf8(bytes, utf8) == lk::LinkResult::Ok && utf8.size() <= size - 1
        && lk::utf8ToGbk(utf8, back) == lk::LinkResult::Ok && back == bytes) {
        std::memcpy(field, utf8.data(), utf8.size());
        return;
    }
    std::memcpy(field, bytes.data(), bytes.size());
    if (toWire(bytes) != bytes)
        lk::traceBytes(kTrace, "name reads as UTF-8 and cannot be given back", bytes.data(), bytes.size());
}

std::string recordName(const char *field, size_t size)
{
    // strnlen stops at size, so a field filled to its last byte without a terminator is still read
    // within its bounds.
    return std::string(field, strnlen(field, size));
}

std::string cutForWire(std::string_view name, size_t maxBytes)
{
    const std::string wire = toWire(name);
    if (wire.size() <= maxBytes)
        return std::string(name);
    const std::string cut = wire.substr(0, lk::gbkCutLength(wire, maxBytes));
    if (wire == name)
        return cut;  // the caller gave the handheld's own bytes
    std::string utf8;
    return lk::gbkToUtf8(cut, utf8) == lk::LinkResult::Ok ? utf8 : cut;
}

} // namespace aq::hclink
