/*
 * Prices a reading row in one pass. It settles the part prices, cuts the first water part into
 * tier bands, turns quantities into rounded amounts and adds these up. The bands come before the
 * part amounts because the first part is charged only for what they leave. The totals are built
 * from amounts already rounded, not from raw products, so they agree with the single amounts.
 */
#include "platform/money/ReadingPrice.h"

namespace aq::reading {

RowCharges priceRow(const Row& r, const Params& p, const PriceInput& in) {
    RowCharges c;
    for (int i = 0; i < 3; ++i) {
        c.wrPrice[i] = in.wrKindPrice[i].value_or(r.wrPrice[i]);
        c.prPrice[i] = in.prKindPrice[i].value_or(r.prPrice[i]);
    }
    // Tier bands inside the first water part.
    Exact banded;
    if (in.level && !r.wrCode[0].trimmed().isEmpty()) {
        const QList<money::Tier> t =
            money::tiers(Exact(r.wrTon[0]), Exact(c.wrPrice[0]), *in.level, in.persons);
        for (qsizetype k = 0; k < t.size() && k < 3; ++k) {
            c.tiers[k] = Tiered{t[k].ton, t[k].price, true};
            banded += Exact(t[k].ton);
        }
    }
    QList<Decimal> water;
    // With 50 tons in the first part and bands of 20 and 10, banded is 30 and the base price
    // applies to 20; without bands it applies to the whole part.
    c.water[0] = money::partAmount(Exact(r.wrTon[0]) - banded, Exact(c.wrPrice[0]), p.wTotalScale);
    for (int i = 1; i < 3; ++i)
        c.water[i] = money::partAmount(Exact(r.wrTon[i]), Exact(c.wrPrice[i]), p.wTotalScale);
    for (int k = 0; k < 3; ++k)
        c.tierAmounts[k] = c.tiers[k].used ? money::partAmount(Exact(c.tiers[k].ton), Exact(c.tiers[k].price),
                                                               p.wTotalScale)
                                           : Decimal();
    water << c.water[0] << c.water[1] << c.water[2] << c.tierAmounts[0] << c.tierAmounts[1] << c.tierAmounts[2];
    c.wrTotail = money::total(water, p.wTotalScale);
    QList<Decimal> sewage;
    for (int i = 0; i < 3; ++i) {
        c.sewage[i] = money::partAmount(Exact(r.prTon[i]), Exact(c.prPrice[i]), p.pTotalScale);
        sewage << c.sewage[i];
    }
    c.prTotail = money::total(sewage, p.pTotalScale);

    Exact sum = Exact(c.wrTotail) + Exact(c.prTotail);
    for (int i = 0; i < 10; ++i) {
        if (!in.aToll[i])
            continue;
        const int scale = in.aTotalScale[std::min(i, 4)];
        if (i < 4) {
            c.arTon[i] = r.countTon;
            c.arPrice[i] = in.arKindPrice[i];
        } else {
            // Items that carry their own quantity start at i = 4, so item 5 reads index 0 and item
            // 10 index 5.
            c.arTon[i] = in.arQty[i - 4];
            c.arPrice[i] = in.arPrice[i - 4];
        }
        c.arTotail[i] = money::partAmount(Exact(c.arTon[i]), Exact(c.arPrice[i]), scale);
        sum += Exact(c.arTotail[i]);
    }
    sum += Exact(in.wrLF) + Exact(in.prLF) + Exact(in.forfeit) - Exact(in.derate);
    c.sumTotail = money::roundDecimal(sum, Decimal::kScale);
    return c;
}

} // namespace aq::reading
