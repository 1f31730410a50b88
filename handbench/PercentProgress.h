#pragma once
// CPercentProgress: the transfer progress bar. It paints itself: the done
// part in the bar colour, the rest in the background colour, and a centred
// text (its own text, else the percentage) drawn in one colour over the bar
// and in another over the rest. It repaints only when the bar's width in
// pixels changes, so a poll every 10 ms costs nothing while it stands still.

#include <QColor>
#include <QWidget>

namespace hb {

class CPercentProgress : public QWidget {
    Q_OBJECT
public:
    explicit CPercentProgress(QWidget* parent = nullptr);

    /// Sets the position; gives the previous one.
    int SetPercent(int value);
    /// Adds the step; gives the previous position.
    int StepIt();
    /// Adds @p amount; gives the previous position.
    int OffsetPos(int amount);
    /// Gives the previous step.
    int SetStep(int step);
    /// Stores the range; no repaint.
    void SetRange(int lower, int upper);
    void ShowText(bool show);
    int position() const { return m_position; }

    void SetBarColour(const QColor& c) { m_barColour = c; forceRepaint(); }
    void SetBgColour(const QColor& c) { m_bgColour = c; forceRepaint(); }
    void SetTextColour(const QColor& c) { m_textOnBgColour = c; forceRepaint(); }
    void SetTextBkColour(const QColor& c) { m_textOnBarColour = c; forceRepaint(); }
    QColor GetBarColour() const { return m_barColour; }
    QColor GetBgColour() const { return m_bgColour; }
    QColor GetTextColour() const { return m_textOnBgColour; }
    QColor GetTextBkColour() const { return m_textOnBarColour; }

    /// Its own text (empty: the percentage); a different text repaints.
    void setText(const QString& text);
    QString text() const { return m_text; }
    /// The text drawn now (empty when none).
    QString shownText() const;
    /// The bar's width in pixels for the current position and size.
    int barWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int moveTo(int value);
    void forceRepaint();
    double fraction() const;

    int m_position = 0;
    int m_step = 1;
    int m_lower = 0;
    int m_upper = 100;
    QString m_text;
    bool m_showText = true;
    int m_barWidth = -1;
    QColor m_barColour;
    QColor m_bgColour;
    QColor m_textOnBgColour;
    QColor m_textOnBarColour;
};

} // namespace hb
