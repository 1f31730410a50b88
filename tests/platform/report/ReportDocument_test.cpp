// The template file format: a document written and read back is the same;
// damaged, foreign and newer bodies are refused with a message that says so.
#include "ReportTestUtil.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace aq::report;

namespace {

// Builds a document that touches page, style, band and object properties with distinct values, so
// that one lost or swapped while saving shows up in the comparison. A property added to the format
// should get a value here too, or the round trip does not cover it.
ReportDocument sample()
{
    ReportDocument d;
    d.page.width = 241;
    d.page.height = 140;
    d.page.landscape = true;
    // Four different margins, so that two exchanged sides cannot go unnoticed.
    d.page.margins = QMarginsF(5, 6, 7, 8);
    Band title = test::band(BandKind::ReportTitle, QStringLiteral("ReportTitle1"), 12);
    ReportObject t = test::textObject(QStringLiteral("Memo1"), QRectF(0, 0, 100, 10), QStringLiteral("[报表标题]"));
    t.style.font.bold = true;
    t.style.font.size = 16;
    t.style.align = Qt::AlignHCenter | Qt::AlignBottom;
    t.style.frame = FrameSpec::all();
    t.style.frame.color = QColor(10, 20, 30);
    // Half transparent, to check that the alpha channel is stored along with the three colours.
    t.style.fill = QColor(200, 200, 200, 128);
    t.stretch = true;
    title.objects << t;
    Band master = test::band(BandKind::MasterData, QStringLiteral("MasterData1"), 6);
    master.keepTogether = true;
    ReportObject bar;
    bar.kind = ObjectKind::Barcode;
    bar.name = QStringLiteral("Barcode1");
    bar.rect = QRectF(1, 1, 40, 12);
    bar.text = QStringLiteral("[RMDBDataSet1.CustID]");
    bar.barcodeType = 58;
    bar.showText = false;
    ReportObject pic;
    pic.kind = ObjectKind::Picture;
    pic.name = QStringLiteral("Picture1");
    pic.rect = QRectF(50, 0, 10, 10);
    // The first byte is not valid text on its own, so the picture survives only if it is encoded
    // for JSON. The length of 15 is given explicitly and must follow any change to the bytes.
    pic.picture = QByteArray("\x89PNG fake bytes", 15);
    ReportObject diag;
    diag.kind = ObjectKind::Diagonal;
    diag.name = QStringLiteral("Diagonal1");
    diag.diagonalUp = true;
    diag.rect = QRectF(60, 0, 10, 6);
    master.objects << bar << pic << diag;
    Band group = test::band(BandKind::GroupHeader, QStringLiteral("GroupHeader1"), 7);
    group.condition = QStringLiteral("RMDBDataSet1.AreaCode");
    group.startNewPage = true;
    group.repeatOnEveryPage = true;
    Band footer = test::band(BandKind::PageFooter, QStringLiteral("PageFooter1"), 8);
    footer.printOnFirstPage = false;
    d.bands << title << group << master << footer;
    return d;
}

} // namespace

// Compares twice: the objects, to see that nothing is lost in reading, and the bytes, to see that
// saving an unchanged document gives the same content again.
TEST(ReportDocument, RoundTripsEveryProperty)
{
    const ReportDocument d = sample();
    const QByteArray bytes = d.toBytes();
    // The blank after the colon belongs to the indented form of the JSON, so a compact form would
    // fail here.
    EXPECT_TRUE(bytes.contains("\"format\": \"aquabill-report\""));
    const ReportDocument back = ReportDocument::fromBytes(bytes);
    EXPECT_EQ(back, d);
    EXPECT_EQ(back.toBytes(), bytes);
}

// Each body differs from a good one in a single respect or is something else altogether, and each
// must be refused with a Format error whose text tells these situations apart.
TEST(ReportDocument, RefusesDamagedForeignAndNewerBodies)
{
    const QByteArray good = sample().toBytes();
    QJsonObject newer = QJsonDocument::fromJson(good).object();
    // One above the current version, whatever that is. The expected message below, however, names
    // version 2 outright and has to be changed when kFormatVersion is raised.
    newer.insert(QStringLiteral("version"), ReportDocument::kFormatVersion + 1);
    QJsonObject badKind = QJsonDocument::fromJson(good).object();
    badKind.insert(QStringLiteral("bands"), QJsonDocument::fromJson(R"([{"kind":"Sidebar","name":"x"}])").array());
    QJsonObject badMargin = QJsonDocument::fromJson(good).object();
    // The two margins of 60 add up to 120 on a sheet of 100, so no room is left to print.
    badMargin.insert(QStringLiteral("page"), QJsonDocument::fromJson(R"({"width":100,"height":100,"margins":[60,0,60,0]})").object());

    struct Case {
        const char* name;
        QByteArray body;
        const char* message;
    };
    // Messages are compared by their beginning, because some go on with a detail such as the
    // position of the damage. The binary body gives its length of 12, as it contains a zero byte
    // that would otherwise end it early. The last row edits a copy of the text and relies on the
    // exact spacing of the saved JSON.
    const Case cases[] = {
        {"empty", QByteArray(), "样式内容为空。"},
        {"truncated", good.left(good.size() / 2), "样式内容已损坏，无法读取：第"},
        {"old binary template", QByteArray("TRMReport\x00\x01\x02", 12), "不是本系统的报表样式，无法读取。"},
        {"other json", QByteArray(R"({"hello": 1})"), "不是本系统的报表样式，无法读取。"},
        {"newer", QJsonDocument(newer).toJson(), "此样式由较新版本的程序保存（格式版本 2）"},
        {"unknown band", QJsonDocument(badKind).toJson(), "样式内容已损坏，无法读取：未知的类型 Sidebar"},
        {"margins", QJsonDocument(badMargin).toJson(), "样式内容已损坏，无法读取：页边距超出了纸张"},
        {"bad number", QByteArray(good).replace("\"height\": 12", "\"height\": \"12\""), "样式内容已损坏，无法读取：栏 ReportTitle1 的 height 不是有效的数值"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReportDocument::fromBytes(c.body);
            // Runs only if the body was accepted, which would otherwise look like success.
            ADD_FAILURE() << "loaded";
        } catch (const ReportError& e) {
            EXPECT_EQ(e.kind(), ReportError::Kind::Format);
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
}

// Adds bands in a jumbled order and expects the list to come out in report order with numbered
// names.
TEST(ReportDocument, NamesAndPlacesNewBands)
{
    ReportDocument d;
    auto add = [&](BandKind k) {
        // The name is chosen before the band is inserted, so it counts only the bands already
        // there: the second group header becomes GroupHeader2.
        Band b = test::band(k, d.uniqueBandName(k), 5);
        // The position also depends on the bands present, which is why each band goes in before
        // the next is placed.
        d.bands.insert(d.insertPosition(k), b);
    };
    for (BandKind k : {BandKind::PageFooter, BandKind::MasterData, BandKind::ReportTitle, BandKind::GroupHeader,
                       BandKind::GroupFooter, BandKind::GroupHeader, BandKind::GroupFooter, BandKind::PageHeader,
                       BandKind::ReportSummary, BandKind::DetailData})
        add(k);
    QStringList names;
    for (const Band& b : d.bands)
        names << b.name;
    // The second group is the inner one: its header after the first, its
    // footer before the first's.
    EXPECT_EQ(names, QStringList({"ReportTitle1", "PageHeader1", "GroupHeader1", "GroupHeader2", "MasterData1",
                                  "DetailData1", "GroupFooter2", "GroupFooter1", "PageFooter1", "ReportSummary1"}));
    // Index 4 is MasterData1 in the order just checked.
    d.bands[4].objects << test::textObject(QStringLiteral("Memo1"), QRectF(), QString());
    // Numbers are counted for each kind of object: the existing Memo1 makes the next text Memo2,
    // while the first line still starts at 1.
    EXPECT_EQ(d.uniqueObjectName(ObjectKind::Text), QStringLiteral("Memo2"));
    EXPECT_EQ(d.uniqueObjectName(ObjectKind::Line), QStringLiteral("Line1"));
}
