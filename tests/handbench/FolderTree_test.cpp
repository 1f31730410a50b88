// CFolderTree: folders in name order without regard to case, placeholders
// only where there is something to open, fresh reads on every opening,
// SelectPath and GetItemPath.
#include "handbench/FolderTree.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hb::CFolderTree;

namespace {

// Direct children only, in the tree's order. A placeholder has an empty text, so it would appear
// here as an empty string.
QStringList childTexts(const QTreeWidgetItem* node)
{
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i)
        out << node->child(i)->text(0);
    return out;
}

// Each test gets its own folder on disk and a tree already filled from it without files. A failed
// ASSERT in SetUp keeps the test body from running on a half-made folder.
class Tree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        // mkpath makes the parents too, so A holds deep, which holds deeper. b stays empty and c
        // holds only a hidden folder: the three cases that decide about a placeholder.
        for (const char* f : {"b", "A", "c", "A/deep/deeper", "c/.hidden"})
            QDir(root).mkpath(QString::fromLatin1(f));
        QFile(root + QStringLiteral("/file.txt")).open(QIODevice::WriteOnly);
        ASSERT_EQ(tree.FillTree(root, false), 1);
    }
    QTemporaryDir dir;
    QString root;
    CFolderTree tree;
};

} // namespace

TEST_F(Tree, FoldersInNameOrderWithoutRegardToCase)
{
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree.topLevelItem(0);
    EXPECT_EQ(top->text(0), root);
    EXPECT_EQ(childTexts(top), (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(top->child(0)->childCount(), 1) << "A has a folder: a placeholder shows its button";
    EXPECT_EQ(top->child(0)->child(0)->text(0), QString());
    EXPECT_EQ(top->child(1)->childCount(), 0) << "b has nothing: no button";
    EXPECT_EQ(top->child(2)->childCount(), 0) << "c holds only a hidden folder";
}

TEST_F(Tree, FilesAreListedWhenAskedFor)
{
    // The second fill replaces the first, so the top item is fetched again afterwards.
    ASSERT_EQ(tree.FillTree(root, true), 1);
    EXPECT_EQ(childTexts(tree.topLevelItem(0)),
              (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("file.txt")}));
}

TEST_F(Tree, SelectPathOpensTheWayAndSelects)
{
    // The slash at the end is accepted, and GetItemPath gives the path back without it.
    ASSERT_TRUE(tree.SelectPath(root + QStringLiteral("/A/deep/")));
    QTreeWidgetItem* node = tree.currentItem();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), QStringLiteral("deep"));
    EXPECT_TRUE(node->parent()->isExpanded());
    EXPECT_EQ(tree.GetItemPath(node), root + QStringLiteral("/A/deep"));
    EXPECT_EQ(tree.GetItemPath(tree.topLevelItem(0)), root);

    // The first path fails at its last step, below a folder that exists; the second lies outside
    // the tree's root. Neither may move the current item.
    EXPECT_FALSE(tree.SelectPath(root + QStringLiteral("/A/missing")));
    EXPECT_FALSE(tree.SelectPath(QStringLiteral("/definitely/not/here")));
    EXPECT_EQ(tree.currentItem(), node) << "the selection stays";
}

TEST_F(Tree, SelectPathOpensAFolderInsideHiddenOnes)
{
    // Data kept under ~/.local/share, or a build inside a hidden folder:
    // the tree opens any folder it is given, hidden folders on the way too.
    QDir(root).mkpath(QStringLiteral(".local/share/tasks"));
    // A hidden neighbour that no path leads through, to show that opening .local does not reveal
    // hidden folders in general.
    QDir(root).mkpath(QStringLiteral(".cache"));
    const QString wanted = root + QStringLiteral("/.local/share/tasks");
    ASSERT_TRUE(tree.SelectPath(wanted));
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_EQ(tree.GetItemPath(tree.currentItem()), wanted);
    QTreeWidgetItem* top = tree.topLevelItem(0);
    EXPECT_EQ(childTexts(top), (QStringList{QStringLiteral(".local"), QStringLiteral("A"), QStringLiteral("b"),
                                            QStringLiteral("c")}))
        << "only the hidden folder on the way is shown";

    // Opened again, the way stays; other hidden folders stay out of sight.
    tree.collapseItem(top);
    tree.expandItem(top);
    EXPECT_EQ(childTexts(top).first(), QStringLiteral(".local"));
    EXPECT_FALSE(childTexts(top).contains(QStringLiteral(".cache")));
    // c had no placeholder, as its only folder is hidden; SelectPath must still get into it.
    ASSERT_TRUE(tree.SelectPath(root + QStringLiteral("/c/.hidden")));
    EXPECT_EQ(tree.GetItemPath(tree.currentItem()), root + QStringLiteral("/c/.hidden"));
}

TEST_F(Tree, OpeningAgainReadsTheFolderAfresh)
{
    QTreeWidgetItem* top = tree.topLevelItem(0);
    tree.expandItem(top);
    // Index 1 is b in the order A, b, c.
    QTreeWidgetItem* b = top->child(1);
    ASSERT_EQ(b->text(0), QStringLiteral("b"));
    QDir(root).mkpath(QStringLiteral("b/new"));
    tree.collapseItem(top);
    tree.expandItem(top);
    // Opening top again reads its children afresh, so the item is fetched anew instead of using
    // the earlier pointer.
    b = top->child(1);
    tree.expandItem(b);
    EXPECT_EQ(childTexts(b), QStringList{QStringLiteral("new")});
}

TEST(TreeOfTheFileSystem, StartsAtTheRoot)
{
    CFolderTree tree;
    ASSERT_EQ(tree.FillTree(), 1);
    ASSERT_GE(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.GetItemPath(tree.topLevelItem(0)), QStringLiteral("/"));
    // The way from / to the temporary folder runs through folders of the real system, so the test
    // checks only the end of it, in cleaned form.
    EXPECT_TRUE(tree.SelectPath(QDir::tempPath()));
    EXPECT_EQ(tree.GetItemPath(tree.currentItem()), QDir::cleanPath(QDir::tempPath()));
}
