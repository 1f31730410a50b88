/*
 * Searches the bytes of a PDF for beginbfrange and beginbfchar blocks and overwrites destination
 * codes where they stand. repairPdfText() runs repairBlocks() once for each kind of block; that
 * splits a block into lines and tokens and passes the destination tokens to replaceToken(), which
 * asks replacementFor() for the new code. The answers come from two tables built from the default
 * report font on first use and kept until the process ends. The block keywords must be readable in
 * the buffer, since nothing here inflates a compressed stream.
 */
#include "platform/report/PdfText.h"

#include "platform/report/ReportDocument.h"

#include <QFont>
#include <QRawFont>
#include <QString>

namespace aq::report {

const QHash<char16_t, char16_t>& pdfTextReplacements()
{
    // Built once, at the first call, with the default font as it is then. A later change of that
    // font does not alter the table.
    static const QHash<char16_t, char16_t> table = [] {
        QHash<char16_t, char16_t> t;
        t.insert(u'\t', u' ');
        // Radicals, the radical supplement, strokes and Kanbun marks that
        // the CJK font draws like an ideograph.
        const QRawFont raw = QRawFont::fromFont(QFont(defaultFontFamily()));
        QHash<quint32, char16_t> ideographOfGlyph;
        if (raw.isValid()) {
            QString all;
            for (char16_t c = 0x4E00; c <= 0x9FFF; ++c)
                all += QChar(c);
            // The string runs from U+4E00 without gaps, so the glyph at index i belongs to 0x4E00
            // + i. Where two ideographs share a glyph, the lower code is kept because it is met
            // first.
            const QList<quint32> glyphs = raw.glyphIndexesForString(all);
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                if (glyphs[i] != 0 && !ideographOfGlyph.contains(glyphs[i]))
                    ideographOfGlyph.insert(glyphs[i], char16_t(0x4E00 + i));
        }
        const std::pair<char16_t, char16_t> ranges[] = {{0x2E80, 0x2FDF}, {0x3190, 0x319F}, {0x31C0, 0x31EF}};
        for (const auto& [from, to] : ranges) {
            for (char16_t c = from; c <= to; ++c) {
                const QString nfkc = QString(QChar(c)).normalized(QString::NormalizationForm_KC);
                // Normalization settles the marks that have a compatibility mapping: U+2F54
                // becomes U+6C34. Marks that normalize to themselves go on to the glyph comparison
                // below.
                if (nfkc.size() == 1 && nfkc[0].unicode() >= 0x4E00 && nfkc[0].unicode() <= 0x9FFF) {
                    t.insert(c, nfkc[0].unicode());
                    continue;
                }
                if (!raw.isValid())
                    continue;
                const QList<quint32> g = raw.glyphIndexesForString(QString(QChar(c)));
                if (g.size() == 1 && g[0] != 0 && ideographOfGlyph.contains(g[0]))
                    t.insert(c, ideographOfGlyph.value(g[0]));
            }
        }
        return t;
    }();
    return table;
}

namespace {

// The CJK characters the default font draws with one glyph, by glyph.
struct GlyphGroups {
    QHash<char16_t, quint32> glyphOf;
    QHash<quint32, QList<char16_t>> members;
};

// Records both directions, character to glyph and glyph to its characters. With an invalid raw
// font both tables stay empty, and replacementFor() then falls back on the fixed table.
const GlyphGroups& glyphGroups()
{
    static const GlyphGroups groups = [] {
        GlyphGroups g;
        const QRawFont raw = QRawFont::fromFont(QFont(defaultFontFamily()));
        if (!raw.isValid())
            return g;
        QString all;
        const std::pair<char16_t, char16_t> ranges[] = {{0x2E80, 0x9FFF}, {0xF900, 0xFAFF}};
        // The counter is wider than the bounds, so c <= to can become false even for a range that
        // ends at 0xFFFF.
        for (const auto& [from, to] : ranges)
            for (char32_t c = from; c <= to; ++c)
                all += QChar(char16_t(c));
        const QList<quint32> glyphs = raw.glyphIndexesForString(all);
        for (qsizetype i = 0; i < glyphs.size() && i < all.size(); ++i) {
            if (glyphs[i] == 0)
                continue;
            const char16_t c = all[i].unicode();
            g.glyphOf.insert(c, glyphs[i]);
            // Characters are appended in ascending code order, so the lowest written one wins in
            // replacementFor().
            g.members[glyphs[i]].append(c);
        }
        return g;
    }();
    return groups;
}

// What a destination code should read: the written character of its glyph,
// else the table's replacement, else itself.
char16_t replacementFor(char16_t code, const QSet<char16_t>& written)
{
    // An empty set means that the caller does not know what was written, so glyph mates are left
    // out and the fixed table alone decides.
    if (!written.isEmpty() && !written.contains(code)) {
        const GlyphGroups& g = glyphGroups();
        const auto glyph = g.glyphOf.constFind(code);
        if (glyph != g.glyphOf.constEnd())
            for (char16_t other : g.members.value(glyph.value()))
                if (written.contains(other))
                    return other;
    }
    return pdfTextReplacements().value(code, code);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Replaces the destination code of a 4-digit token "<XXXX>" starting at pos.
bool replaceToken(QByteArray& pdf, qsizetype pos, const QSet<char16_t>& written)
{
    // A token takes six bytes, so the closing sign stands at pos + 5. Longer tokens, such as
    // surrogate pairs of eight digits, fail this test and stay as they are.
    if (pos + 5 >= pdf.size() || pdf[pos] != '<' || pdf[pos + 5] != '>')
        return false;
    int v = 0;
    for (int i = 1; i <= 4; ++i) {
        const int h = hexValue(pdf[pos + i]);
        if (h < 0)
            return false;
        v = v * 16 + h;
    }
    const char16_t to = replacementFor(char16_t(v), written);
    if (to == char16_t(v))
        return false;
    // Padding keeps the width at four digits: <0009> gives 0x20, in hex "20", which is written
    // back as <0020>.
    const QByteArray hex = QByteArray::number(int(to), 16).toUpper().rightJustified(4, '0');
    for (int i = 0; i < 4; ++i)
        pdf[pos + 1 + i] = hex[i];
    return true;
}

// The positions of the "<...>" tokens of one line.
QList<qsizetype> tokens(const QByteArray& pdf, qsizetype from, qsizetype to)
{
    QList<qsizetype> out;
    for (qsizetype i = from; i < to; ++i) {
        if (pdf[i] != '<')
            continue;
        // A token that does not close on this line ends the search, so a pair of signs is never
        // joined across lines.
        const qsizetype close = pdf.indexOf('>', i);
        if (close < 0 || close > to)
            break;
        out << i;
        i = close;
    }
    return out;
}

int repairBlocks(QByteArray& pdf, const char* begin, const char* end, bool ranges, const QSet<char16_t>& written)
{
    int changed = 0;
    qsizetype at = 0;
    while ((at = pdf.indexOf(begin, at)) >= 0) {
        const qsizetype stop = pdf.indexOf(end, at);
        if (stop < 0)
            break;
        // Entries begin on the line after the keyword. Each pass handles the text between two line
        // breaks, and the last one is cut off at the end keyword.
        qsizetype line = pdf.indexOf('\n', at);
        while (line >= 0 && line < stop) {
            qsizetype next = pdf.indexOf('\n', line + 1);
            if (next < 0 || next > stop)
                next = stop;
            // The positions stay valid while the tokens are rewritten, because a replacement has
            // the length of what it replaces.
            const QList<qsizetype> t = tokens(pdf, line + 1, next);
            if (ranges) {
                // <first> <last> [<code> ...] or <first> <last> <code>, the
                // latter only when the range is one glyph long.
                const qsizetype bracket = pdf.indexOf('[', line + 1);
                if (bracket >= 0 && bracket < next) {
                    // Tokens 0 and 1 are the ends of the glyph range; the destination codes start
                    // at index 2.
                    for (qsizetype k = 2; k < t.size(); ++k)
                        changed += replaceToken(pdf, t[k], written) ? 1 : 0;
                } else if (t.size() == 3 && pdf.mid(t[0], 6) == pdf.mid(t[1], 6)) {
                    // In a longer range the reader counts up from this code, so changing it would
                    // shift the codes of all the glyphs after the first.
                    changed += replaceToken(pdf, t[2], written) ? 1 : 0;
                }
            } else if (t.size() == 2) {
                // Token 0 is the glyph code and token 1 the character it stands for.
                changed += replaceToken(pdf, t[1], written) ? 1 : 0;
            }
            line = next == stop ? -1 : next;
        }
        at = stop;
    }
    return changed;
}

} // namespace

int repairPdfText(QByteArray& pdf, const QSet<char16_t>& written)
{
    return repairBlocks(pdf, "beginbfrange", "endbfrange", true, written)
        + repairBlocks(pdf, "beginbfchar", "endbfchar", false, written);
}

} // namespace aq::report
