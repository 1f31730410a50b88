// Renders the grid (grouped, with group footers and the summary footer) and
// the grid settings dialog into PNG files for docs/screenshots
// (scripts/screenshots.sh runs it offscreen); not a test.
//   grid_screenshots <output folder>

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/GridSetDlgFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "ScreenshotSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QTabWidget>

namespace {

// Leaves size at 0 unless the caller gives one, as the number and date fields below do. The name
// goes through fromLatin1, so it must stay within Latin-1.
aq::FieldDef def(const char* name, aq::FieldType type, int size = 0)
{
    aq::FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    return f;
}

// The rows are worked out from the loop index, without clock or random input, so a new run draws
// the same data.
void openReadings(aq::ClientDataSet& ds)
{
    using aq::FieldType;
    aq::DataPacket p;
    p.fields = {def("CustID", FieldType::String, 10), def("FullName", FieldType::WideString, 20),
                def("Area", FieldType::WideString, 6), def("Address", FieldType::WideString, 30),
                def("Qty", FieldType::Integer),        def("Amount", FieldType::Decimal),
                def("ReadDate", FieldType::Date)};
    const char* names[] = {"张建国", "李秀英", "王志强", "赵丽华", "陈明",   "刘芳",   "杨伟",
                           "黄静",   "周强",   "吴敏",   "徐磊",   "孙燕",   "马俊",   "朱琳"};
    const char* areas[] = {"东城片区", "西城片区", "南湖片区"};
    const char* streets[] = {"人民路", "解放路", "湖滨路", "建设路"};
    // The bound equals the number of names; areas and streets wrap by remainder, but a higher
    // bound would read past the end of names.
    for (int i = 0; i < 14; ++i) {
        // Gives 14 different quantities between 6 and 28: row 0 has 6, row 3 has 6 + 21 = 27, and
        // row 4 wraps to 6 + 28 % 23 = 11.
        const int qty = 6 + (i * 7) % 23;
        // Values follow the order of p.fields. Row 0 is 0101011 with amount 6 x 3.15 = 18.90; the
        // dates run from 3 to 11 May and then start over.
        p.rows.append(aq::Row{QStringLiteral("01010%1").arg(i + 11, 2, 10, QLatin1Char('0')),
                              QString::fromUtf8(names[i]), QString::fromUtf8(areas[i % 3]),
                              QString::fromUtf8(streets[i % 4]) + QStringLiteral("%1号").arg(12 + i * 3), qty,
                              QVariant::fromValue(aq::Decimal(qty) * aq::Decimal::fromString(u"3.15")),
                              QDate(2024, 5, 3 + i % 9)});
    }
    // The packet has no such field, so it is added before opening and exists when the tick is set
    // below.
    ds.addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    ds.openFromPacket(p);
    const struct {
        const char* field;
        const char* label;
    } labels[] = {{"CustID", "用户编号"}, {"FullName", "用户名称"}, {"Area", "片区"},        {"Address", "地址"},
                  {"Qty", "水量"},        {"Amount", "水费"},       {"ReadDate", "抄表日期"}};
    for (const auto& l : labels)
        ds.setDisplayLabel(QString::fromLatin1(l.field), QString::fromUtf8(l.label));
    ds.setDisplayFormat(QStringLiteral("Amount"), QStringLiteral("#,##0.00"));
    ds.setDisplayFormat(QStringLiteral("ReadDate"), QStringLiteral("yyyy-mm-dd"));
    // One ticked record lets the picture show both states of the check box column.
    ds.setRecNo(2);
    ds.edit();
    ds.fieldByName(QStringLiteral("Selected")).setValue(true);
    ds.post();
}

} // namespace

int main(int argc, char** argv)
{
    aq::test::ScreenshotProgram shots(argc, argv);
    shots.takeFolderOr(QStringLiteral("."));

    // Declared before the grid, which keeps its address, so it is destroyed after it.
    aq::ClientDataSet ds;
    openReadings(ds);
    aq::DBGrid grid;
    grid.setObjectName(QStringLiteral("dxDBGrid1"));
    for (const char* f : {"Selected", "CustID", "FullName", "Area", "Address", "Qty", "Amount", "ReadDate"})
        grid.addColumn(QString::fromLatin1(f));
    grid.addBand(QStringLiteral("用户资料"));
    grid.addBand(QStringLiteral("本期抄表"));
    // Bands count from 0 in the order they were added, so 1 is the reading band.
    for (const char* f : {"Qty", "Amount", "ReadDate"})
        grid.setColumnBand(grid.columnByField(QString::fromLatin1(f)), 1);
    grid.setDataSet(&ds);
    grid.setShowGroupPanel(true);
    grid.setShowBands(true);
    grid.setShowFooter(true);
    grid.setShowGroupFooter(true);
    const int id = grid.columnByField(QStringLiteral("CustID"));
    const int qty = grid.columnByField(QStringLiteral("Qty"));
    const int amount = grid.columnByField(QStringLiteral("Amount"));
    grid.setColumnFooter(id, aq::SummaryKind::Count, QStringLiteral("共:#0 条"));
    grid.setColumnFooter(qty, aq::SummaryKind::Sum, QStringLiteral("0"));
    grid.setColumnFooter(amount, aq::SummaryKind::Sum, QStringLiteral("0.00"));
    grid.setColumnGroupSummary(id, aq::SummaryKind::Count, QStringLiteral("共:#0 条"));
    grid.setColumnGroupSummary(qty, aq::SummaryKind::Sum, QStringLiteral("0"));
    grid.setColumnGroupSummary(amount, aq::SummaryKind::Sum, QStringLiteral("0.00"));
    // The areas repeat every three rows, which makes groups of 5, 5 and 4 records.
    grid.groupByColumn(grid.columnByField(QStringLiteral("Area")));
    grid.sortByColumn(amount, aq::ColumnSort::Descending);
    grid.fullExpand();
    // Must follow fullExpand, which would open the group again; the picture then shows open and
    // closed groups together.
    grid.model()->setGroupExpanded(2, false);
    ds.first();
    // Tints even dataset rows and leaves selected cells in their own colours.
    grid.setCustomDrawCell([](aq::GridCellStyle& cell) {
        if (!cell.selected && cell.datasetRow % 2 == 0)
            cell.background = QColor(193, 255, 193);
    });
    grid.resize(900, 560);
    grid.bestFitAll();
    grid.show();
    shots.save(grid, "grid.png");

    aq::CommonVar vars;
    aq::ScriptedMessageSeam msg;
    aq::TGridSetDlgFrm dlg(vars, msg);
    // The dialog works on the live grid, which therefore has to outlive it.
    dlg.LoadGridColumns(&grid);
    dlg.resize(760, 540);
    dlg.show();
    shots.save(dlg, "grid-settings.png");
    return shots.exitCode();
}
