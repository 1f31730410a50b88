/*
 * Paints a progress bar from a position within a range. Each change of position goes through
 * moveTo(), which schedules a paint only when the bar's pixel width differs from m_barWidth.
 * Painting records the width drawn there; resizing and colour changes reset it to -1, meaning no
 * known width.
 */
#include "handbench/PercentProgress.h"

#include <QPainter>
#include <QPixmap>

namespace hb {

CPercentProgress::CPercentProgress(QWidget* parent) : QWidget(parent)
{
    const QPalette p = palette();
    m_barColour = p.color(QPalette::Highlight);
    m_bgColour = p.color(QPalette::Base);
    m_textOnBgColour = p.color(QPalette::Highlight);
    m_textOnBarColour = p.color(QPalette::Base);
    // Every pixel is painted here: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

double CPercentProgress::fraction() const
{
    // An empty or reversed range counts as no progress, which also keeps the division below from
    // dividing by zero.
    if (m_lower >= m_upper)
        return 0;
    return double(m_position - m_lower) / double(m_upper - m_lower);
}

int CPercentProgress::barWidth() const
{
    // Cut down to whole pixels: in a range of 0 to 1000 and 200 pixels, positions 500 and 501 both
    // give 100, so moving between them paints nothing.
    return int(fraction() * width());
}

int CPercentProgress::moveTo(int value)
{
    const int previous = m_position;
    m_position = value;
    const int w = barWidth();
    if (w != m_barWidth) {
        m_barWidth = w;
        update();
    }
    return previous;
}

int CPercentProgress::SetPercent(int value)
{
    return moveTo(value);
}

int CPercentProgress::StepIt()
{
    return moveTo(m_position + m_step);
}

int CPercentProgress::OffsetPos(int amount)
{
    return moveTo(m_position + amount);
}

int CPercentProgress::SetStep(int step)
{
    const int previous = m_step;
    m_step = step;
    return previous;
}

void CPercentProgress::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
}

void CPercentProgress::ShowText(bool show)
{
    const bool changed = show != m_showText;
    m_showText = show;
    if (changed)
        update();
}

void CPercentProgress::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void CPercentProgress::forceRepaint()
{
    m_barWidth = -1;
    update();
}

QString CPercentProgress::shownText() const
{
    if (!m_showText || m_lower >= m_upper)
        return {};
    if (!m_text.isEmpty())
        return m_text;
    // Cut down to a whole percent; position 1 of 0 to 200 is half a percent, gives 0 and shows no
    // text.
    const int percent = int(fraction() * 100);
    return percent != 0 ? QStringLiteral("%1%").arg(percent) : QString();
}

void CPercentProgress::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The remembered width belongs to the old size.
    m_barWidth = -1;
}

void CPercentProgress::paintEvent(QPaintEvent*)
{
    if (m_lower >= m_upper)
        return;
    // Drawn off screen and copied in one go.
    QPixmap buffer(size());
    {
        // This painter has its own block so that it is finished with the pixmap before the pixmap
        // is drawn on the widget.
        QPainter p(&buffer);
        const QRect all = rect();
        QRect bar = all;
        bar.setWidth(barWidth());
        QRect rest = all;
        // Moves only the left edge: with a bar of 40 pixels the rest starts at x = 40 and keeps
        // its right edge.
        rest.setLeft(bar.left() + bar.width());
        p.fillRect(bar, m_barColour);
        p.fillRect(rest, m_bgColour);
        const QString text = shownText();
        if (!text.isEmpty()) {
            p.setFont(font());
            p.save();
            // The text is drawn twice at the same place, each time clipped to one part, so a
            // character crossing the bar's end changes colour exactly there.
            p.setClipRect(bar);
            p.setPen(m_textOnBarColour);
            p.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, text);
            p.restore();
            p.setClipRect(rest);
            p.setPen(m_textOnBgColour);
            p.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, text);
        }
    }
    QPainter(this).drawPixmap(0, 0, buffer);
    m_barWidth = barWidth();
}

} // namespace hb
