#pragma once
// Makes the text of PDFs written by Qt come out as it was written.
//
// Qt's PDF writer maps each embedded glyph back to the lowest code point
// the font draws with it. CJK fonts draw a Kangxi radical (U+2F54 ⽔) and
// the ideograph (U+6C34 水) with one glyph, and a simplified font draws some
// traditional forms with the simplified glyph (戶 U+6236 and 户 U+6237), so
// copying, searching and text extraction would give ⽔ for 水, 戶 for 户 and
// more; and a blank comes out as a tab. This rewrites those entries of the
// PDF's ToUnicode maps in place: a code the document never wrote becomes the
// code of the same glyph that it did write (else the ideograph of a
// radical); each replacement has the same length, so no offset of the file
// changes.

#include <QByteArray>
#include <QHash>
#include <QSet>

namespace aq::report {

/// The code points that stand for an ideograph (or a blank) in ToUnicode maps.
const QHash<char16_t, char16_t>& pdfTextReplacements();

/** Rewrites the ToUnicode maps of a PDF; answers the number of entries changed.
 *  @param[in] written the characters the document's texts hold (may be empty) */
int repairPdfText(QByteArray& pdf, const QSet<char16_t>& written = {});

} // namespace aq::report
