#include "platform/report/PageRenderer.h"

#include "platform/report/Barcode.h"
#include "platform/report/TextMetrics.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

namespace aq::report {

namespace {

QPen linePen(double width, const QColor& color)
{
    QPen pen(color);
    pen.setWidthF(std::max(width, 0.05));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void paintFrame(QPainter& p, const QRectF& r, const FrameSpec& f)
{
    if (!f.any())
        return;
    p.setPen(linePen(f.width, f.color));
    if (f.left)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (f.top)
        p.drawLine(r.topLeft(), r.topRight());
    if (f.right)
        p.drawLine(r.topRight(), r.bottomRight());
    if (f.bottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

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
    for (const PreparedObject& o : page.objects)
        paintObject(painter, o);
    painter.restore();
}

void PageRenderer::paintObject(QPainter& p, const PreparedObject& o) const
{
    const QRectF r = o.rect;
    const ObjectStyle& s = o.style;
    p.save();
    if (s.fill.alpha() > 0 && o.kind != ObjectKind::Line)
        p.fillRect(r, s.fill);
    switch (o.kind) {
    case ObjectKind::Text:
    case ObjectKind::Money:
        if (!o.text.isEmpty()) {
            p.setFont(TextMetrics::fontForDevice(s.font, p.device()));
            p.setPen(s.textColor);
            p.drawText(r.adjusted(kTextPadX, kTextPadY, -kTextPadX, -kTextPadY), textFlags(s.align), o.text);
        }
        break;
    case ObjectKind::RichText:
        if (!o.text.isEmpty()) {
            const auto doc = TextMetrics::richText(o.text, s.font, r.width() - 2 * kTextPadX);
            p.translate(r.left() + kTextPadX, r.top() + kTextPadY);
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
    paintFrame(p, r, s.frame);
    p.restore();
}

} // namespace aq::report
