/*
 * Converts text between GBK and UTF-8 and cuts it to byte limits without splitting a character.
 * Both conversions share one iconv loop that hands over its result only when the whole input
 * converted. The cutting functions do not validate; they look only at byte ranges, and
 * copyTextCut() picks one by encoding.
 */
#include "links/common/Gbk.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace aq::link {

namespace {

// The output is cleared first, so the input must not view its bytes. Empty input gives Ok and
// empty text, provided iconv knows the pair.
LinkResult convert(const char *to, const char *from, std::string_view in, std::string &out)
{
    out.clear();
    iconv_t cd = ::iconv_open(to, from);
    if (cd == iconv_t(-1))
        return LinkResult::Unsupported;
    std::string result;
    result.resize(in.size() * 2 + 16);
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    LinkResult r = LinkResult::Ok;
    while (srcLeft > 0) {
        char *dst = result.data() + used;
        size_t dstLeft = result.size() - used;
        size_t n = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Kept as a count because growing the buffer may move it. iconv has also advanced src and
        // srcLeft, so after E2BIG the next round resumes where this one stopped.
        used = size_t(dst - result.data());
        if (n != size_t(-1))
            break;
        if (errno == E2BIG) {
            result.resize(result.size() * 2);
            continue;
        }
        r = LinkResult::Protocol;  // EILSEQ or EINVAL: invalid or cut sequence
        break;
    }
    ::iconv_close(cd);
    if (r == LinkResult::Ok) {
        result.resize(used);
        out = std::move(result);
    }
    return r;
}

} // namespace

LinkResult gbkToUtf8(std::string_view gbk, std::string &out)
{
    return convert("UTF-8", "GBK", gbk, out);
}

LinkResult utf8ToGbk(std::string_view utf8, std::string &out)
{
    return convert("GBK", "UTF-8", utf8, out);
}

size_t gbkCutLength(std::string_view gbk, size_t maxBytes)
{
    size_t i = 0;
    while (i < gbk.size()) {
        auto c = static_cast<unsigned char>(gbk[i]);
        // A GBK trail byte can look like ASCII, so the scan must run from the start. With one
        // ASCII byte, a two-byte character and a limit of 2, the result is 1.
        size_t w = (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) ? 2 : 1;
        if (i + w > maxBytes)
            break;
        i += w;
    }
    return i;
}

size_t utf8CutLength(std::string_view utf8, size_t maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8.size();
    // The byte at maxBytes exists, as the text is longer. With two three-byte characters and a
    // limit of 4, i steps from 4 back to 3.
    size_t i = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (i > 0 && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

size_t copyTextCut(char *dst, size_t dstSize, std::string_view text, TextEncoding encoding)
{
    if (!dst || dstSize == 0)
        return 0;
    size_t n = encoding == TextEncoding::Gbk ? gbkCutLength(text, dstSize - 1)
                                             : utf8CutLength(text, dstSize - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
    return n;
}

} // namespace aq::link
