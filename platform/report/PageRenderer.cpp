/*
 * Draws prepared pages with QPainter in millimetres. paint() scales the painter once and then goes
 * over the objects in passes, while paintObject() draws a single object in the order fill,
 * content, frame; both share the same helpers. Texts are the exception to the millimetre system:
 * the current transform is kept, the painter is reset to device pixels, and paintText() maps the
 * rectangle itself. Pictures are fetched from the report, which is held by reference and must
 * outlive the renderer.
 */
#include "platform/report/PageRenderer.h"

#include "platform/report/Barcode.h"
#include "platform/report/TextMetrics.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

namespace aq::report {

namespace {

// Widths are in the painter's units, here millimetres. The floor of 0.05 keeps a width of 0 from
// becoming Qt's cosmetic pen, which stays one pixel wide at any scale. Flat caps end a line
// exactly at its end points.
QPen linePen(double width, const QColor& color)
{
    QPen pen(color);
    pen.setWidthF(std::max(width, 0.05));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Appends to the list without clearing it, so paint() can gather the sides of many objects before
// one drawLines call.
void frameLines(const QRectF& r, const FrameSpec& f, QList<QLineF>& lines)
{
    if (f.left)
        lines << QLineF(r.topLeft(), r.bottomLeft());
    if (f.top)
        lines << QLineF(r.topLeft(), r.topRight());
    if (f.right)
        lines << QLineF(r.topRight(), r.bottomRight());
    if (f.bottom)
        lines << QLineF(r.bottomLeft(), r.bottomRight());
}

void paintFrame(QPainter& p, const QRectF& r, const FrameSpec& f)
{
    if (!f.any())
        return;
    QList<QLineF> lines;
    frameLines(r, f, lines);
    p.setPen(linePen(f.width, f.color));
    p.drawLines(lines);
}

// Justified text falls back to left; the vertical bits pass through unchanged, so AlignJustify
// with AlignVCenter becomes AlignLeft with AlignVCenter. No word-wrap flag is added: drawText
// breaks only at newlines already in the text.
int textFlags(Qt::Alignment a)
{
    Qt::Alignment h = a & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignJustify)
        h = Qt::AlignLeft;
    return int(h | (a & Qt::AlignVertical_Mask));
}

} // namespace

void PageRenderer::paint(QPainter& painter, const PreparedPage& page, double pxPerMm, bool paper) const
{
    painter.save();
    painter.scale(pxPerMm, pxPerMm);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (paper)
        painter.fillRect(QRectF(QPointF(0, 0), page.size), Qt::white);
    // Three passes, so the painter's state changes seldom (a list page has
    // hundreds of cells): fills and drawings, then texts, then all frame
    // lines of one pen at once.
    for (const PreparedObject& o : page.objects) {
        // A fill with alpha 0 means no fill. For a Line the rectangle only carries the two end
        // points, so it is not filled.
        if (o.style.fill.alpha() > 0 && o.kind != ObjectKind::Line)
            painter.fillRect(o.rect, o.style.fill);
        if (o.kind != ObjectKind::Text && o.kind != ObjectKind::Money)
            paintContent(painter, o);
    }
    // Texts are drawn in device pixels with fonts at their size there.
    const QTransform toDevice = painter.worldTransform();
    // This inner save and restore brings the millimetre scale back for the frame pass, which uses
    // object rectangles unmapped.
    painter.save();
    painter.setWorldTransform(QTransform());
    for (const PreparedObject& o : page.objects)
        if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Money)
            paintText(painter, o, toDevice);
    painter.restore();
    // Frames grouped by equal pen, in order of first use: 300 cells with two frame styles end in
    // two drawLines calls. Drawing them last keeps a neighbour's fill from covering a shared edge.
    QList<std::pair<QPen, QList<QLineF>>> frames;
    for (const PreparedObject& o : page.objects) {
        if (!o.style.frame.any())
            continue;
        const QPen pen = linePen(o.style.frame.width, o.style.frame.color);
        auto it = std::find_if(frames.begin(), frames.end(), [&](const auto& f) { return f.first == pen; });
        if (it == frames.end()) {
            frames.append({pen, {}});
            // append() may move the list's storage, so the iterator is taken again and points at
            // the new entry.
            it = frames.end() - 1;
        }
        frameLines(o.rect, o.style.frame, it->second);
    }
    for (const auto& [pen, lines] : std::as_const(frames)) {
        painter.setPen(pen);
        painter.drawLines(lines);
    }
    painter.restore();
}

// Expects the world transform to be reset already, since toDevice is applied here to the
// rectangle. Font and pen stay changed on return; the callers restore them.
void PageRenderer::paintText(QPainter& p, const PreparedObject& o, const QTransform& toDevice) const
{
    if (o.text.isEmpty())
        return;
    const ObjectStyle& s = o.style;
    // Length in pixels of one millimetre along x: m11 = 8 and m12 = 0 give 8.
    const double scale = std::sqrt(toDevice.m11() * toDevice.m11() + toDevice.m12() * toDevice.m12());
    const QFont f = TextMetrics::fontForScale(s.font, p.device(), scale);
    if (!(p.font() == f))
        p.setFont(f);
    const QPen pen(s.textColor);
    if (p.pen() != pen)
        p.setPen(pen);
    // Clipping costs a graphics state each time; only texts that overflow
    // their object (known when the lines were broken) need it.
    p.drawText(toDevice.mapRect(o.rect.adjusted(kTextPadX, kTextPadY, -kTextPadX, -kTextPadY)),
               textFlags(s.align) | (o.clip ? 0 : int(Qt::TextDontClip)), o.text);
}

// The frame is drawn right after its own object, so objects painted in turn this way can cover
// earlier frames, unlike in paint().
void PageRenderer::paintObject(QPainter& p, const PreparedObject& o) const
{
    if (o.style.fill.alpha() > 0 && o.kind != ObjectKind::Line)
        p.fillRect(o.rect, o.style.fill);
    if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Money) {
        const QTransform toDevice = p.worldTransform();
        p.save();
        p.setWorldTransform(QTransform());
        paintText(p, o, toDevice);
        p.restore();
    } else {
        paintContent(p, o);
    }
    p.save();
    paintFrame(p, o.rect, o.style.frame);
    p.restore();
}

// The outer save and restore confines every pen, brush, clip and transform set in the cases.
void PageRenderer::paintContent(QPainter& p, const PreparedObject& o) const
{
    const QRectF r = o.rect;
    const ObjectStyle& s = o.style;
    p.save();
    switch (o.kind) {
    case ObjectKind::Text:
    case ObjectKind::Money:
        break;
    case ObjectKind::RichText:
        if (!o.text.isEmpty()) {
            const auto doc = TextMetrics::richText(o.text, s.font, r.width() - 2 * kTextPadX);
            p.translate(r.left() + kTextPadX, r.top() + kTextPadY);
            // One document unit becomes 1/72 inch, so the clip below is converted back from
            // millimetres: an inner width of 50.8 gives 144 units.
            p.scale(25.4 / 72.0, 25.4 / 72.0);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.palette.setColor(QPalette::Text, s.textColor);
            ctx.clip = QRectF(0, 0, (r.width() - 2 * kTextPadX) * 72 / 25.4, (r.height() - 2 * kTextPadY) * 72 / 25.4);
            p.setClipRect(ctx.clip);
            doc->documentLayout()->draw(&p, ctx);
        }
        break;
    case ObjectKind::Line:
        p.setPen(linePen(s.lineWidth, s.lineColor));
        p.drawLine(r.topLeft(), r.bottomRight());
        break;
    case ObjectKind::Rect:
        p.setPen(linePen(s.lineWidth, s.lineColor));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        break;
    case ObjectKind::Diagonal:
        p.setPen(linePen(s.lineWidth, s.lineColor));
        if (o.diagonalUp)
            p.drawLine(r.bottomLeft(), r.topRight());
        else
            p.drawLine(r.topLeft(), r.bottomRight());
        break;
    case ObjectKind::CheckBox: {
        // The box takes 80% of the shorter side and is centred: an object of 10 × 5 gets a box of
        // 4 × 4, 3 from the left and 0.5 from the top.
        const double side = std::min(r.width(), r.height()) * 0.8;
        const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        p.setPen(linePen(s.lineWidth, s.lineColor));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        if (o.checked) {
            QPainterPath tick;
            tick.moveTo(box.left() + side * 0.2, box.top() + side * 0.52);
            tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.75);
            tick.lineTo(box.left() + side * 0.82, box.top() + side * 0.25);
            // The tick grows with the box but is never thinner than 1.5 line widths: side 4 and
            // line width 0.2 give 0.4. The brush is still NoBrush, so the open path is not filled.
            p.setPen(linePen(std::max(s.lineWidth * 1.5, side * 0.1), s.textColor));
            p.drawPath(tick);
        }
        break;
    }
    case ObjectKind::Picture: {
        const QImage img = m_report.picture(o.picture);
        if (!img.isNull()) {
            QRectF target = r;
            if (o.keepAspect) {
                // The largest size with the picture's proportions that fits, then centred: 200 ×
                // 100 pixels in a 40 × 40 object gives 40 × 20, placed 10 down.
                const QSizeF sz = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
                target = QRectF(r.left() + (r.width() - sz.width()) / 2, r.top() + (r.height() - sz.height()) / 2,
                                sz.width(), sz.height());
            }
            p.drawImage(target, img);
        }
        break;
    }
    case ObjectKind::Barcode:
        paintBarcode(p, r.adjusted(kTextPadX, kTextPadY, -kTextPadX, -kTextPadY), o.barcodeType, o.text,
                     o.showText, o.keepAspect, s.font, s.textColor);
        break;
    }
    p.restore();
}

} // namespace aq::report
