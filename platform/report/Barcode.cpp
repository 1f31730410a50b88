/*
 * Encodes bar codes with libzint and draws them with QPainter. encodeNow copies the library's
 * vector shapes into a BarcodeSymbol, encodeBarcode keeps such results in a cache shared by its
 * callers, and paintBarcode scales a cached symbol into the target rectangle. Failures travel as
 * text in the symbol's error field and are painted in its place.
 */
#include "platform/report/Barcode.h"

#include "platform/report/TextMetrics.h"

#include <QHash>
#include <QPainter>
#include <zint.h>

namespace aq::report {

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

BarcodeSymbol encodeNow(int symbology, const QString& data, bool showText)
{
    BarcodeSymbol out;
    // Empty data is no error: the symbol keeps an empty size and paintBarcode draws nothing.
    if (data.isEmpty())
        return out;
    if (!ZBarcode_ValidID(symbology)) {
        out.error = QStringLiteral("未知的条码类型 %1").arg(symbology);
        return out;
    }
    // The deleter frees the library's symbol on the error return as well, so everything needed
    // later must be copied into out.
    std::unique_ptr<zint_symbol, SymbolDeleter> sym(ZBarcode_Create());
    sym->symbology = symbology;
    sym->input_mode = UNICODE_MODE;
    sym->show_hrt = showText ? 1 : 0;
    const QByteArray utf8 = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(sym.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                                     int(utf8.size()), 0);
    // Return codes below ZINT_ERROR are warnings; the symbol is still usable and is kept.
    if (rc >= ZINT_ERROR || !sym->vector) {
        out.error = QString::fromLatin1(sym->errtxt);
        return out;
    }
    out.size = QSizeF(sym->vector->width, sym->vector->height);
    for (const zint_vector_rect* r = sym->vector->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7)
            out.bars.append(QRectF(r->x, r->y, r->width, r->height));
    for (const zint_vector_string* s = sym->vector->strings; s; s = s->next)
        out.texts.append({QPointF(s->x, s->y), s->fsize, s->halign,
                          QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length)});
    return out;
}

} // namespace

BarcodeSymbol encodeBarcode(int symbology, const QString& data, bool showText)
{
    static QHash<QString, BarcodeSymbol> cache;
    // The sign parts the number from the data and records the text option: symbology 20 with text
    // and data 7 gives "20+7".
    const QString key = QString::number(symbology) + (showText ? u'+' : u'-') + data;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    // The whole cache is dropped once it holds 513 entries, which bounds its memory without
    // tracking use. Failed encodings are stored too.
    if (cache.size() > 512)
        cache.clear();
    return cache.insert(key, encodeNow(symbology, data, showText)).value();
}

QString barcodeName(int symbology)
{
    char name[32] = {};
    if (!ZBarcode_ValidID(symbology) || ZBarcode_BarcodeName(symbology, name) != 0)
        return QString();
    return QString::fromLatin1(name).remove(QStringLiteral("BARCODE_"));
}

void paintBarcode(QPainter& painter, const QRectF& rect, int symbology, const QString& data, bool showText,
                  bool keepAspect, const FontSpec& font, const QColor& color)
{
    const BarcodeSymbol sym = encodeBarcode(symbology, data, showText);
    if (!sym.error.isEmpty()) {
        FontSpec small = font;
        small.size = std::min(font.size, 7.0);
        TextMetrics::drawText(painter, rect, Qt::AlignCenter | Qt::TextWordWrap, sym.error, small, Qt::red);
        return;
    }
    if (sym.size.isEmpty())
        return;
    double sx = rect.width() / sym.size.width();
    double sy = rect.height() / sym.size.height();
    QPointF origin = rect.topLeft();
    if (keepAspect) {
        // The smaller factor fits both ways. A 100 x 50 symbol in a 40 x 30 rectangle has factors
        // 0.4 and 0.6; 0.4 gives 40 x 20, moved down by 5 to centre it.
        const double s = std::min(sx, sy);
        origin += QPointF((rect.width() - sym.size.width() * s) / 2, (rect.height() - sym.size.height() * s) / 2);
        sx = sy = s;
    }
    painter.save();
    painter.translate(origin);
    painter.scale(sx, sy);
    // Without a pen no outline is added, which would widen the bars and narrow the gaps.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const QRectF& r : sym.bars)
        painter.drawRect(r);
    if (!sym.texts.isEmpty()) {
        // The human-readable line in device pixels, its font at its size
        // there (the library gives the size in its own units).
        const QTransform toDevice = painter.worldTransform();
        const double scale = TextMetrics::scaleOf(painter);
        painter.save();
        painter.setWorldTransform(QTransform());
        painter.setPen(color);
        for (const BarcodeSymbol::Text& t : sym.texts) {
            FontSpec f;
            f.family = QStringLiteral("DejaVu Sans");
            f.size = t.fontSize * 72.0 / 25.4;
            const QFont qf = TextMetrics::fontForScale(f, painter.device(), scale);
            painter.setFont(qf);
            const QPointF p = toDevice.map(t.pos);
            const double w = QFontMetricsF(qf, painter.device()).horizontalAdvance(t.text);
            // drawText starts at the left end of the baseline. For p.x 100 and width 60, left
            // alignment starts at 100, right at 40 and centre at 70.
            const double x = t.align == 1 ? p.x() : (t.align == 2 ? p.x() - w : p.x() - w / 2);
            painter.drawText(QPointF(x, p.y()), t.text);
        }
        painter.restore();
    }
    painter.restore();
}

} // namespace aq::report
