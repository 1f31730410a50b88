/*
 * Scans texts for characters that a line-based file, XML or GBK cannot carry, and words the
 * finding for a message. The scanners answer an index or -1, describeCharacter() turns an index
 * into words, and fileFieldProblem() joins both with the separator and GBK checks, reporting the
 * first problem it meets.
 */
#include "platform/common/PlainText.h"

#include "platform/common/Gbk.h"

namespace aq {

qsizetype controlCharacterAt(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029)
            return i;
    }
    return -1;
}

qsizetype xmlUnfitAt(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return i;
        if (c == 0xFFFE || c == 0xFFFF)
            return i;
        // A high surrogate is fit only with a low one right behind it; the pair is then stepped
        // over as one, so a low surrogate met by the loop itself is a lone one.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return i;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return i;
        }
    }
    return -1;
}

QString describeCharacter(QStringView text, qsizetype i) {
    if (i < 0 || i >= text.size())
        return QString();
    const char16_t c = text[i].unicode();
    switch (c) {
    case u'\n': return QStringLiteral("换行符");
    case u'\r': return QStringLiteral("回车符");
    case u'\t': return QStringLiteral("制表符");
    default: break;
    }
    // The one-character slice makes 0 the only possible hit. A character 0x01 gives "0x01", padded
    // to two digits.
    if (controlCharacterAt(text.mid(i, 1)) == 0)
        return QStringLiteral("控制字符(0x%1)").arg(int(c), 2, 16, QLatin1Char('0'));
    if (text[i].isHighSurrogate() && i + 1 < text.size())
        return text.mid(i, 2).toString();
    return text.mid(i, 1).toString();
}

QString fileFieldProblem(QStringView text, QStringView separator, bool gbk) {
    if (const qsizetype at = controlCharacterAt(text); at >= 0)
        return QStringLiteral("含有%1").arg(describeCharacter(text, at));
    if (!separator.isEmpty() && text.contains(separator))
        return QStringLiteral("含有分隔符\"%1\"").arg(separator.toString());
    bool whole = true;
    if (gbk)
        gbkEncode(text, &whole);
    // The first encoding only tells that something was lost. This pass encodes character by
    // character, surrogate pairs together, to name the culprit.
    if (!whole) {
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype len = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            bool lossless = true;
            gbkEncode(text.mid(i, len), &lossless);
            if (!lossless)
                return QStringLiteral("含有GBK编码不能表示的字符\"%1\"").arg(text.mid(i, len).toString());
            i += len;
        }
    }
    return QString();
}

} // namespace aq
