#pragma once
// GBK (code page 936) text for peers that read bytes: handheld files and
// frames, bank files, DBF tables, the customer display, texts hashed for
// verify codes. Our own files are UTF-8 and never go through these.
//
// Widths are counted in GBK bytes: ASCII takes one byte, a Chinese
// character two. A character GBK cannot hold (an emoji, a rare character
// outside GBK, a lone surrogate) is written as "?" (one byte); it never
// throws. Cuts always fall between characters, never inside one.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace aq {

/** @return text in GBK; unconvertible characters become "?".
 *  @param[out] lossless set to false when a character was replaced, may be null */
QByteArray gbkEncode(QStringView text, bool* lossless = nullptr);

/** @return the GBK bytes as text. A byte sequence GBK does not define, or a
 *  lead byte cut off at the end, becomes U+FFFD; nothing is dropped silently.
 *  @param[out] lossless set to false when something was replaced, may be null */
QString gbkDecode(QByteArrayView bytes, bool* lossless = nullptr);

/** @return the number of bytes gbkEncode(text) gives. */
qsizetype gbkWidth(QStringView text);

/** How gbkCut fills up to the width. */
enum class GbkPad {
    None,  ///< the result may be shorter than the width
    Right, ///< filled on the right with the pad byte to exactly the width
    Left,  ///< filled on the left (right-aligned numbers)
};

/** Fits text into width GBK bytes: keeps as many whole characters from the
 *  start as fit; a two-byte character that would straddle the limit is left
 *  out (with padding its place is filled by one pad byte). A negative width
 *  counts as 0.
 *  @return the bytes, at most width long; exactly width long with padding. */
QByteArray gbkCut(QStringView text, qsizetype width, GbkPad pad = GbkPad::None, char padByte = ' ');

/** The text part of gbkCut without padding: the longest start of text whose
 *  GBK form fits in width bytes (for fields that are filled as text). */
QString gbkLeft(QStringView text, qsizetype width);

} // namespace aq
