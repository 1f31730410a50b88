// The reading periphery windows against the in-process server on both
// backends: the supply statistics by key, a branch without the company key,
// the yearly item's own column, the chart saved as a picture.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/reading/RE_WaterCountFrm.h"

#include <QFile>
#include <QListWidget>
#include <QSpinBox>

using namespace aq;
using test::CustFiles;

namespace {

class PeripheryWindows : public CustFiles {
protected:
    void seedStatistics() {
        for (const char* sql : {
                 "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, CountTon, CaliberCode) "
                 "VALUES (202603, 'M1', 'C1', '03-001', '00', 10, '15')",
                 "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, CountTon, CaliberCode) "
                 "VALUES (202603, 'M2', 'C2', '03-001', '00', 5, '15')",
                 "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, CountTon, CaliberCode) "
                 "VALUES (202602, 'M1', 'C1', '03-001', '00', 99, '15')",
                 "INSERT INTO RPT_WaterItem (CompCode, ItemID, ItemName, IsYear, GroupID) VALUES ('00', '0105', '供水量', 1, '1')",
                 "INSERT INTO RPT_WaterItem (CompCode, ItemID, ItemName, IsYear, GroupID) VALUES ('00', '0201', '月报', 0, '1')",
                 "INSERT INTO RPT_WaterMonth (CompCode, YearMonth, Item05) VALUES ('00', 202601, 11)",
                 "INSERT INTO RPT_WaterMonth (CompCode, YearMonth, Item05) VALUES ('00', 202602, 12)",
             })
            run(sql);
    }
    static QStringList rows(const ClientDataSet& ds) {
        QStringList out;
        const int item = ds.fieldIndex(QStringLiteral("sItem")), n = ds.fieldIndex(QStringLiteral("iCount"));
        for (int r = 0; r < ds.recordCount(); ++r)
        {
            const QVariant v = ds.valueAt(r, n);
            const QString value = v.typeId() == qMetaTypeId<Decimal>() ? v.value<Decimal>().toString() : v.toString();
            out << ds.valueAt(r, item).toString().trimmed() + u'=' + Decimal::fromString(value).toString();
        }
        return out;
    }
};

TEST_F(PeripheryWindows, SupplyStatisticsByKeyAndPicture) {
    seedStatistics();
    vars.CurrPeriod = 202603;
    TRE_WaterCountFrm w(*dm, msg);
    w.show();
    EXPECT_EQ(w.edYear->value(), 2026);
    EXPECT_EQ(w.edMonth->value(), 3);
    ASSERT_EQ(w.Groupings->count(), 10);
    EXPECT_EQ(w.Groupings->item(0)->text(), QStringLiteral("按公司统计"));
    w.Count(1);
    EXPECT_EQ(rows(*w.cdsDetail), QStringList{QStringLiteral("03-001=15")});
    w.Count(9);
    EXPECT_EQ(rows(*w.cdsDetail), (QStringList{QStringLiteral("M1=10"), QStringLiteral("M2=5")}));
    // The picture's format follows the filter chosen.
    QTemporaryDir out;
    const QString bmp = out.filePath(QStringLiteral("chart.bmp")), png = out.filePath(QStringLiteral("chart.png"));
    msg.queueSaveChoice(bmp, QStringLiteral("位图文件 (*.bmp)"));
    w.ActSaveExecute();
    ASSERT_TRUE(w.saveChart(png, QStringLiteral("PNG 图片 (*.png)")));
    QFile b(bmp), p(png);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.read(2), QByteArray("BM"));
    EXPECT_EQ(p.read(4), QByteArray("\x89PNG"));
}

TEST_F(PeripheryWindows, ABranchHasNoCompanyKey) {
    vars.CompParentNo = 1;
    TRE_WaterCountFrm w(*dm, msg);
    ASSERT_EQ(w.Groupings->count(), 9);
    EXPECT_EQ(w.Groupings->item(0)->text(), QStringLiteral("按抄表区册"));
    EXPECT_EQ(w.Groupings->item(0)->data(Qt::UserRole).toInt(), 1);
}

TEST_F(PeripheryWindows, YearlyItemReadsItsOwnColumn) {
    seedStatistics();
    TRE_WaterYearCountFrm w(*dm, msg);
    ASSERT_EQ(w.Groupings->count(), 1); // items of the year only
    EXPECT_EQ(w.Groupings->item(0)->text(), QStringLiteral("供水量"));
    w.edYear->setValue(2026);
    w.Count(w.Groupings->item(0)->data(Qt::UserRole).toString(), w.Groupings->item(0)->text());
    EXPECT_EQ(rows(*w.cdsDetail), (QStringList{QStringLiteral("202601=11"), QStringLiteral("202602=12")}));
}

} // namespace
