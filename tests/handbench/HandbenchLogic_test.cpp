// The main window's rules that need no handheld: how the lists sort, and
// which operation every command id of the menus runs (the Chinese and the
// English menu's ids of one command run the same one).
#include "handbench/HandbenchLogic.h"
#include "handbench/Texts.h"

#include <QSet>

#include <gtest/gtest.h>

using hb::FileRow;
using hb::HandbenchLogic;
using hb::Operation;

namespace {

// The defaults let a case name only the fields it compares; rows built without a time or type get
// identical ones, so these cannot influence a name or size check.
FileRow file(const char* name, const char* size, const char* time = "2024-01-02  03:04", const char* type = "Text")
{
    FileRow r;
    r.name = QString::fromUtf8(name);
    r.size = QString::fromUtf8(size);
    r.time = QString::fromUtf8(time);
    r.type = QString::fromUtf8(type);
    return r;
}

// sortOrder yields row indexes rather than rows, so each index is mapped back to its name, giving
// the cases a readable list to compare.
QStringList sortedNames(const QList<FileRow>& rows, int column, bool ascending)
{
    QStringList out;
    for (int i : HandbenchLogic::sortOrder(rows, column, ascending))
        out << rows.at(i).name;
    return out;
}

// Walks depth first and appends ids in menu order, a parent's before those of its submenu. An item
// with command 0 adds nothing, but its children are still visited. The order matters because the
// caller pairs two menus by position.
void collect(const QList<hb::MenuItem>& items, QList<int>* ids)
{
    for (const hb::MenuItem& item : items) {
        if (item.command)
            ids->append(item.command);
        collect(item.items, ids);
    }
}

} // namespace

// The unit outranks the number, and numbers compare by value: 900 Bytes, 1024 Bytes, 2 KB, 10 KB.
// A plain text comparison would put "10 KB" before "2 KB".
TEST(ListSort, SizesByUnitThenNumberAndTheDotRowsStayOnTop)
{
    const QList<FileRow> rows = {file(".", ""), file("..", ""), file("big.dat", "10 KB"), file("sub", "", "", ""),
                                 file("mid.dat", "2 KB"), file("small.txt", "900 Bytes"), file("k.txt", "1024 Bytes")};
    struct Case {
        const char* name;
        int column;
        bool ascending;
        QStringList expected;
    } cases[] = {
        {"size ascending", 1, true, {"small.txt", "k.txt", "mid.dat", "big.dat"}},
        {"size descending", 1, false, {"big.dat", "mid.dat", "k.txt", "small.txt"}},
        {"name ascending", 0, true, {"big.dat", "k.txt", "mid.dat", "small.txt", "sub"}},
        {"name descending", 0, false, {"sub", "small.txt", "mid.dat", "k.txt", "big.dat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList names = sortedNames(rows, c.column, c.ascending);
        // Checked in both directions, since simply reversing the ascending order would send the
        // dot rows to the bottom.
        EXPECT_EQ(names.mid(0, 2), (QStringList{".", ".."}));
        // A folder has no size: where it lands among the files is not fixed.
        if (c.column == 1)
            names.removeAll(QStringLiteral("sub"));
        EXPECT_EQ(names.mid(2), c.expected);
    }
}

// Times compare character by character: in "2009-3-4" and "2009-12-4" the first difference is '3'
// against '1', so March counts as later than December and the sign is 1. An empty size ties with
// any other, which is why the sort test leaves the folder's place open.
TEST(ListSort, ComparesEachColumnItsOwnWay)
{
    struct Case {
        const char* name;
        FileRow a, b;
        int column;
        int sign;
    } cases[] = {
        {"names ignore case", file("abc", ""), file("ABD", ""), 0, -1},
        {"Bytes before KB", file("x", "1000 Bytes"), file("y", "1 KB"), 1, -1},
        {"then the number", file("x", "9 KB"), file("y", "10 KB"), 1, -1},
        {"an empty text is equal", file("x", ""), file("y", "1 KB"), 1, 0},
        {"times as texts", file("x", "", "2009-3-4  5:6:7"), file("y", "", "2009-12-4  5:6:7"), 2, 1},
        {"types as texts", file("x", "", "", "File"), file("y", "", "", "Root DIR"), 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int r = HandbenchLogic::compareRows(c.a, c.b, c.column);
        // Only the sign is specified, so any magnitude is reduced to it: -7 becomes 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

TEST(MenuCommands, BothLanguagesIdsRunTheSameOperation)
{
    const hb::WindowTexts zh = hb::WindowTexts::chinese();
    const hb::WindowTexts en = hb::WindowTexts::english();
    // The array holds pointers into zh and en, so both must outlive the loop.
    const std::pair<const hb::MenuDef*, const hb::MenuDef*> menus[] = {
        {&zh.pcMenu, &en.pcMenu}, {&zh.hcMenu, &en.hcMenu}, {&zh.toolMenu, &en.toolMenu},
        {&zh.languageMenu, &en.languageMenu}, {&zh.helpMenu, &en.helpMenu}};
    for (const auto& [chinese, english] : menus) {
        SCOPED_TRACE(chinese->id);
        QList<int> a;
        QList<int> b;
        collect(chinese->items, &a);
        collect(english->items, &b);
        // The Chinese tool menu alone carries the system function test, last.
        if (chinese->id == 194) {
            // takeLast also removes the extra id, so that the two lists can match in length below.
            ASSERT_EQ(a.takeLast(), hb::cmd::ToolSystemTest);
            EXPECT_EQ(HandbenchLogic::operationOf(hb::cmd::ToolSystemTest), Operation::SystemTest);
        }
        // Must stop the test on a mismatch, because the loop indexes b by a's size.
        ASSERT_EQ(a.size(), b.size());
        for (int i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(a.at(i));
            // Without this, two unknown ids would pass as equal, both giving None.
            EXPECT_NE(HandbenchLogic::operationOf(a.at(i)), Operation::None);
            EXPECT_EQ(HandbenchLogic::operationOf(a.at(i)), HandbenchLogic::operationOf(b.at(i)));
        }
    }
    EXPECT_EQ(HandbenchLogic::operationOf(hb::cmd::PcEdit), HandbenchLogic::operationOf(hb::cmd::ToolEditEn));
    EXPECT_EQ(HandbenchLogic::operationOf(hb::cmd::HcSysUpdate), Operation::SysUpdate);
    EXPECT_EQ(HandbenchLogic::operationOf(12345), Operation::None);
}

TEST(MenuCommands, TheListMenusHoldTheirItemsAndSeparators)
{
    const hb::WindowTexts zh = hb::WindowTexts::chinese();
    // Positions count from 0 and include separators, so adding or moving an entry shifts the
    // indexes used below.
    ASSERT_EQ(zh.pcMenu.items.size(), 11);
    const hb::MenuItem& newMenu = zh.pcMenu.items.at(9);
    EXPECT_EQ(newMenu.caption, QStringLiteral(" 新   建"));
    ASSERT_EQ(newMenu.items.size(), 2);
    // U+3000 is the full-width space, written as a code because it is hard to tell from ordinary
    // blanks.
    EXPECT_EQ(newMenu.items.at(1).caption, QStringLiteral("文") + QChar(0x3000) + QStringLiteral("件"));
    EXPECT_EQ(zh.hcMenu.items.at(8).command, 0) << "a separator after the system update";
    EXPECT_EQ(hb::WindowTexts::english().pcMenu.items.at(7).caption, QStringLiteral("Open Style..."));
}
