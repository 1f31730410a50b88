// CPercentProgress: positions, the text and its two colours, and no repaint
// while the bar's width in pixels stands still.
#include "handbench/PercentProgress.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>

#include <gtest/gtest.h>

using hb::CPercentProgress;

namespace {

// Counts paint events on their way to the watched widget. Returning false lets them through, so
// the bar still paints.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct Bar {
    Bar()
    {
        // At 99 pixels one percent is 0.99 of a pixel, which the repaint test relies on.
        bar.resize(99, 24);
        QFont f = bar.font();
        // count() matches exact colours, so the glyphs need strokes thick enough to hold solid
        // pixels; thin smoothed text might leave nothing but blends.
        f.setPixelSize(18);
        f.setBold(true);
        bar.setFont(f);
        bar.SetBarColour(Qt::blue);
        bar.SetBgColour(Qt::white);
        bar.SetTextColour(Qt::red);      // text over the rest
        bar.SetTextBkColour(Qt::green);  // text over the bar
        bar.show();
        bar.installEventFilter(&counter);
        // Lets the paints caused by showing the bar pass before a test takes its starting count.
        settle();
    }
    // Repaints are queued, and handling one event may queue another, so a few rounds are run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    int count(const QImage& img, const QRect& area, QColor c) const
    {
        int n = 0;
        // QRect's bottom() and right() are the last row and column inside, hence the <=.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += img.pixelColor(x, y) == c;
        return n;
    }
    CPercentProgress bar;
    // Declared after bar and so destroyed before it; Qt drops a destroyed filter from the widget
    // it watched.
    PaintCounter counter;
};

} // namespace

TEST(PercentProgress, PositionCallsGiveThePreviousValue)
{
    CPercentProgress bar;
    // Each call returns the value it replaces: 0 to 30, a step of 1 to 31, an offset of 9 to 40.
    // SetStep likewise returns the old step, 1, and the next step leads to 45.
    EXPECT_EQ(bar.SetPercent(30), 0);
    EXPECT_EQ(bar.StepIt(), 30);
    EXPECT_EQ(bar.OffsetPos(9), 31);
    EXPECT_EQ(bar.position(), 40);
    EXPECT_EQ(bar.SetStep(5), 1);
    EXPECT_EQ(bar.StepIt(), 40);
    EXPECT_EQ(bar.position(), 45);
}

TEST(PercentProgress, EmptyBarHasNoTextAndOnePercentDoesNotRepaint)
{
    Bar b;
    b.bar.SetPercent(0);
    Bar::settle();
    EXPECT_EQ(b.bar.barWidth(), 0);
    EXPECT_TRUE(b.bar.shownText().isEmpty());
    const QImage empty = b.bar.grab().toImage();
    EXPECT_EQ(b.count(empty, empty.rect(), Qt::white), empty.width() * empty.height());

    const int before = b.counter.paints;
    b.bar.SetPercent(1);  // 0.99 pixels: still none
    Bar::settle();
    EXPECT_EQ(b.bar.barWidth(), 0);
    EXPECT_EQ(b.counter.paints, before);
    // 1.98 pixels, cut down to 1: the first width that differs from 0, so now a repaint is due.
    b.bar.SetPercent(2);
    Bar::settle();
    EXPECT_EQ(b.bar.barWidth(), 1);
    EXPECT_GT(b.counter.paints, before);
}

TEST(PercentProgress, FullBarShowsTheTextInTheColourOnTheBar)
{
    Bar b;
    b.bar.SetPercent(100);
    EXPECT_EQ(b.bar.shownText(), QStringLiteral("100%"));
    const QImage img = b.bar.grab().toImage();
    // The bar covers everything, so neither the background nor the text colour meant for it may
    // appear.
    EXPECT_EQ(b.count(img, img.rect(), Qt::white), 0);
    EXPECT_GT(b.count(img, img.rect(), Qt::green), 0);
    EXPECT_EQ(b.count(img, img.rect(), Qt::red), 0);
}

TEST(PercentProgress, OwnTextIsSplitInTwoColoursAtTheBarsEdge)
{
    Bar b;
    // Half of 200 puts the bar's edge at 100, and ten wide letters reach across it.
    b.bar.resize(200, 24);
    b.bar.setText(QStringLiteral("WWWWWWWWWW"));
    b.bar.SetPercent(50);
    EXPECT_EQ(b.bar.shownText(), QStringLiteral("WWWWWWWWWW"));
    const QImage img = b.bar.grab().toImage();
    const QRect left(0, 0, 100, img.height());
    const QRect right(100, 0, 100, img.height());
    EXPECT_GT(b.count(img, left, Qt::green), 0);
    EXPECT_EQ(b.count(img, left, Qt::red), 0);
    EXPECT_GT(b.count(img, right, Qt::red), 0);
    EXPECT_EQ(b.count(img, right, Qt::green), 0);
    // Switching the text off also hides a text that was set by the caller.
    b.bar.ShowText(false);
    EXPECT_TRUE(b.bar.shownText().isEmpty());
}
