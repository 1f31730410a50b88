#pragma once
// The charges of a reading row: the tier bands of the first water part under
// the meter's price level, the part amounts, the extra charge items and the
// row's total due. Exact decimals; every amount rounds once through the money
// core's formulas (partAmount, total, tiers). Shared by the server, which
// stores the result, and any window that shows it while the operator types.

#include "platform/money/Money.h"
#include "platform/money/Reading.h"

#include <array>
#include <optional>

namespace aq::reading {

/// What prices a row besides its quantities and split.
struct PriceInput {
    /// The kinds' current prices of the three water and sewage parts; a part
    /// whose kind is not found keeps the price the row carries.
    std::array<std::optional<Decimal>, 3> wrKindPrice, prKindPrice;
    /// The meter's price level, when it names one; persons of the household.
    std::optional<money::PriceLevel> level;
    int persons = 0;
    /// The extra charge items: switched on (aToll1-10), their amounts'
    /// decimals (aTotalScale1-5; items 6-10 use the fifth), the first water
    /// kind's prices of items 1-4 (per ton of the billable quantity), and the
    /// quantities and prices items 5-10 carry on the row.
    std::array<bool, 10> aToll{};
    std::array<int, 5> aTotalScale{2, 2, 2, 2, 2};
    std::array<Decimal, 4> arKindPrice{};
    std::array<Decimal, 6> arQty{}, arPrice{};
    /// Amounts other procedures set: late fees, penalty, waiver.
    Decimal wrLF, prLF, forfeit, derate;
};

struct Tiered {
    Decimal ton, price; ///< 0 when the tier is not used
    bool used = false;
};

struct RowCharges {
    std::array<Decimal, 3> wrPrice, prPrice; ///< the prices the parts were charged at
    std::array<Tiered, 3> tiers;             ///< WRTon1-3 / WRPrice1-3
    std::array<Decimal, 3> water, sewage;    ///< part amounts (part 1 without its tier bands)
    std::array<Decimal, 3> tierAmounts;
    std::array<Decimal, 10> arTon, arPrice, arTotail; ///< ARTon1-4 / ARQty5-10, ARPrice1-10, ARTotail1-10
    Decimal wrTotail, prTotail, sumTotail;
};

/// Prices a row whose quantities and split are set (CountTon, WRTon, PRTon):
/// part prices from the kinds; the first water part's quantity split into
/// tier bands by money::tiers (each band charged at its tier price instead
/// of the base price, the rest of the part at the base price; WRTon keeps the
/// whole part); WRTotail = total(parts and bands, wTotalScale), PRTotail =
/// total(parts, pTotalScale); extra items 1-4 on CountTon at the first kind's
/// price, 5-10 on their own quantity and price, each only when switched on;
/// SumTotail = WRTotail + PRTotail + extras + late fees + penalty - waiver,
/// exact. Throws money::MoneyError for a level with a fourth tier.
RowCharges priceRow(const Row& r, const Params& p, const PriceInput& in);

} // namespace aq::reading
