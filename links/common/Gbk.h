#pragma once
/**
 * @file Gbk.h
 * GBK, the handhelds' character set, and UTF-8, ours, through iconv.
 * Cuts to a byte width never split a character.
 */

#include "links/common/LinkResult.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace aq::link {

/** Converts GBK bytes to UTF-8. Protocol on an invalid or cut sequence (@p out then empty). */
LinkResult gbkToUtf8(std::string_view gbk, std::string &out);

/** Converts UTF-8 to GBK. Protocol when the text is invalid or has a character GBK lacks. */
LinkResult utf8ToGbk(std::string_view utf8, std::string &out);

/** Length of the longest prefix of GBK text of at most @p maxBytes that ends on a character boundary. */
size_t gbkCutLength(std::string_view gbk, size_t maxBytes);

/** The same for UTF-8. */
size_t utf8CutLength(std::string_view utf8, size_t maxBytes);

enum class TextEncoding { Gbk, Utf8 };

/**
 * Copies @p text into @p dst of @p dstSize bytes, cut on a character
 * boundary so that the terminating zero fits; never writes past dstSize.
 * Nothing is written when @p dst is null or @p dstSize is 0.
 * @return bytes copied, terminator not counted.
 */
size_t copyTextCut(char *dst, size_t dstSize, std::string_view text, TextEncoding encoding);

} // namespace aq::link
