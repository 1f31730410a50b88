#pragma once
// Handheld names, patterns and paths, the same way in both protocol
// generations. Callers speak UTF-8; the handheld stores GBK. A name is
// converted exactly once, where it goes on the wire, and a record the
// library fills is written so that its name, passed back unchanged, names
// the same handheld file.

#include <cstddef>
#include <string>
#include <string_view>

namespace aq::hclink {

/**
 * A caller's name, pattern or path in the handheld's GBK, as it goes on the
 * wire. Text that is not UTF-8, or has a character GBK lacks, goes as it
 * stands: that is how a record name holding the handheld's own bytes comes
 * back to the handheld unchanged.
 */
std::string toWire(std::string_view name);

/** The handheld's bytes as UTF-8; bytes that are not GBK come back as they are. */
std::string fromWire(std::string_view bytes);

/**
 * A caller's name as UTF-8 text, for PC paths, questions and for joining
 * with other names: a record name in the handheld's bytes becomes UTF-8.
 */
std::string callerText(std::string_view name);

/**
 * Fills the name field of a record (@p size bytes, terminator included)
 * from the handheld's @p wire bytes: the UTF-8 form when it fits, else the
 * handheld's own bytes (which fit, the handheld's names being no longer than
 * the field). A name longer than the field is cut on a character boundary.
 * Every byte after the name is zero.
 */
void fillRecordName(char *field, size_t size, std::string_view wire);

/** The text of a record's name field (up to @p size bytes, ending at a zero). */
std::string recordName(const char *field, size_t size);

/**
 * The longest beginning of @p name whose handheld form is at most
 * @p maxBytes, cut on a character boundary, in @p name's own form.
 */
std::string cutForWire(std::string_view name, size_t maxBytes);

} // namespace aq::hclink
