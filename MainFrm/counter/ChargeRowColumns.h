#pragma once
// The columns of charge rows (RE_DATA as the counter, the charge history and
// the cashier's detail lists show it) that follow the company's parameters:
// the display decimals of prices and amounts (SY_Params' scales) and the ten
// extra items, each a band shown when its aTollN is on and captioned by its
// aNameN.
//
//   const int first = chargecols::addItemBands(*grid);   // bands 附加费1..10
//   ...
//   chargecols::applyScales(*grid, dm);
//   chargecols::applyItemBands(*grid, dm, first);

#include <QString>

namespace aq {

class DBGrid;
class TMainDM;

namespace chargecols {

/// "0", "0.0", "0.00" ... for 0-5 decimals.
QString decimalsFormat(int places);

/** Adds one band per extra item 1-10 with its quantity (ARTon1-4, ARQty5-10),
 *  price and amount columns.
 *  @return the band index of item 1 */
int addItemBands(DBGrid& grid);

/// The display decimals of the grid's fee columns that it has: water and
/// sewage prices (tier prices too) wPriceScale, water amounts and SumTotail
/// wTotalScale, sewage amounts pTotalScale, items 1-4 aPriceScaleN and
/// aTotalScaleN, items 5-10 aPriceScale5 and aTotalScale5.
void applyScales(DBGrid& grid, TMainDM& dm);

/// Shows the band of item N (band firstBand + N - 1) only with aTollN on,
/// captioned aNameN when it has one.
void applyItemBands(DBGrid& grid, TMainDM& dm, int firstBand);

} // namespace chargecols
} // namespace aq
