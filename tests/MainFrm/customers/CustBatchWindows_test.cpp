// The reading history and the customer counts against the in-process
// server on both backends: the rows and the chart's series of a meter with
// a known history, one call per year, an empty or reversed year range, the
// bands by parameters; the counts of the head company and of a branch, and
// the format of a saved chart.

#include "CustBatchFixture.h"
#include "MainFrm/customers/CM_CountFrm.h"
#include "MainFrm/customers/CM_HistoryDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace aq;
using test::CustBatch;

namespace {

// Midnight, local time, on the 15th of the month: the x value expected for that month's reading.
// The window has to build its points from the same day and time zone for the comparisons to hold.
qint64 ms(int y, int m) { return QDateTime(QDate(y, m, 15), QTime(0, 0)).toMSecsSinceEpoch(); }

} // namespace

// Uses one window for four queries in a row: the one made on opening, a wider range, a reversed
// range and an empty meter number. Later checks therefore also show that nothing is left over from
// the query before.
TEST_F(CustBatch, HistoryChartsTheChargedQuantityOfEveryYearAsked) {
    storeReading(QStringLiteral("M1"), 202511, 1, 1, 12);
    storeReading(QStringLiteral("M1"), 202512, 1, 1, 15);
    storeReading(QStringLiteral("M1"), 202601, 1, 0, 9);
    // Another meter in the same month. Its 99 would turn up among the points if the query did not
    // filter by meter.
    storeReading(QStringLiteral("M2"), 202601, 1, 0, 99);
    setParams(QStringLiteral("pToll = 0, aToll1 = 1, aName1 = '水资源费', WSToll = 0"));

    TCM_HistoryDlgFrm d(*dm, msg);
    // The blanks around the number must not stop the match: one row of M1 is still expected below.
    d.HistMeterNo = QStringLiteral(" M1 ");
    show(&d);
    // Opened for a meter: its rows of the login year at once.
    EXPECT_EQ(d.SpinEdit1->value(), 2026);
    EXPECT_EQ(d.SpinEdit2->value(), 2026);
    EXPECT_EQ(d.calls(), 1);
    EXPECT_EQ(d.cdsDetail->recordCount(), 1);
    EXPECT_EQ(d.chartPoints(), (QList<QPointF>{{double(ms(2026, 1)), 9.0}}));
    EXPECT_FALSE(d.dxDBGrid1->band(4).visible);
    EXPECT_TRUE(d.dxDBGrid1->band(5).visible);
    EXPECT_EQ(d.dxDBGrid1->band(5).caption, QStringLiteral("水资源费"));
    EXPECT_FALSE(d.dxDBGrid1->band(6).visible);
    EXPECT_FALSE(d.dxDBGrid1->band(15).visible);
    EXPECT_EQ(d.dxDBGrid1->bandCount(), 17);

    d.SpinEdit1->setValue(2024);
    d.Query();
    // The years 2024, 2025 and 2026 take one call each. The count starts again with each query, or
    // it would be 4 with the call made on opening. 2024 has no readings and adds no point.
    EXPECT_EQ(d.calls(), 3);
    EXPECT_EQ(d.chartPoints(), (QList<QPointF>{{double(ms(2025, 11)), 12.0},
                                               {double(ms(2025, 12)), 15.0},
                                               {double(ms(2026, 1)), 9.0}}));
    // The chart is brought up here so that the check of ViewFlag after the reversed range can show
    // the return to the grid.
    d.ActViewExecute();
    EXPECT_TRUE(d.ViewFlag);

    // The last year before the first: nothing, and the grid comes back.
    d.SpinEdit1->setValue(2026);
    d.SpinEdit2->setValue(2025);
    d.Query();
    EXPECT_EQ(d.calls(), 0);
    // A closed data set passes as well as an open one without rows; the count is read only when
    // the set is active.
    EXPECT_FALSE(d.cdsDetail->isActive() && d.cdsDetail->recordCount() > 0);
    EXPECT_TRUE(d.chartPoints().isEmpty());
    EXPECT_FALSE(d.ViewFlag);

    d.edtMeterNo->clear();
    d.Query();
    EXPECT_TRUE(msg.sawText(QStringLiteral("  请选择输入水表编号！")));
}

TEST_F(CustBatch, HistoryPagesTwelveReadingsAtATimeAndFormatsByTheParameters) {
    for (int i = 0; i < 14; ++i) {
        // addMonths carries into the next year: i = 12 gives January 2026, stored as 202601. The
        // quantities run from 10 to 23.
        const QDate month = QDate(2025, 1, 1).addMonths(i);
        storeReading(QStringLiteral("M1"), month.year() * 100 + month.month(), 1, 1, 10 + i);
    }
    // Each scale sets the number of decimals in a column's format, so 3 becomes 0.000 and 1
    // becomes 0.0. The parameters are stored before the window is built.
    setParams(QStringLiteral("wPriceScale = 3, wTotalScale = 1, aPriceScale1 = 4"));
    TCM_HistoryDlgFrm d(*dm, msg);
    d.HistMeterNo = QStringLiteral("M1");
    show(&d);
    d.SpinEdit1->setValue(2025);
    d.Query();
    // The points cover the whole history and not just the page shown. Fourteen readings at twelve
    // to a page fill page 0 and leave two for page 1, hence the maximum of 1.
    ASSERT_EQ(d.chartPoints().size(), 14);
    EXPECT_EQ(d.sbChartPage->maximum(), 1);
    EXPECT_EQ(d.chartPage(), 0);
    d.sbChartPage->setValue(1);
    EXPECT_EQ(d.chartPage(), 1);
    // A page past the end is brought back to the last one instead of being refused.
    d.setChartPage(5);
    EXPECT_EQ(d.chartPage(), 1) << "the last page";
    auto format = [&](const char* field) {
        return d.dxDBGrid1->column(d.dxDBGrid1->columnByField(QString::fromLatin1(field))).displayFormat;
    };
    EXPECT_EQ(format("WRPrice"), QStringLiteral("0.000"));
    EXPECT_EQ(format("WRTotail"), QStringLiteral("0.0"));
    EXPECT_EQ(format("ARPrice1"), QStringLiteral("0.0000"));
}

// A reading is stored on purpose, so that the empty window shows that no query was made rather
// than that there was nothing to find.
TEST_F(CustBatch, HistoryFromTheMainWindowStartsEmpty) {
    storeReading(QStringLiteral("M1"), 202601, 1, 0, 9);
    TCM_HistoryDlgFrm d(*dm, msg);
    show(&d);
    EXPECT_TRUE(d.edtMeterNo->text().isEmpty());
    EXPECT_EQ(d.calls(), 0);
    EXPECT_FALSE(d.cdsDetail->isActive() && d.cdsDetail->recordCount() > 0);
}

TEST_F(CustBatch, CountWindowCountsTheHeadCompanyOrItsBranchOnly) {
    TCM_CountFrm head(*dm, msg);
    show(&head);
    ASSERT_EQ(head.Groupings->count(), 10);
    EXPECT_EQ(head.Groupings->item(0)->text(), QStringLiteral("按公司统计"));
    head.Count(0);
    EXPECT_EQ(head.cdsDetail->recordCount(), 2);
    head.Count(1);
    ASSERT_EQ(head.cdsDetail->recordCount(), 2);
    EXPECT_EQ(head.pieView->chart()->title(), QStringLiteral("按抄表区册"));

    // The branch operator logs in with separate variables and a separate message seam, while the
    // head company's window stays open on the fixture's own module.
    CommonVar zv;
    zv.AppPath = vars.AppPath;
    ScriptedMessageSeam zm;
    auto zhang = loginZhang(zv, zm, {2008}); // 用户统计分析
    ASSERT_TRUE(zhang);
    TCM_CountFrm branch(*zhang, zm);
    show(&branch);
    ASSERT_EQ(branch.Groupings->count(), 9);
    EXPECT_EQ(branch.Groupings->item(0)->text(), QStringLiteral("按抄表区册"));
    // The argument is the number of the grouping, not its row in the list. The branch has no
    // grouping by company, so the count by book stands in row 0 of its list but still answers to
    // 1, as it does for the head company.
    branch.Count(1);
    ASSERT_EQ(branch.cdsDetail->recordCount(), 1);
    EXPECT_EQ(branch.cdsDetail->fieldByName(QStringLiteral("sItem")).asString(), QStringLiteral("东一册"));
    EXPECT_EQ(branch.cdsDetail->fieldByName(QStringLiteral("iCount")).asInteger(), 1);
}

TEST_F(CustBatch, CountPictureTakesTheFormatOfTheFilterChosen) {
    TCM_CountFrm w(*dm, msg);
    show(&w);
    w.Count(1);
    QTemporaryDir out;
    // Each case pairs the filter chosen with the first bytes the file must then have. The escape
    // \x89 ends before the P, which is not a hexadecimal digit.
    const struct {
        const char* name;
        const char* filter;
        QByteArray magic;
    } cases[] = {{"chart.bmp", "*.bmp", QByteArray("BM")},
                 {"chart.png", "*.png", QByteArray("\x89PNG")},
                 // a name without the type's ending is written all the same
                 {"bare", "*.bmp", QByteArray("BM")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = out.filePath(QString::fromLatin1(c.name));
        // The answer to the save dialog is queued before the action that asks for it, one for each
        // save.
        msg.queueSaveChoice(path, QString::fromLatin1(c.filter));
        w.ActSaveExecute();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.read(c.magic.size()), c.magic);
    }
    EXPECT_FALSE(msg.texts().contains(QStringLiteral("保存图片失败！")));
}
