/*
 * Builds fonts from FontSpecs, measures and breaks text in millimetres, and draws it at the scale
 * of the painter. Measuring goes through fonts cached for a fixed reference image, so its results
 * don't depend on the screen or printer. Drawing instead picks a font sized for the target device
 * and places it in device pixels. Rich text takes a third way, through a QTextDocument laid out in
 * points.
 */
#include "platform/report/TextMetrics.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <QPaintDevice>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

namespace aq::report {

namespace {

// The reference device: 10 pixels per millimetre.
constexpr double kRefPxPerMm = 10.0;

// A device of 72 dpi: one point is one unit, for rich text.
const QImage& pointDevice()
{
    // 72 dpi is 2834.6 dots per metre, rounded to 2835. The image is static because the rich text
    // documents keep a pointer to it and must not outlive it.
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        img.setDotsPerMeterX(int(72 / 0.0254 + 0.5));
        img.setDotsPerMeterY(int(72 / 0.0254 + 0.5));
        return img;
    }();
    return image;
}

const QImage& referenceDevice()
{
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        // 10,000 dots per metre, which is 254 dpi.
        img.setDotsPerMeterX(int(kRefPxPerMm * 1000));
        img.setDotsPerMeterY(int(kRefPxPerMm * 1000));
        return img;
    }();
    return image;
}

// Has to hold each FontSpec field that font() reads, or two different fonts would share one cache
// entry. A bold 9 point spec ends in "|9|b--".
QString fontKey(const FontSpec& s)
{
    return s.family + u'|' + QString::number(s.size) + u'|' + QChar(s.bold ? u'b' : u'-')
        + QChar(s.italic ? u'i' : u'-') + QChar(s.underline ? u'u' : u'-');
}

struct Cached {
    QFont font;
    QFontMetricsF metrics;
};

// Entries are kept on the heap and not freed, so a returned reference stays valid when the hash
// grows.
Cached& cached(const FontSpec& spec)
{
    static QHash<QString, Cached*> cache;
    const QString key = fontKey(spec);
    auto it = cache.find(key);
    if (it == cache.end()) {
        const QFont f(TextMetrics::font(spec), &referenceDevice());
        it = cache.insert(key, new Cached{f, QFontMetricsF(f, &referenceDevice())});
    }
    return *it.value();
}

} // namespace

QFont TextMetrics::font(const FontSpec& spec)
{
    QFont f(spec.family);
    f.setPointSizeF(spec.size);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    // No optional shaping: substituted glyphs (digit variants, ligatures)
    // would have no text in PDFs; Chinese and Latin need none.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferNoShaping));
    return f;
}

QFont TextMetrics::fontForScale(const FontSpec& spec, const QPaintDevice* device, double pxPerMm)
{
    struct Entry {
        FontSpec spec;
        int dpi;
        double scale;
        QFont font;
    };
    static QList<Entry> cache;
    // Without a device a point counts as one unit.
    const int dpi = device ? device->logicalDpiY() : 72;
    for (const Entry& e : std::as_const(cache))
        if (e.dpi == dpi && e.scale == pxPerMm && e.spec == spec)
            return e.font;
    // A font of P points is P*dpi/72 pixels on the device; the FontSpec's size on
    // paper is size/72 inch, that is size*25.4/72 mm, pxPerMm pixels each.
    FontSpec s = spec;
    // At 96 dpi and 7.559 pixels per millimetre (twice the paper size), 9 points become 9 * 7.559
    // * 25.4 / 96 = 18. The lower limit keeps the size above zero, which setPointSizeF() requires.
    s.size = std::max(0.1, spec.size * pxPerMm * 25.4 / dpi);
    // Scales are compared exactly, so each new zoom adds entries; the whole list is dropped once
    // it has passed 128.
    if (cache.size() > 128)
        cache.clear();
    // Stored under the caller's spec, not the resized one, as that is what the search compares.
    cache.append({spec, dpi, pxPerMm, device ? QFont(font(s), device) : font(s)});
    return cache.last().font;
}

double TextMetrics::scaleOf(const QPainter& painter)
{
    const QTransform t = painter.worldTransform();
    // The length of a one-unit horizontal step after the transform, so a rotation doesn't change
    // it: a quarter turn at scale 4 has m11 = 0 and m12 = 4, giving 4.
    return std::sqrt(t.m11() * t.m11() + t.m12() * t.m12());
}

void TextMetrics::drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text, const FontSpec& spec,
                           const QColor& color)
{
    // The rectangle and the scale must be taken before the transform is reset below; restore()
    // then gives the caller back its transform, font and pen.
    const QTransform t = painter.worldTransform();
    const QRectF device = t.mapRect(rect);
    const double scale = scaleOf(painter);
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.setFont(fontForScale(spec, painter.device(), scale));
    painter.setPen(color);
    painter.drawText(device, flags, text);
    painter.restore();
}

double TextMetrics::lineHeight(const FontSpec& spec)
{
    return cached(spec).metrics.lineSpacing() / kRefPxPerMm;
}

double TextMetrics::textWidth(const QString& text, const FontSpec& spec)
{
    return cached(spec).metrics.horizontalAdvance(text) / kRefPxPerMm;
}

TextMetrics::Layout TextMetrics::layout(const QString& text, const FontSpec& spec, double width, bool wordWrap)
{
    Cached& c = cached(spec);
    Layout out;
    const double maxPx = std::max(0.0, width) * kRefPxPerMm;
    const QStringList paragraphs = text.split(u'\n');
    for (const QString& para : paragraphs) {
        // An empty paragraph still adds a line, so blank lines count in the height and an empty
        // text has one line.
        if (!wordWrap || para.isEmpty() || c.metrics.horizontalAdvance(para) <= maxPx) {
            out.lines << para;
            continue;
        }
        QTextLayout tl(para, c.font, &referenceDevice());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        tl.setTextOption(opt);
        tl.beginLayout();
        for (;;) {
            QTextLine line = tl.createLine();
            if (!line.isValid())
                break;
            // The width decides where the line ends, so it must be set before the text length is
            // read.
            line.setLineWidth(maxPx);
            QString l = para.mid(line.textStart(), line.textLength());
            // Spaces left at a break would shift right-aligned or centred lines.
            while (!l.isEmpty() && l.back().isSpace())
                l.chop(1);
            out.lines << l;
        }
        tl.endLayout();
    }
    // Three lines of 40 reference pixels make 12 mm.
    out.height = double(out.lines.size()) * c.metrics.lineSpacing() / kRefPxPerMm;
    return out;
}

std::unique_ptr<QTextDocument> TextMetrics::richText(const QString& html, const FontSpec& spec, double width)
{
    auto doc = std::make_unique<QTextDocument>();
    // The device and default font are set before the HTML, so that the content is laid out with
    // them from the start.
    doc->documentLayout()->setPaintDevice(const_cast<QImage*>(&pointDevice()));
    doc->setDefaultFont(QFont(font(spec), &pointDevice()));
    doc->setDocumentMargin(0);
    doc->setHtml(html);
    // Millimetres to points: 100 mm is about 283.5.
    doc->setTextWidth(std::max(0.0, width) * 72.0 / 25.4);
    return doc;
}

double TextMetrics::richTextHeight(const QTextDocument& document)
{
    return document.size().height() * 25.4 / 72.0;
}

} // namespace aq::report
