// CLayoutResizer: each rule kind, the overlap test (later rows shrink to
// nothing, afresh on every apply; hidden rows never take part) and a
// reference without height.
#include "handbench/LayoutResizer.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace hb;

namespace {

// A 400 by 300 window with child controls to lay out. The children belong to w, so the pointers
// from add() are good as long as the Dialog lives.
struct Dialog {
    Dialog()
    {
        w.resize(400, 300);
    }
    QWidget* add(int id, const QRect& r)
    {
        auto* c = new QWidget(&w);
        // The rows of a layout name their control by this number.
        c->setProperty("controlId", id);
        c->setGeometry(r);
        return c;
    }
    QWidget w;
};

// In these rules the 0 names the dialog itself as reference; another number names a control, as in
// {KeepDistance, 2, EdgeRight}. A row lists its rules in the order left, top, right, bottom.
const LayoutRule kDLeft{KeepDistance, 0, EdgeLeft};
const LayoutRule kDTop{KeepDistance, 0, EdgeTop};
const LayoutRule kDRight{KeepDistance, 0, EdgeRight};
const LayoutRule kDBottom{KeepDistance, 0, EdgeBottom};
const LayoutRule kPLeft{Proportional, 0, EdgeLeft};
const LayoutRule kPRight{Proportional, 0, EdgeRight};
const LayoutRule kPBottom{Proportional, 0, EdgeBottom};
// Keeping a size needs no reference, so the last two fields are just filled with 0. It stands in
// the place of the right or bottom edge.
const LayoutRule kWidth{KeepWidth, 0, 0};
const LayoutRule kHeight{KeepHeight, 0, 0};

} // namespace

TEST(LayoutResizer, RulesFollowTheDialogAndEarlierRows)
{
    Dialog d;
    QWidget* bar = d.add(1, QRect(10, 10, 380, 20));      // stretches across
    QWidget* divider = d.add(2, QRect(200, 40, 2, 200));  // proportional x, fixed width
    QWidget* list = d.add(3, QRect(20, 40, 170, 200));    // right edge follows the divider
    QWidget* centred = d.add(4, QRect(250, 250, 40, 20)); // left keeps distance to the divider's centre
    CLayoutResizer r;
    // Setup measures the controls as they stand, so it comes after they are placed and before the
    // dialog is resized. Rows 3 and 4 refer to control 2 and therefore come after its row.
    ASSERT_TRUE(r.SetupLayout(&d.w, std::nullopt,
                              {{1, {kDLeft, kDTop, kDRight, kHeight}},
                               {2, {kPLeft, kDTop, kWidth, kPBottom}},
                               {3, {kDLeft, kDTop, {KeepDistance, 2, EdgeRight}, kPBottom}},
                               {4, {{KeepDistance, 2, EdgeHCentre}, kDTop, kWidth, kHeight}}}));
    d.w.resize(800, 600);
    r.ApplyLayout();
    EXPECT_EQ(bar->geometry(), QRect(10, 10, 780, 20));
    // The left edge goes from 200 of 400 to 400 of 800, the bottom from 240 of 300 to 480 of 600.
    // With the top fixed at 40 the height becomes 440.
    EXPECT_EQ(divider->geometry(), QRect(400, 40, 2, 440)) << "x and bottom double, width kept";
    // The right edge was 190 against the divider's 202. The divider now ends at 402, so the list
    // ends at 390 and is 370 wide.
    EXPECT_EQ(list->geometry(), QRect(20, 40, 370, 440)) << "12 pixels left of the divider's right edge, as before";
    EXPECT_EQ(centred->geometry(), QRect(450, 250, 40, 20)) << "centre 201 -> 401, 49 to the right";
    d.w.resize(400, 300);
    r.ApplyLayout();
    // Coming back to the setup size must give the setup geometry exactly, so that repeated
    // resizing does not make controls drift.
    EXPECT_EQ(divider->geometry(), QRect(200, 40, 2, 200)) << "back where it started";
}

TEST(LayoutResizer, ALaterOverlappingRowShrinksToNothingUntilThereIsRoomAgain)
{
    Dialog d;
    QWidget* left = d.add(1, QRect(10, 10, 180, 50));   // keeps its width
    QWidget* right = d.add(2, QRect(200, 10, 190, 50)); // keeps distance to the dialog's right
    QWidget* hidden = d.add(3, QRect(5, 5, 390, 60));   // covers both, but hidden
    // The dialog is never shown, so isVisible() is false for all its controls; the explicit hide()
    // is what sets this one apart.
    hidden->hide();
    CLayoutResizer r;
    r.SetupLayout(&d.w, std::nullopt,
                  {{1, {kDLeft, kDTop, kWidth, kHeight}}, {2, {{KeepDistance, 0, EdgeRight}, kDTop, kDRight, kHeight}},
                   {3, {kDLeft, kDTop, kDRight, kHeight}}});
    // Control 2 starts 200 pixels from the dialog's right side, so at width 300 it would start at
    // 100, while control 1 reaches to 190.
    d.w.resize(300, 300);  // the right control's left edge moves to 100, into the left one
    r.ApplyLayout();
    EXPECT_TRUE(r.overlapped(2));
    EXPECT_EQ(right->geometry(), QRect(0, 0, 0, 0));
    EXPECT_EQ(left->geometry(), QRect(10, 10, 180, 50));
    EXPECT_FALSE(r.overlapped(3)) << "a hidden row never shrinks";
    // Its right edge stays 5 pixels from the dialog's, so the width is 300 - 5 - 5 = 290. It is
    // laid out although it covers the others.
    EXPECT_EQ(hidden->geometry(), QRect(5, 5, 290, 60));
    d.w.resize(400, 300);
    r.ApplyLayout();
    EXPECT_FALSE(r.overlapped(2));
    // The row comes back from an empty rectangle, so its size must come from the setup and not
    // from its current geometry.
    EXPECT_EQ(right->geometry(), QRect(200, 10, 190, 50));
}

TEST(LayoutResizer, AReferenceWithoutHeightCountsAsOne)
{
    Dialog d;
    QWidget* flat = d.add(1, QRect(0, 100, 400, 0));
    QWidget* below = d.add(2, QRect(0, 110, 50, 20));
    CLayoutResizer r;
    r.SetupLayout(&d.w, std::nullopt,
                  {{1, {kDLeft, kDTop, kDRight, kDBottom}}, {2, {kDLeft, {Proportional, 1, EdgeTop}, kWidth, kHeight}}});
    // The dialog has not changed size, yet control 2 moves from 110 to 100: its offset of 10 is
    // scaled by the reference's present height, 0, over the height at setup, taken as 1 to avoid
    // dividing by zero.
    r.ApplyLayout();
    EXPECT_EQ(flat->height(), 0);
    // top = 100 + 0 * (110 - 100) / 1
    EXPECT_EQ(below->geometry().top(), 100);
}

TEST(LayoutResizer, AGivenBaseRectangleIsTheSetupReference)
{
    Dialog d;
    QWidget* c = d.add(1, QRect(100, 0, 50, 10));
    CLayoutResizer r;
    // The base stands in for the dialog's own size at setup. Left 100 is half of 200, so in the
    // 400 wide dialog it becomes 200.
    r.SetupLayout(&d.w, QRect(0, 0, 200, 300), {{1, {kPLeft, kDTop, kWidth, kHeight}}});
    r.ApplyLayout();  // the dialog is 400 wide: twice the base
    EXPECT_EQ(c->geometry().left(), 200);
}
