// Draws the program's own pictures (scripts/draw-pictures.sh builds and runs
// this once; the PNG files it writes are committed and compiled into the
// program). One look throughout: deep and light water blues, white, and the
// water drop of the program's icon.
//   DrawPictures <output folder>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>

namespace {

// The shared palette. QColor is a plain value type, so these globals can be built before main
// creates the application object; a QPixmap or a font here could not.
const QColor kDeep(0x16, 0x4a, 0x8a);
const QColor kBlue(0x1f, 0x5f, 0xa8);
const QColor kLight(0x4a, 0x90, 0xd9);
const QColor kAqua(0x3c, 0xc1, 0xd9);
const QColor kPale(0xee, 0xf4, 0xfa);

// main sets this before the first picture is drawn, and save() puts it in front of each file name.
QString g_out;
// Counts the files save() could not write; main turns it into the exit code.
int g_failed = 0;

// Gives a blank picture in the premultiplied format that QPainter blends well. The fill is
// required even for a transparent picture, because a new QImage holds uninitialised pixels.
QImage canvas(int w, int h, const QColor& fill = Qt::transparent)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// Takes a bare name without folder or extension. A failure is printed and counted but does not
// stop the run, so the remaining pictures are still written. The painter must have ended on the
// image before it comes here.
void save(const QImage& img, const char* name)
{
    const QString path = g_out + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
    // PNG is lossless, so the quality number only sets the compression effort: low values mean
    // smaller files and slower writing.
    const bool ok = img.save(path, "PNG", 9);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    if (!ok)
        ++g_failed;
}

// Render hints belong to the painter's state, which begin() resets, so each painter needs this
// call again after it is started on another image.
void hints(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

/// A water drop standing in the box: pointed top, round bottom.
QPainterPath dropPath(const QRectF& box)
{
    const qreal w = box.width(), h = box.height();
    const qreal cx = box.center().x();
    // The bottom of the drop is a half circle as wide as the box, with its centre one radius above
    // the box's bottom. For the logo's box (18, 3, 28 x 42) r is 14, cx is 32 and cy is 31. The
    // box should be taller than it is wide, or no room is left for the point.
    const qreal r = w / 2;
    const qreal cy = box.bottom() - r;
    QPainterPath path(QPointF(cx, box.top()));
    // The second control point lies straight above the curve's end, so the side arrives vertically
    // and runs into the circle without a corner.
    path.cubicTo(QPointF(cx + w * 0.12, box.top() + h * 0.22), QPointF(cx + r, cy - r * 0.55), QPointF(cx + r, cy));
    // Starts at three o'clock, and the negative sweep goes clockwise through the bottom to nine
    // o'clock. The start equals the curve's end point, so arcTo adds no joining line.
    path.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), 0, -180);
    // The mirror image of the first side, back up to the tip.
    path.cubicTo(QPointF(cx - r, cy - r * 0.55), QPointF(cx - w * 0.12, box.top() + h * 0.22), QPointF(cx, box.top()));
    path.closeSubpath();
    return path;
}

/// The drop of the icon: filled, with a highlight and a small wave inside.
void drawDrop(QPainter& p, const QRectF& box, const QColor& top, const QColor& bottom, bool wave = true)
{
    // Fills the drop first, then lays the wave and the highlight over it inside a clip. The
    // current opacity of the painter applies to all three, which login() uses to get a faint drop.
    const QPainterPath drop = dropPath(box);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(drop, g);
    // The clip is set between save and restore, so it does not cut off what the caller paints
    // next.
    p.save();
    p.setClipPath(drop);
    if (wave) {
        QPainterPath w;
        // The water line lies 68% of the way down the box; in a box 100 high that is y = 68, with
        // crests 4 above and below it.
        const qreal y = box.top() + box.height() * 0.68;
        w.moveTo(box.left(), y);
        // Forty straight pieces carry one and a half sine periods across the box. The path then
        // runs along the bottom corners, and the clip trims it to the drop's outline.
        for (int i = 0; i <= 40; ++i) {
            const qreal x = box.left() + box.width() * i / 40.0;
            w.lineTo(x, y + qSin(i / 40.0 * 2 * M_PI * 1.5) * box.height() * 0.04);
        }
        w.lineTo(box.right(), box.bottom());
        w.lineTo(box.left(), box.bottom());
        w.closeSubpath();
        // Water inside the drop: blue in a white drop, deeper in a blue one.
        QColor c = top == QColor(Qt::white) ? kLight : bottom.darker(125);
        // Semi-transparent, so the drop's own gradient still shows through the water.
        c.setAlpha(top == QColor(Qt::white) ? 110 : 140);
        p.fillPath(w, c);
    }
    // The highlight fades to full transparency at its radius and stays so beyond it, so filling
    // the whole box brightens only a spot left of the middle.
    QRadialGradient shine(QPointF(box.left() + box.width() * 0.36, box.top() + box.height() * 0.55), box.width() * 0.32);
    shine.setColorAt(0, QColor(255, 255, 255, 150));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(box, shine);
    p.restore();
}

/// Rows of waves filling the area from the given baseline down.
void drawWaves(QPainter& p, const QRectF& area, qreal baseline, qreal amplitude, qreal period, qreal phase,
               const QColor& color)
{
    // Builds a closed shape: up from the bottom left corner, along the sine, and down to the
    // bottom right. The phase counts from x = 0 of the picture, not from the area's left edge.
    QPainterPath w;
    w.moveTo(area.left(), area.bottom());
    // Steps of 2 pixels are fine enough to look smooth. The extra 1 lets the last step pass the
    // right edge when the width is odd: at width 115, x still reaches 116.
    for (qreal x = area.left(); x <= area.right() + 1; x += 2)
        w.lineTo(x, baseline + qSin((x / period) * 2 * M_PI + phase) * amplitude);
    w.lineTo(area.right(), area.bottom());
    w.closeSubpath();
    p.fillPath(w, color);
}

QFont cjk(qreal pixels, bool bold = true)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    // Sizes are in pixels, not points, so the text fits its fixed boxes whatever the screen's
    // resolution.
    f.setPixelSize(qRound(pixels));
    f.setBold(bold);
    return f;
}

void bannerBackground(QPainter& p, const QRect& r)
{
    // The gradient runs from y = 0, so the rectangle is expected to start at the picture's top.
    // The three banner pictures are all 64 high and take their colours from here, which lets them
    // stand side by side without a visible seam.
    QLinearGradient g(0, 0, 0, r.height());
    g.setColorAt(0, kBlue.lighter(115));
    g.setColorAt(1, kDeep);
    p.fillRect(r, g);
}

// ---------------------------------------------------------------- pictures

void icon()
{
    // Each size is drawn anew from fractions of its side instead of being scaled down, which keeps
    // the edges sharp. At 32 the drop's box starts at (8.64, 4.16) and measures 14.72 x 23.04.
    for (int size : {256, 48, 32, 16}) {
        QImage img = canvas(size, size);
        QPainter p(&img);
        hints(p);
        const qreal s = size;
        QLinearGradient g(0, 0, 0, s);
        g.setColorAt(0, kLight);
        g.setColorAt(1, kDeep);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(s * 0.03, s * 0.03, s * 0.94, s * 0.94), s * 0.2, s * 0.2);
        drawDrop(p, QRectF(s * 0.27, s * 0.13, s * 0.46, s * 0.72), Qt::white, QColor(0xcf, 0xe8, 0xfb));
        p.end();
        // The largest picture takes the plain name; the others carry their size, as in
        // aquabill-48.
        if (size == 256)
            save(img, "aquabill");
        else
            save(img, qPrintable(QStringLiteral("aquabill-%1").arg(size)));
    }
}

void logo()
{
    QImage img = canvas(64, 48);
    QPainter p(&img);
    hints(p);
    // The box is centred: 18 + 28 / 2 = 32 across and 3 + 42 / 2 = 24 down, in a picture of 64 x
    // 48.
    drawDrop(p, QRectF(18, 3, 28, 42), kLight, kDeep);
    p.end();
    save(img, "logo");
}

void login()
{
    QImage img = canvas(460, 96);
    QPainter p(&img);
    hints(p);
    QLinearGradient g(0, 0, 460, 96);
    g.setColorAt(0, kDeep);
    g.setColorAt(1, kLight);
    p.fillRect(img.rect(), g);
    // A period of 115 fits four waves into the width of 460; the second row differs in period and
    // phase, so the crests do not line up.
    drawWaves(p, img.rect(), 82, 4, 115, 0.0, QColor(255, 255, 255, 40));
    drawWaves(p, img.rect(), 88, 3, 77, 1.3, QColor(255, 255, 255, 50));
    // Set after the waves, so only the drop is faded. It is drawn without its inner wave.
    p.setOpacity(0.22);
    drawDrop(p, QRectF(372, 8, 52, 78), Qt::white, QColor(0xcf, 0xe8, 0xfb), false);
    p.end();
    save(img, "login");
}

void about()
{
    QImage img = canvas(540, 400);
    QPainter p(&img);
    hints(p);
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0, QColor(0x7c, 0xb9, 0xec));
    sky.setColorAt(0.55, kLight);
    sky.setColorAt(1, kDeep);
    p.fillRect(img.rect(), sky);
    // Light rays from the top.
    p.setOpacity(0.08);
    // Each ray is a slanted strip that widens from 30 pixels at the top to 40 at y = 260. The
    // bottoms are spaced by 95 against 70 at the top, so the rays fan out. They end just above the
    // first water row, whose crests reach 270 - 9 = 261.
    for (int i = 0; i < 6; ++i) {
        QPainterPath ray;
        ray.moveTo(120 + i * 70, 0);
        ray.lineTo(150 + i * 70, 0);
        ray.lineTo(60 + i * 95, 260);
        ray.lineTo(20 + i * 95, 260);
        ray.closeSubpath();
        p.fillPath(ray, Qt::white);
    }
    // Opacity stays in force until changed; without this reset the water, the drop and the text
    // would be painted at 8% too.
    p.setOpacity(1);
    // The rows go from back to front. Each later one starts lower and is darker and less
    // transparent, so it covers the foot of the one before and gives depth.
    drawWaves(p, img.rect(), 270, 9, 180, 0.0, QColor(0x2a, 0x6f, 0xba, 200));
    drawWaves(p, img.rect(), 300, 8, 130, 1.1, QColor(0x1f, 0x5f, 0xa8, 220));
    drawWaves(p, img.rect(), 332, 6, 95, 2.0, QColor(0x16, 0x4a, 0x8a, 240));
    // Bubbles.
    p.setPen(QPen(QColor(255, 255, 255, 110), 1.5));
    p.setBrush(QColor(255, 255, 255, 30));
    // Centres and radii are paired by index, and the loop's bound of 5 must follow when a bubble
    // is added or removed.
    const QPointF bubbles[] = {{470, 300}, {488, 270}, {462, 246}, {60, 316}, {78, 292}};
    const qreal radii[] = {7, 5, 3.5, 5, 3};
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(bubbles[i], radii[i], radii[i]);
    drawDrop(p, QRectF(50, 60, 96, 144), Qt::white, QColor(0xcf, 0xe8, 0xfb));
    p.setPen(Qt::white);
    p.setFont(cjk(36));
    // Nine full-width characters at 36 pixels take about 324 of the box's 364, so a longer title
    // needs a smaller font.
    p.drawText(QRectF(170, 82, 364, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("自来水营业收费系统"));
    p.setFont(cjk(17, false));
    p.setPen(QColor(255, 255, 255, 225));
    p.drawText(QRectF(172, 140, 350, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("用户 · 抄表 · 收费 · 银行 · 报装"));
    p.setFont(cjk(15, false));
    // The alpha falls from line to line (opaque, 225, 170), so the title leads and the last line
    // recedes.
    p.setPen(QColor(255, 255, 255, 170));
    p.drawText(QRectF(172, 172, 350, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Aquabill"));
    p.end();
    save(img, "About");
}

// A plain stretch of banner: the gradient changes only from top to bottom, so the tile can be
// repeated sideways. It needs no hints, since one upright rectangle has no edge to smooth.
void bannerBack()
{
    QImage img = canvas(64, 64);
    QPainter p(&img);
    bannerBackground(p, img.rect());
    p.end();
    save(img, "BannerBack");
}

void bannerLeft()
{
    QImage img = canvas(300, 64);
    QPainter p(&img);
    hints(p);
    // The background goes first, because it is opaque and would cover the drop and the text.
    bannerBackground(p, img.rect());
    drawDrop(p, QRectF(16, 9, 30, 46), Qt::white, QColor(0xcf, 0xe8, 0xfb));
    p.setPen(Qt::white);
    p.setFont(cjk(22));
    p.drawText(QRectF(58, 6, 240, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("自来水营业收费系统"));
    p.setFont(cjk(11, false));
    p.setPen(QColor(255, 255, 255, 190));
    p.drawText(QRectF(59, 38, 240, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Aquabill"));
    p.end();
    save(img, "BannerLift");
}

void bannerRight()
{
    QImage img = canvas(220, 64);
    QPainter p(&img);
    hints(p);
    bannerBackground(p, img.rect());
    // Three rows that get lower, tighter and stronger: the first has baseline 34, period 70 and
    // alpha 28, the last baseline 54, period 46 and alpha 56.
    for (int i = 0; i < 3; ++i) {
        QColor c(255, 255, 255, 28 + 14 * i);
        drawWaves(p, img.rect(), 34 + i * 10, 4, 70 - i * 12, i * 1.3, c);
    }
    p.end();
    save(img, "BannerRight");
}

void mainBack()
{
    QImage img = canvas(512, 512, kPale);
    QPainter p(&img);
    hints(p);
    // Faint waves; periods divide the width, so the tile repeats seamlessly.
    for (int row = 0; row < 8; ++row) {
        // Baselines run from 32 to 480 in steps of 64. With an amplitude of 6 and a pen of 2, no
        // row touches the top or bottom edge, so the tile also repeats downwards.
        const qreal base = 32 + row * 64;
        QPainterPath w;
        for (int x = 0; x <= 512; x += 2) {
            // The period of 128 goes four times into 512, so y at x = 0 equals y at x = 512 for
            // any row's phase. Changing the period to one that does not divide 512 breaks the
            // joint between tiles.
            const qreal y = base + qSin(x / 128.0 * 2 * M_PI + row * 0.9) * 6;
            // The path has to begin at the curve itself, as a new QPainterPath starts at (0, 0)
            // and lineTo would draw a stroke from there.
            if (x == 0)
                w.moveTo(x, y);
            else
                w.lineTo(x, y);
        }
        p.setPen(QPen(QColor(0x4a, 0x90, 0xd9, 26), 2));
        p.drawPath(w);
    }
    p.end();
    save(img, "MainBack");
}

void update()
{
    QImage img = canvas(164, 314);
    QPainter p(&img);
    hints(p);
    QLinearGradient g(0, 0, 0, 314);
    g.setColorAt(0, kLight);
    g.setColorAt(1, kDeep);
    p.fillRect(img.rect(), g);
    drawWaves(p, img.rect(), 262, 6, 82, 0.0, QColor(255, 255, 255, 40));
    drawWaves(p, img.rect(), 280, 5, 55, 1.4, QColor(255, 255, 255, 50));
    drawDrop(p, QRectF(46, 40, 72, 108), Qt::white, QColor(0xcf, 0xe8, 0xfb));
    // A down arrow below the drop.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    // Drop, arrow and text share the centre line x = 82, half the width of 164. The shaft is 20
    // wide, the head 48, and the tip at y = 214 stays clear of the text box that begins at 222.
    QPainterPath arrow;
    arrow.moveTo(72, 164);
    arrow.lineTo(92, 164);
    arrow.lineTo(92, 190);
    arrow.lineTo(106, 190);
    arrow.lineTo(82, 214);
    arrow.lineTo(58, 190);
    arrow.lineTo(72, 190);
    arrow.closeSubpath();
    p.drawPath(arrow);
    p.setPen(Qt::white);
    p.setFont(cjk(20));
    p.drawText(QRectF(0, 222, 164, 32), Qt::AlignCenter, QStringLiteral("自动更新"));
    p.end();
    save(img, "Update");
}

/// A handheld reading terminal with an arrow: down to it (download) or up from it.
void handheld(bool down, const char* name)
{
    QImage img = canvas(200, 150, kPale);
    QPainter p(&img);
    hints(p);
    // The outline pen is for the body and the screen only; it is switched off before the keys are
    // drawn.
    p.setPen(QPen(kDeep, 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(106, 22, 56, 108), 10, 10);
    p.setBrush(QColor(0xcf, 0xe8, 0xfb));
    p.drawRoundedRect(QRectF(114, 32, 40, 32), 3, 3);
    p.setBrush(kLight);
    p.setPen(Qt::NoPen);
    // Nine keys below the screen, 13 apart across and 15 down; the last ends at x = 151 and y =
    // 111, inside the body's 106 to 162 and 22 to 130.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.drawEllipse(QRectF(116 + c * 13, 72 + r * 15, 9, 9));
    drawDrop(p, QRectF(26, 28, 40, 60), kLight, kDeep);
    // Both the direction and the colour tell the two pictures apart. The brush set here is still
    // in force at drawPath, since nothing in between changes it.
    p.setBrush(down ? kAqua : kBlue);
    QPainterPath arrow;
    // The arrow's axis. Its head spans 92 to 124, below the drop, which ends at 88, and the tip at
    // x = 98 stops short of the terminal at 106.
    const qreal y = 108;
    if (down) {
        arrow.moveTo(30, y - 6);
        arrow.lineTo(78, y - 6);
        arrow.lineTo(78, y - 16);
        arrow.lineTo(98, y);
        arrow.lineTo(78, y + 16);
        arrow.lineTo(78, y + 6);
        arrow.lineTo(30, y + 6);
    } else {
        arrow.moveTo(98, y - 6);
        arrow.lineTo(50, y - 6);
        arrow.lineTo(50, y - 16);
        arrow.lineTo(30, y);
        arrow.lineTo(50, y + 16);
        arrow.lineTo(50, y + 6);
        arrow.lineTo(98, y + 6);
    }
    arrow.closeSubpath();
    p.drawPath(arrow);
    p.end();
    save(img, name);
}

/// A bank building with an arrow: money coming in or going out.
void bank(bool in, const char* name)
{
    QImage img = canvas(200, 150, kPale);
    QPainter p(&img);
    hints(p);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    QPainterPath roof;
    // Roof, base and four columns leave free margins of 40 pixels on both sides, where the arrows
    // go.
    roof.moveTo(40, 50);
    roof.lineTo(100, 18);
    roof.lineTo(160, 50);
    roof.closeSubpath();
    p.drawPath(roof);
    p.drawRect(QRectF(40, 118, 120, 12));
    p.setBrush(kLight);
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(50 + i * 28, 58, 12, 56));
    p.setBrush(in ? kAqua : QColor(0xf0, 0xa0, 0x30));
    QPainterPath arrow;
    // Both arrows point right and have the same shape, the second moved by 152 pixels. Money
    // coming in ends at the building's left side (tip at 42), money going out starts at its right
    // side (tail at 158).
    if (in) {
        arrow.moveTo(0 + 6, 84);
        arrow.lineTo(26, 84);
        arrow.lineTo(26, 74);
        arrow.lineTo(42, 90);
        arrow.lineTo(26, 106);
        arrow.lineTo(26, 96);
        arrow.lineTo(6, 96);
    } else {
        arrow.moveTo(158, 84);
        arrow.lineTo(178, 84);
        arrow.lineTo(178, 74);
        arrow.lineTo(194, 90);
        arrow.lineTo(178, 106);
        arrow.lineTo(178, 96);
        arrow.lineTo(158, 96);
    }
    arrow.closeSubpath();
    p.drawPath(arrow);
    p.end();
    save(img, name);
}

// ---------------------------------------------------------------- small marks
// 16 x 16 marks for the grids' cells: the kinds of log entries, an
// operator's state and the data dictionary's tables.

/// A round mark with a white sign: "i" (information) or "x" (error).
void roundMark(const QColor& light, const QColor& dark, char sign, const char* name)
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    hints(p);
    // The gradient's centre is up and left of the mark's centre, which makes the disc look like a
    // lit ball.
    QRadialGradient g(QPointF(6, 5), 10);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    p.setPen(QPen(dark.darker(130), 1));
    p.setBrush(g);
    // With a pen 1 wide the outline reaches from 0.5 to 15.5, so nothing is cut off at the
    // picture's edge.
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    // Any sign other than 'i' gives the cross. The round cap makes drawPoint leave a dot as wide
    // as the pen.
    if (sign == 'i') {
        p.drawPoint(QPointF(8, 4.6));
        p.drawLine(QPointF(8, 7.4), QPointF(8, 11.6));
    } else {
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    }
    p.end();
    save(img, name);
}

/// A yellow triangle with a dark "!".
void warningMark()
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    hints(p);
    QPainterPath tri;
    tri.moveTo(8, 1.2);
    tri.lineTo(15, 14.5);
    tri.lineTo(1, 14.5);
    tri.closeSubpath();
    QLinearGradient g(QPointF(0, 1), QPointF(0, 15));
    g.setColorAt(0, QColor(0xff, 0xe0, 0x6a));
    g.setColorAt(1, QColor(0xf0, 0xb0, 0x10));
    // Round joins keep the triangle's sharp corners from growing spikes that would leave the 16
    // pixels.
    p.setPen(QPen(QColor(0xb0, 0x7a, 0x00), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    p.drawPath(tri);
    p.setPen(QPen(QColor(0x40, 0x30, 0x00), 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 5.6), QPointF(8, 9.6));
    p.drawPoint(QPointF(8, 12.2));
    p.end();
    save(img, "Warning");
}

/// An operator's head and shoulders in water blue; a disabled one is grey
/// with a red bar across.
void operatorMark(bool enabled, const char* name)
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    hints(p);
    const QColor body = enabled ? kBlue : QColor(0x90, 0x90, 0x90);
    const QColor head = enabled ? kLight : QColor(0xb8, 0xb8, 0xb8);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    QPainterPath shoulders;
    shoulders.moveTo(2, 15);
    // Both control points are at y = 9.5, but the curve itself rises only to about 10.9, which
    // leaves a gap below the head, whose circle ends at 7.9.
    shoulders.cubicTo(QPointF(2, 9.5), QPointF(14, 9.5), QPointF(14, 15));
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    p.setBrush(head);
    p.drawEllipse(QRectF(4.8, 1.5, 6.4, 6.4));
    // The state sign is drawn last so that it lies over the figure: a red bar from corner to
    // corner, or for an enabled operator a small green tick at the lower right.
    if (!enabled) {
        p.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
    } else {
        p.setPen(QPen(QColor(0x20, 0xa0, 0x40), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(9.5, 12);
        tick.lineTo(11.3, 13.8);
        tick.lineTo(14.8, 9.6);
        p.drawPath(tick);
    }
    p.end();
    save(img, name);
}

/// A table: a pale sheet with a blue head row and grid lines.
void tableSheet(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kDeep, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    // Inset by half a pixel so that the fill leaves the left and top outline visible.
    p.fillRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 0.5, 3), kLight);
    p.setPen(QPen(kLight, 0.8));
    // The first line lies 2.8 below the head row. For the sheet at top 2.5 with height 11 the
    // lines fall at 8.8 and 11.6, and the next, 14.4, is past the limit of 13.
    for (qreal y = r.top() + 3.5 + 2.8; y < r.bottom() - 0.5; y += 2.8)
        p.drawLine(QPointF(r.left() + 0.5, y), QPointF(r.right() - 0.5, y));
    const qreal x = r.left() + r.width() * 0.4;
    p.drawLine(QPointF(x, r.top() + 3.5), QPointF(x, r.bottom() - 0.5));
}

/// One table, and a pile of them for the node that stands for every table.
void tableMarks()
{
    QImage one = canvas(16, 16);
    QPainter p(&one);
    hints(p);
    tableSheet(p, QRectF(1.5, 2.5, 13, 11));
    p.end();
    save(one, "Table");
    QImage all = canvas(16, 16);
    // The same painter is used for a second image, which is possible only after end(). The new
    // begin() clears its settings, hence the second call of hints().
    p.begin(&all);
    hints(p);
    tableSheet(p, QRectF(5.5, 0.5, 10, 8.5));
    // Painted second, so this sheet covers a corner of the one behind it.
    tableSheet(p, QRectF(0.5, 6.5, 10, 8.5));
    p.end();
    save(all, "Tables");
}

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before text is drawn, as the font database depends on it, so
    // it comes ahead of the first picture.
    QGuiApplication app(argc, argv);
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // Creates missing parent folders too. If that fails, the saves below fail and are counted.
    QDir().mkpath(g_out);
    icon();
    logo();
    login();
    about();
    bannerBack();
    bannerLeft();
    bannerRight();
    mainBack();
    update();
    handheld(true, "Re_Dwon");
    handheld(false, "Re_Up");
    bank(true, "Bankin");
    bank(false, "Bankout");
    roundMark(QColor(0x7a, 0xb4, 0xf0), kBlue, 'i', "Information");
    roundMark(QColor(0xf0, 0x70, 0x70), QColor(0xc0, 0x18, 0x18), 'x', "Error");
    warningMark();
    operatorMark(true, "UserEnabled");
    operatorMark(false, "UserDisabled");
    tableMarks();
    // One picture that could not be written is enough for exit code 1, so a calling script can
    // notice it.
    return g_failed == 0 ? 0 : 1;
}
