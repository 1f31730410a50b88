// CIconButton: colour slots and shading, the grey second icon, hover,
// double clicks, check box mode and the drop-down menu.
#include "handbench/IconButton.h"
#include "handbench/Icons.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using hb::CIconButton;

namespace {

// Packs the channels with red in the lowest byte, so rgb(250, 10, 128) gives 0x800AFA. Arguments
// must lie in 0 to 255: nothing masks them, and a larger one would spill into the next channel.
quint32 rgb(int r, int g, int b)
{
    return quint32(r) | quint32(g) << 8 | quint32(b) << 16;
}

// Sends the move straight to the widget, so hovering does not depend on where the real pointer is.
// sendEvent returns after delivery, which lets the caller check the state at once.
void moveInto(QWidget& w)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
}

} // namespace

TEST(IconButton, ColourSlotsAndTheirRange)
{
    CIconButton b;
    EXPECT_EQ(b.SetColor(0, 0xECB959), CIconButton::Ok);
    EXPECT_EQ(b.SetColor(2, 0xE2E2E2), CIconButton::Ok);
    quint32 c = 0;
    EXPECT_EQ(b.GetColor(0, &c), CIconButton::Ok);
    EXPECT_EQ(c, 0xECB959u);
    // The lowest byte is red: 0xECB959 splits into 0x59 red, 0xB9 green and 0xEC blue.
    EXPECT_EQ(CIconButton::fromColorRef(0xECB959), QColor(0x59, 0xB9, 0xEC));
    // Slots run from 0 to 5, so 6 is the first index outside.
    EXPECT_EQ(b.SetColor(6, 0x123456), CIconButton::BadColorIndex);
    EXPECT_EQ(b.GetColor(6, &c), CIconButton::BadColorIndex);
    // Reads all six slots back to show that the refused colour did not land in a neighbouring one.
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(b.GetColor(i, &c), CIconButton::Ok);
        EXPECT_NE(c, 0x123456u) << "slot " << i;
    }
    EXPECT_EQ(b.SetAlignment(4), CIconButton::BadAlignment);
    EXPECT_EQ(b.SetAlignment(3), CIconButton::Ok);
    EXPECT_EQ(b.SetPressedStyle(2), CIconButton::BadPressedStyle);
}

TEST(IconButton, ShadeKeepsEveryChannelInRange)
{
    // The shade is cut as a whole, not channel by channel, so the differences between channels
    // stay. From (250, 10, 128), +10 has room for only 5 before red reaches 255, giving (255, 15,
    // 133); -20 has room for 10 before green reaches 0, giving (240, 0, 118). A shade of 256 is
    // refused and leaves the colour alone.
    struct Case {
        const char* name;
        int shade;
        quint32 expected;
        int result;
    } cases[] = {
        {"up, cut at 255", 10, rgb(255, 15, 133), CIconButton::Ok},
        {"down, cut at 0", -20, rgb(240, 0, 118), CIconButton::Ok},
        {"nothing", 0, rgb(250, 10, 128), CIconButton::Ok},
        {"out of range", 256, rgb(250, 10, 128), CIconButton::OutOfRange},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // A fresh button for each case, because ShadeColor changes the stored colour and the
        // shades would add up.
        CIconButton b;
        b.SetColor(2, rgb(250, 10, 128));
        EXPECT_EQ(b.ShadeColor(2, t.shade), t.result);
        quint32 c = 0;
        b.GetColor(2, &c);
        EXPECT_EQ(c, t.expected);
    }
    CIconButton b;
    EXPECT_EQ(b.ShadeColor(6, 10), CIconButton::BadColorIndex);
}

TEST(IconButton, GreySecondIconWhenIdleColouredWhileTheMouseIsOver)
{
    CIconButton b;
    b.resize(80, 40);
    b.show();
    ASSERT_EQ(b.SetIcons(141, CIconButton::kGreyCopy), CIconButton::Ok);
    const QImage idle = b.currentIcon().toImage();
    bool allGrey = true;
    // Guards the grey check: an image with no visible pixel would leave allGrey true without
    // proving anything.
    bool anyPaint = false;
    for (int y = 0; y < idle.height(); ++y)
        for (int x = 0; x < idle.width(); ++x) {
            const QRgb p = idle.pixel(x, y);
            // The colour of a fully transparent pixel is never seen, so it does not count.
            if (qAlpha(p) == 0)
                continue;
            anyPaint = true;
            allGrey = allGrey && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
        }
    EXPECT_TRUE(anyPaint);
    EXPECT_TRUE(allGrey);
    // While idle the background is the palette's button colour; the BackOver slot matters once the
    // mouse is over.
    EXPECT_EQ(b.currentBackground(), QApplication::palette().color(QPalette::Button));

    b.SetColor(CIconButton::BackOver, 0xECB959);
    moveInto(b);
    EXPECT_TRUE(b.mouseOver());
    // Hovering brings back the tool icon itself, pixel for pixel, not a tinted copy.
    EXPECT_EQ(b.currentIcon().toImage(), hb::toolIcon(141).toImage());
    EXPECT_EQ(b.currentBackground(), QColor(0x59, 0xB9, 0xEC));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &leave);
    EXPECT_FALSE(b.mouseOver());
    // An unknown image number must also clear the icon that was set before, so the button does not
    // go on showing 141.
    EXPECT_EQ(b.SetIcons(9999, 0), CIconButton::ImageNotRead);
    EXPECT_TRUE(b.currentIcon().isNull());
}

TEST(IconButton, ADoubleClickCountsAsTwoClicks)
{
    CIconButton b;
    b.resize(80, 40);
    b.show();
    QSignalSpy clicks(&b, &QAbstractButton::clicked);
    const QPointF at(10, 10);
    // The held buttons describe the state after the event, so a release carries the left button as
    // its cause but no longer as held.
    auto send = [&](QEvent::Type type) {
        QMouseEvent e(type, at, b.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&b, &e);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    // Qt delivers the second press of a double click as MouseButtonDblClick in place of
    // MouseButtonPress. A button that ignored that type would see a release without a press and
    // count one click.
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(IconButton, CheckBoxModeTogglesOnClick)
{
    CIconButton b;
    b.SetCheckBoxMode(true);
    EXPECT_FALSE(b.IsChecked());
    b.click();
    EXPECT_TRUE(b.IsChecked());
    b.click();
    EXPECT_FALSE(b.IsChecked());
}

TEST(IconButton, TheMenuLooksPressedWhileOpenAndPostsOnlyAChosenCommand)
{
    CIconButton b;
    b.resize(80, 40);
    b.show();
    auto* menu = new QMenu;
    // The number in the action's data is the command that menuCommand later carries.
    menu->addAction(QStringLiteral("中文操作"))->setData(32798);
    menu->addAction(QStringLiteral("英文操作"))->setData(32799);
    b.SetMenu(menu, nullptr);
    int callbacks = 0;
    b.SetMenuCallback([&](QMenu* m) {
        EXPECT_EQ(m, menu);
        ++callbacks;
    });
    QSignalSpy commands(&b, &CIconButton::menuCommand);

    struct Case {
        const char* name;
        int choose;  // -1: dismiss
        // Commands expected from the signal; the list is empty when the menu is dismissed.
        QList<int> posted;
    } cases[] = {{"dismissed", -1, {}}, {"second item", 1, {32799}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spy lives across the cases, so signals from the previous one have to go first.
        commands.clear();
        bool pressedWhileOpen = false;
        // Set up before the click, because click() does not return until the menu has closed. The
        // timer fires while the menu is open, which is the one moment when the pressed look can be
        // seen and an item chosen.
        QTimer::singleShot(50, [&] {
            pressedWhileOpen = b.menuShowing();
            QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(open, nullptr);
            if (c.choose < 0)
                open->close();
            else {
                // Chooses by position and confirms with Return as a user would: index 1 is the
                // second action, whose data is 32799.
                open->setActiveAction(open->actions().at(c.choose));
                QTest::keyClick(open, Qt::Key_Return);
            }
        });
        b.click();
        EXPECT_TRUE(pressedWhileOpen);
        EXPECT_FALSE(b.menuShowing());
        EXPECT_TRUE(commands.isEmpty()) << "posted, not sent";
        // The command waits in the event queue when click() returns, so it is delivered here and
        // can be compared only afterwards.
        QCoreApplication::processEvents();
        QList<int> got;
        for (const QList<QVariant>& args : commands)
            got << args.at(0).toInt();
        EXPECT_EQ(got, c.posted);
    }
    // The callback runs once per opening, whether or not an item is chosen: two cases, two calls.
    EXPECT_EQ(callbacks, 2);
}
