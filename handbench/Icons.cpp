/*
 * Draws the tool's icons as vector shapes on a transparent square pixmap, picked by number. Every
 * coordinate and pen width is a fraction of the side length, so one drawing serves any size.
 * toolIcon prepares the pixmap and painter, and hands the shapes that two ids share to folder and
 * arrow, which paint with the painter they are given.
 */
#include "handbench/Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace hb {

namespace {

void folder(QPainter& p, qreal s, bool plus)
{
    p.setPen(QPen(QColor(150, 110, 20), s / 16));
    p.setBrush(QColor(250, 205, 80));
    QPainterPath path;
    path.moveTo(s * 0.08, s * 0.25);
    path.lineTo(s * 0.40, s * 0.25);
    path.lineTo(s * 0.48, s * 0.35);
    path.lineTo(s * 0.92, s * 0.35);
    path.lineTo(s * 0.92, s * 0.85);
    path.lineTo(s * 0.08, s * 0.85);
    path.closeSubpath();
    p.drawPath(path);
    if (plus) {
        p.setPen(QPen(QColor(0, 130, 0), s / 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.62, s * 0.48), QPointF(s * 0.62, s * 0.76));
        p.drawLine(QPointF(s * 0.48, s * 0.62), QPointF(s * 0.76, s * 0.62));
    }
}

// The points describe an arrow to the right in a unit square. For the left one x becomes 1 - x, so
// the tip at 0.92 moves to 0.08, or 1.6 pixels at s = 20. y needs no mirroring because the shape
// is symmetric about 0.5.
void arrow(QPainter& p, qreal s, bool right, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPolygonF a;
    a << QPointF(0.10, 0.40) << QPointF(0.55, 0.40) << QPointF(0.55, 0.20) << QPointF(0.92, 0.50)
      << QPointF(0.55, 0.80) << QPointF(0.55, 0.60) << QPointF(0.10, 0.60);
    for (QPointF& pt : a)
        pt = QPointF((right ? pt.x() : 1.0 - pt.x()) * s, pt.y() * s);
    p.drawPolygon(a);
}

} // namespace

QPixmap toolIcon(int id, int size)
{
    QPixmap pm(size, size);
    // A new pixmap's contents are undefined until filled; without this the area around the shape
    // could show rubbish.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    switch (id) {
    case 128: {  // a handheld
        p.setPen(QPen(Qt::black, s / 16));
        p.setBrush(QColor(90, 110, 140));
        p.drawRoundedRect(QRectF(s * 0.25, s * 0.06, s * 0.5, s * 0.88), s * 0.08, s * 0.08);
        p.setBrush(QColor(190, 230, 190));
        p.drawRect(QRectF(s * 0.32, s * 0.14, s * 0.36, s * 0.3));
        break;
    }
    case 132: {  // clock
        p.setPen(QPen(QColor(40, 40, 40), s / 14));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
        p.drawLine(QPointF(s / 2, s / 2), QPointF(s / 2, s * 0.22));
        p.drawLine(QPointF(s / 2, s / 2), QPointF(s * 0.7, s * 0.6));
        break;
    }
    case 134:  // stop
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawRoundedRect(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7), s * 0.1, s * 0.1);
        break;
    case 137: {  // delete
        p.setPen(QPen(QColor(200, 30, 30), s / 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.2, s * 0.2), QPointF(s * 0.8, s * 0.8));
        p.drawLine(QPointF(s * 0.8, s * 0.2), QPointF(s * 0.2, s * 0.8));
        break;
    }
    case 141:  // PC to handheld
        arrow(p, s, true, QColor(20, 140, 40));
        break;
    case 142:  // handheld to PC
        arrow(p, s, false, QColor(30, 90, 200));
        break;
    case 143: {  // refresh
        p.setPen(QPen(QColor(20, 120, 40), s / 8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at twelve o'clock (90) and runs 270 degrees to three o'clock, which leaves
        // the upper right quarter open. The head below is centred on the arc's top end at y = 0.18
        // and points into that gap.
        p.drawArc(QRectF(s * 0.18, s * 0.18, s * 0.64, s * 0.64), 90 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 120, 40));
        QPolygonF head;
        head << QPointF(s * 0.45, s * 0.02) << QPointF(s * 0.70, s * 0.18) << QPointF(s * 0.45, s * 0.34);
        p.drawPolygon(head);
        break;
    }
    case 144:
        folder(p, s, true);
        break;
    case 145:
        folder(p, s, false);
        break;
    case 146: {  // file
        p.setPen(QPen(QColor(90, 90, 90), s / 16));
        p.setBrush(Qt::white);
        QPolygonF page;
        page << QPointF(s * 0.2, s * 0.08) << QPointF(s * 0.62, s * 0.08) << QPointF(s * 0.8, s * 0.26)
             << QPointF(s * 0.8, s * 0.92) << QPointF(s * 0.2, s * 0.92);
        p.drawPolygon(page);
        break;
    }
    case 147: {  // system test
        p.setPen(QPen(QColor(20, 120, 40), s / 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF() << QPointF(s * 0.18, s * 0.52) << QPointF(s * 0.42, s * 0.76)
                                   << QPointF(s * 0.84, s * 0.24));
        break;
    }
    default:
        // A null pixmap, not a blank transparent one, lets callers tell an unknown id with
        // isNull().
        p.end();
        return {};
    }
    // Painting ends before pm is returned, so no painter is still active on the pixmap while the
    // result is handed over.
    p.end();
    return pm;
}

} // namespace hb
