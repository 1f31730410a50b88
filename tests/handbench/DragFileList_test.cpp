// CDragFileList: the drag block, drops from the other list, on itself, of
// foreign text and of files from a file manager.
#include "handbench/DragFileList.h"
#include "handbench/MessageSeam.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

using hb::CDragFileList;

namespace {

// Two lists share one scripted seam, so a box shown by either lands in the same record. The drag
// source is static state that outlives the lists, so SetUp clears it before each test; without
// that, a drag begun in one test could decide a drop in the next. pc starts with one row and hc
// with four.
class Lists : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDragFileList::resetDragSource();
        for (CDragFileList* l : {&pc, &hc}) {
            l->setColumnCount(4);
            l->setMessageSeam(&seam);
            EXPECT_TRUE(l->RegisterDrop());
        }
        for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"})
            hc.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromLatin1(n), {}, {}, QStringLiteral("File")}));
        pc.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("x.txt")}));
    }
    CDragFileList pc{1035};
    CDragFileList hc{1036};
    hb::ScriptedMessageSeam seam;
};

} // namespace

TEST_F(Lists, TheDragBlockNamesNoFiles)
{
    // Rows 0, 1 and 3 leave a gap, so the count of 3 comes from the selection and not from a span
    // of rows.
    for (int i : {0, 1, 3})
        hc.topLevelItem(i)->setSelected(true);
    std::unique_ptr<QMimeData> data(hc.beginDrag());
    EXPECT_EQ(CDragFileList::dragSource(), 1036);
    EXPECT_EQ(hc.selectedCountAtDrag(), 3);
    const QByteArray block = data->data(QString::fromLatin1(hb::CFileDropTarget::format()));
    // An 8-byte head, then 296 bytes for each selected row: 8 + 296 * 3 = 896. The head holds a
    // zero word and, at offset 4, the record count, both little endian.
    ASSERT_EQ(block.size(), 8 + 296 * 3);
    EXPECT_EQ(qFromLittleEndian<quint32>(block.constData()), 0u);
    EXPECT_EQ(qFromLittleEndian<quint32>(block.constData() + 4), 3u);
    EXPECT_EQ(qFromLittleEndian<qint32>(block.constData() + 8 + 24), 255) << "the record's text capacity";
    EXPECT_FALSE(block.contains("A.TXT"));
}

TEST_F(Lists, ADropFromTheOtherListPlantsOnePlaceholder)
{
    for (int i : {0, 1, 2})
        hc.topLevelItem(i)->setSelected(true);
    std::unique_ptr<QMimeData> data(hc.beginDrag());
    QSignalSpy inserted(&pc, &CDragFileList::itemInserted);
    EXPECT_TRUE(pc.handleDrop(data.get()));
    EXPECT_TRUE(pc.dropped);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(0).toInt(), 0);
    // The placeholder takes row 0 and pushes x.txt to row 1, which makes two rows.
    ASSERT_EQ(pc.topLevelItemCount(), 2);
    EXPECT_EQ(pc.topLevelItem(0)->text(0), QString());
    EXPECT_TRUE(pc.topLevelItem(0)->isSelected());
    EXPECT_EQ(hc.selectedItems().size(), 3) << "the source's selection is what the owner sends";
}

TEST_F(Lists, DropsThatPlantNothing)
{
    struct Case {
        const char* name;
        // Called inside the loop, just before the drop, because making the data also sets or
        // clears the static drag source that the drop consults.
        std::function<QMimeData*()> make;
        QStringList boxes;
    };
    const Case cases[] = {
        {"a list on itself",
         [&] {
             pc.topLevelItem(0)->setSelected(true);
             return pc.beginDrag();
         },
         {}},
        {"text from another program",
         [&] {
             // The case before this one began a drag from pc; clearing the source makes this drop
             // come from no list.
             CDragFileList::resetDragSource();
             auto* m = new QMimeData;
             m->setText(QStringLiteral("hello"));
             return m;
         },
         {QStringLiteral("List -- Source control not defined")}},
        {"files from a file manager",
         [&] {
             CDragFileList::resetDragSource();
             auto* m = new QMimeData;
             m->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
             return m;
         },
         {}},
        {"a block that is not ours",
         [&] {
             CDragFileList::resetDragSource();
             auto* m = new QMimeData;
             QByteArray block = hb::CFileDropTarget::dragBlock(1);
             // A block made by a list starts with a zero word; this one starts with 1.
             block[0] = 1;
             m->setData(QString::fromLatin1(hb::CFileDropTarget::format()), block);
             return m;
         },
         {QStringLiteral("List -- Source control not defined")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.clear();
        std::unique_ptr<QMimeData> data(c.make());
        QSignalSpy inserted(&pc, &CDragFileList::itemInserted);
        pc.handleDrop(data.get());
        EXPECT_EQ(inserted.count(), 0);
        EXPECT_FALSE(pc.dropped);
        // The one row is x.txt from SetUp; pc is shared by the cases, so a row planted by one
        // would show in the next.
        EXPECT_EQ(pc.topLevelItemCount(), 1);
        EXPECT_EQ(seam.texts(), c.boxes);
    }
}
