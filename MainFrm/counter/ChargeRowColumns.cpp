/*
 * Shapes a charge grid by the company's parameters. addItemBands comes first: it builds ten bands
 * of three columns and returns the index of the first. applyScales then sets the decimals on
 * whichever fee columns the grid has, and applyItemBands takes that index to show, hide and
 * caption the bands. Nothing is kept here between calls; the grid holds the result.
 */
#include "MainFrm/counter/ChargeRowColumns.h"

#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/grid/DBGrid.h"

#include <algorithm>

namespace aq::chargecols {

namespace {

int scale(TMainDM& dm, const QString& name) { return custfiles::param(dm, name.toLatin1().constData()); }

// A field the grid lacks is passed over, so one list of fields serves grids with different
// columns.
void format(DBGrid& grid, const QString& field, int places) {
    const int column = grid.columnByField(field);
    if (column >= 0)
        grid.setColumnDisplayFormat(column, decimalsFormat(places));
}

} // namespace

QString decimalsFormat(int places) {
    // 2 gives "0.00" and 0 gives "0" without a point; 7 is cut to five decimals and a negative
    // count becomes 0.
    places = std::clamp(places, 0, 5);
    return places == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(places, u'0');
}

int addItemBands(DBGrid& grid) {
    const int first = grid.bandCount();
    for (int i = 1; i <= 10; ++i) {
        const int band = grid.addBand(QStringLiteral("附加费%1").arg(i));
        // i = 4 gives ARTon4, i = 5 gives ARQty5.
        const QString quantity = i <= 4 ? QStringLiteral("ARTon%1").arg(i) : QStringLiteral("ARQty%1").arg(i);
        const std::pair<QString, QString> columns[] = {{quantity, QStringLiteral("数量")},
                                                       {QStringLiteral("ARPrice%1").arg(i), QStringLiteral("单价")},
                                                       {QStringLiteral("ARTotail%1").arg(i), QStringLiteral("金额")}};
        for (const auto& [field, caption] : columns) {
            const int existing = grid.columnByField(field);
            // A column the grid already has is moved into the band instead of being added twice,
            // and keeps its own caption and width.
            if (existing >= 0) {
                grid.setColumnBand(existing, band);
                continue;
            }
            GridColumn col;
            col.fieldName = field;
            col.caption = caption;
            col.width = 64;
            col.band = band;
            grid.addColumn(col);
        }
    }
    return first;
}

void applyScales(DBGrid& grid, TMainDM& dm) {
    const int wPrice = scale(dm, QStringLiteral("wPriceScale"));
    const int wTotal = scale(dm, QStringLiteral("wTotalScale"));
    // The empty suffix is the price without a tier.
    for (const char* suffix : {"", "1", "2", "3", "4", "5"}) {
        format(grid, QStringLiteral("WRPrice") + QLatin1String(suffix), wPrice);
        format(grid, QStringLiteral("PRPrice") + QLatin1String(suffix), wPrice);
    }
    for (const char* field : {"WRTotail", "WRLFTotail", "SumTotail"})
        format(grid, QString::fromLatin1(field), wTotal);
    for (const char* field : {"PRTotail", "PRLFTotail"})
        format(grid, QString::fromLatin1(field), scale(dm, QStringLiteral("pTotalScale")));
    for (int i = 1; i <= 10; ++i) {
        // Items past the fifth share its scales: i = 7 formats ARPrice7 by aPriceScale5.
        const int n = std::min(i, 5);
        format(grid, QStringLiteral("ARPrice%1").arg(i), scale(dm, QStringLiteral("aPriceScale%1").arg(n)));
        format(grid, QStringLiteral("ARTotail%1").arg(i), scale(dm, QStringLiteral("aTotalScale%1").arg(n)));
    }
}

void applyItemBands(DBGrid& grid, TMainDM& dm, int firstBand) {
    // The second condition stops at the grid's last band, so a grid with fewer item bands is not
    // overrun.
    for (int n = 1; n <= 10 && firstBand + n - 1 < grid.bandCount(); ++n) {
        GridBand b = grid.band(firstBand + n - 1);
        b.visible = scale(dm, QStringLiteral("aToll%1").arg(n)) != 0;
        const QString name = custfiles::paramText(dm, QStringLiteral("aName%1").arg(n).toLatin1().constData()).trimmed();
        // A blank name leaves the caption the band already has.
        if (!name.isEmpty())
            b.caption = name;
        grid.setBand(firstBand + n - 1, b);
    }
}

} // namespace aq::chargecols
