/*
 * Computes billing amounts as functions that keep no state between calls: quantity splits, tier
 * bands, late fees, counter payments and bank-file columns. The longer calculations run in Exact
 * and are rounded to a scale where a figure becomes an amount. Order matters through the values
 * handed on: split yields the part quantities, partAmount prices them and total adds the amounts.
 * Rules or amounts that cannot be billed or written as they stand raise MoneyError, while
 * parseBankAmount answers nullopt.
 */
#include "platform/money/Money.h"

#include <algorithm>

namespace aq::money {

namespace {

Exact percentOf(const Exact& x, const Exact& percent) { return x * percent / Exact(100); }

} // namespace

// ---- split ------------------------------------------------------------------

SplitResult split(const SplitInput& in) {
    SplitResult out;
    const Exact count(in.countTon);
    Exact shareSum;
    for (int i = 0; i < 3; ++i) {
        // The parts are rounded separately, so they can miss the whole: 10 at 33/33/34 percent and
        // scale 0 gives 3 + 3 + 3 = 9. Without moveDifference that result stands and the shares go
        // back as given.
        out.parts[i] = roundDecimal(percentOf(count, Exact(in.shares[i])), in.qtyScale);
        out.shares[i] = in.shares[i];
        shareSum += Exact(in.shares[i]);
    }
    if (in.moveDifference) {
        // For sewage the first part counts as in use by its share rather than its kind; the
        // selection below still refuses a part without a kind.
        const bool nothingSet = in.fee == Fee::Water ? (!in.codeSet[0] && !in.codeSet[1] && !in.codeSet[2])
                                                     : (in.shares[0].isZero() && !in.codeSet[1] && !in.codeSet[2]);
        // The whole the parts must add up to: all of CountTon when the shares
        // make 100, the sewage shares' portion of it otherwise.
        const Exact whole = shareSum.isZero() || shareSum == Exact(100)
                                ? round(count.abs(), in.qtyScale)
                                : round(percentOf(count.abs(), shareSum), in.qtyScale);
        Exact sumParts;
        for (const Decimal& p : out.parts)
            sumParts += Exact(p).abs();
        // Magnitudes are compared, so d above 0 means the parts fall short and d below 0 means
        // they overshoot, whatever the sign of countTon.
        const Exact d = whole - sumParts;
        int target = -1;
        if (!d.isZero() && !nothingSet) {
            const auto& s = in.shares;
            // In a tie >= lets the later part win. For 10 at 33/33/34 with the three kinds set, d
            // is 1 and the third part becomes 4.
            if (d > Exact(0)) {
                // The largest share among the parts in use (a part without
                // a kind never takes the difference).
                for (int i = 0; i < 3; ++i)
                    if (in.codeSet[i] && (target < 0 || s[i] >= s[target]))
                        target = i;
            } else if (!in.codeSet[1]) {
                target = -1;
            } else if (!in.codeSet[2]) {
                target = s[0] > s[1] ? 1 : 0;
            } else {
                // The smallest non-zero share gives up the excess: 10 at 37/37/26 and scale 0
                // rounds to 4 + 4 + 3 = 11, so d is -1 and the third part drops to 2. Zero shares
                // are skipped because their parts have nothing to give.
                for (int i = 0; i < 3; ++i)
                    if (!s[i].isZero() && (target < 0 || s[i] <= s[target]))
                        target = i;
            }
        }
        // The branches for an excess can choose by share alone, so the chosen part may have no
        // kind; then nothing moves.
        if (target >= 0 && !in.codeSet[target])
            target = -1;
        if (target >= 0) {
            // The part grows or shrinks in magnitude by D in the direction
            // of CountTon, never across 0 (a part never takes the opposite
            // sign of the quantity).
            const Decimal dd = d.toDecimal();
            Decimal& part = out.parts[target];
            // A negative quantity has negative parts, so subtracting dd makes them grow: with -10
            // and d = 1 a part of -3 becomes -4.
            const Decimal moved = in.countTon.isNegative() ? part - dd : part + dd;
            const bool flips = in.countTon.isNegative() ? moved > Decimal(0) : moved < Decimal(0);
            // A move that would change the sign is dropped whole; difference then stays 0 and
            // movedTo stays -1.
            if (!flips) {
                part = moved;
                out.difference = dd;
                out.movedTo = target;
            }
        }
        // The shares follow the moved parts, so 33/33/34 becomes 30/30/40 in the first example. A
        // quantity of 0 is excluded because it is the divisor.
        if (!in.countTon.isZero())
            for (int i = 0; i < 3; ++i)
                if (in.codeSet[i])
                    out.shares[i] = roundDecimal(Exact(out.parts[i]) / count * Exact(100), 2);
    }
    return out;
}

Decimal kindPrice(const Exact& ratio, const Exact& price, int priceScale) {
    return roundDecimal(ratio * price / Exact(100), priceScale);
}

Decimal partAmount(const Exact& quantity, const Exact& price, int totalScale) {
    return roundDecimal(quantity * price, totalScale);
}

Decimal total(const QList<Decimal>& parts, int totalScale) {
    Exact sum;
    for (const Decimal& p : parts)
        sum += Exact(p);
    return roundDecimal(sum, totalScale);
}

QList<Tier> tiers(const Exact& quantity, const Exact& basePrice, const PriceLevel& level, int persons) {
    if (level.qty[3] > Exact(0) && level.price[3] > Exact(0))
        throw MoneyError("a price level bills at most three tiers");
    std::array<Exact, 3> threshold;
    for (int k = 0; k < 3; ++k) {
        Exact t = level.qty[k];
        // Persons above baseNumber raise the threshold: 20 with baseNumber 4, baseRatio 3 and 6
        // persons becomes 26.
        if (level.baseType == 1 && persons > level.baseNumber)
            t += Exact(persons - level.baseNumber) * level.baseRatio;
        else if (level.baseType == 2)
            t = t * Exact(persons);
        threshold[k] = t;
    }
    QList<Tier> out;
    for (int k = 0; k < 3; ++k) {
        // Tiers without a price are left out of the list, so an index in the result is not
        // necessarily a tier number.
        if (!(level.price[k] > Exact(0)))
            continue;
        std::optional<Exact> next;
        // An unpriced tier is absorbed by the priced one below it. With thresholds 0, 10 and 20, a
        // quantity of 25 gives bands of 10, 10 and 5; with no price on the second tier it gives 20
        // and 5.
        for (int j = k + 1; j < 3; ++j)
            if (level.price[j] > Exact(0)) {
                next = threshold[j];
                break;
            }
        Exact band = quantity - threshold[k];
        if (next && band > *next - threshold[k])
            band = *next - threshold[k];
        // A quantity below the threshold would give a negative band. The tier is still listed,
        // with 0.
        if (band < Exact(0))
            band = Exact(0);
        const Exact price = level.leveType == 0 ? level.price[k] * basePrice : level.price[k];
        out << Tier{roundDecimal(band, level.qtyScale), roundDecimal(price, level.priceScale)};
    }
    return out;
}

Sanitation sanitation(const Exact& ton1, const Exact& price1, const Exact& price2, int scale) {
    Sanitation s;
    s.totail1 = roundDecimal(ton1 * price1, scale);
    s.totail2 = roundDecimal(price2, scale);
    // Adds the rounded amounts, so the total agrees with the two figures stored beside it.
    s.totail = roundDecimal(Exact(s.totail1) + Exact(s.totail2), scale);
    return s;
}

Band band(const Exact& countTon, const Exact& avgTon, const Exact& percent) {
    if (!(avgTon > Exact(0)))
        return Band::Inside;
    // Scaling by 100 avoids a division. With avgTon 20 and percent 30 the limits are 26 and 6, and
    // a quantity exactly on a limit is Inside.
    const Exact q = countTon * Exact(100);
    if (q > avgTon * (Exact(100) + percent))
        return Band::Above;
    if (q < avgTon * percent)
        return Band::Below;
    return Band::Inside;
}

Exact multiplier(const Exact& multiple) { return roundHalfEven(multiple); }

QList<Decimal> apportion(const Exact& x, const QList<Exact>& weights, int scale) {
    QList<Decimal> out;
    if (weights.isEmpty())
        return out;
    Exact m;
    for (const Exact& w : weights)
        m += w;
    Exact given;
    for (qsizetype i = 0; i + 1 < weights.size(); ++i) {
        // Multiplying first keeps precision: 9 x 1 / 3 is exactly 3, while 1 / 3 taken first would
        // be cut off.
        const Exact share = m.isZero() ? x / Exact(int(weights.size())) : x * weights[i] / m;
        const Decimal d = roundDecimal(share, scale);
        given += Exact(d);
        out << d;
    }
    // Takes what is left: 10 over three equal weights at scale 2 gives 3.33, 3.33 and 3.34. This
    // part is not rounded to scale, so extra decimals of x end up here.
    out << (x - given).toDecimal();
    return out;
}

Decimal vatShare(std::optional<Decimal> requested, Decimal wrTotail) {
    // A negative total gives the range 0 to 0; std::clamp needs a lower bound that is not above
    // the upper one.
    const Decimal top = std::max(wrTotail, Decimal(0));
    const Decimal v = requested.value_or(top);
    return std::clamp(v, Decimal(0), top);
}

// ---- late fees ----------------------------------------------------------------

LateFee lateFee(const Exact& principal, const QDate& readDate, const QDate& today, const LateFeeRule& rule,
                bool capAtPrincipal) {
    LateFee out;
    if (!(principal > Exact(0)) || !readDate.isValid() || !today.isValid())
        return out;
    if (rule.calcType < 0 || rule.calcType > 3 || rule.beginType < 0 || rule.beginType > 2 || rule.endType < 0 ||
        rule.endType > 1)
        throw MoneyError("late-fee rule with an unknown method, start or end");
    // Fits the configured day into the month: 31 becomes 30 in April, and 0 becomes 1.
    auto dayOf = [](QDate month, int day) {
        return QDate(month.year(), month.month(), std::clamp(day, 1, month.daysInMonth()));
    };
    const QDate readMonth(readDate.year(), readDate.month(), 1);
    QDate begin;
    switch (rule.beginType) {
    case 0: begin = dayOf(readMonth, rule.beginDay); break;
    case 1: begin = dayOf(readMonth.addMonths(1), rule.beginDay); break;
    default: begin = readDate.addDays(rule.beginDay); break;
    }
    const QDate end = rule.endType == 0 ? today : QDate(today.year(), today.month(), 1).addDays(-1);
    if (end < begin)
        return out;
    out.begin = begin;
    out.end = end;
    // Both ends count: 20 January to 5 March of a non-leap year is 45 days, touching 3 months.
    int days = int(begin.daysTo(end)) + 1;
    int months = 0;
    for (QDate m(begin.year(), begin.month(), 1); m <= end; m = m.addMonths(1)) {
        ++months;
        const QDate from = std::max(m, begin);
        const QDate to = std::min(m.addMonths(1).addDays(-1), end);
        const int inWindow = int(from.daysTo(to)) + 1;
        // Waived days are capped at the late days within their month, so a surplus cannot reduce
        // other months. In that example a value of 30 for February removes 28 and leaves 17.
        days -= std::min(rule.freeDays.value(m.year() * 100 + m.month(), 0), inWindow);
    }
    out.days = std::max(days, 0);
    out.months = months;
    // Waived days shorten the daily methods; the monthly ones charge a touched month in full.
    const int n = rule.calcType <= 1 ? out.days : out.months;
    if (n <= 0)
        return out;
    Exact fee;
    if (rule.calcType == 0 || rule.calcType == 2) {
        const Exact r = rule.calcRatio / Exact(100);
        if (rule.incCalc) {
            Exact f(1);
            // At 1 percent over 2 periods, 1000 gives 1000 x (1.0201 - 1) = 20.10, against 20.00
            // without compounding.
            for (int i = 0; i < n; ++i)
                f = f * (Exact(1) + r);
            fee = principal * (f - Exact(1));
        } else {
            fee = principal * r * Exact(n);
        }
    } else {
        fee = rule.calcPrice * Exact(n);
    }
    // The order settles conflicts: the maximum overrides the minimum, and the cap overrides both.
    // A principal of 3 with a minimum of 5 is charged 3 when capped.
    if (rule.minTotail > Exact(0) && fee < rule.minTotail)
        fee = rule.minTotail;
    if (rule.maxTotail > Exact(0) && fee > rule.maxTotail)
        fee = rule.maxTotail;
    if (capAtPrincipal && fee > principal)
        fee = principal;
    if (fee < Exact(0))
        fee = Exact(0);
    out.fee = roundDecimal(fee, std::clamp(rule.lfScale, 0, 4));
    return out;
}

// ---- counter --------------------------------------------------------------------

Decimal counterLeast(Decimal due, Decimal balance) {
    return std::max(Decimal(0), due - balance);
}

Decimal proposePaid(Decimal due, Decimal balance, int oddmentMode, Decimal minusAdv, std::optional<Decimal> tendered) {
    // Never less than the posting accepts: a debt (a balance below 0) is
    // always added, whatever the threshold says about using a credit.
    const Decimal least = counterLeast(due, balance);
    // A credit is not used here: a due of 20 with balance 5 proposes 20, while a balance of -5
    // proposes 25.
    if (oddmentMode == 0)
        return std::max(due, least);
    if (oddmentMode == 3 && tendered)
        return std::max(*tendered, Decimal(0));
    // A credit smaller than minusAdv is left alone: due 20, balance 3 and minusAdv 5 give 20. A
    // balance of -3 still gives 23, through least.
    const Decimal x = std::max(balance.abs() >= minusAdv ? due - balance : due, least);
    if (x <= Decimal(0))
        return Decimal(0);
    const int d = oddmentMode == 1 ? 1 : 0;
    const Exact bump = oddmentMode == 1 ? Exact::fromText(u"0.04") : Exact::fromText(u"0.40");
    // Small fractions still round down: 12.05 + 0.40 = 12.45 gives 12, which the step below raises
    // to 13.
    Decimal p = roundDecimal(Exact(x) + bump, d);
    if (p < x) {
        // Up to the next unit: a proposal below the due would be refused.
        const Exact unit = d == 1 ? Exact::fromText(u"0.1") : Exact(1);
        // Integer division of the raw units cuts x to a multiple of unit; x is above 0 here, so
        // this is a floor.
        const Exact whole = Exact::fromUnits(Exact(x).units() / unit.units() * unit.units());
        p = (whole == Exact(x) ? whole : whole + unit).toDecimal();
    }
    return p;
}

AdvanceSplit advanceSplit(Decimal last, Decimal due, Decimal paid) {
    AdvanceSplit s;
    // In each branch below, balance equals last + thisAdv - thisMinus; a change to one must keep
    // that.
    s.balance = last + paid - due;
    // This test comes first because a shortfall would otherwise reach the last branch and make
    // thisAdv negative. With last 10, due 50 and paid 20, thisMinus is 30 and the balance -20.
    if (paid < Decimal(0) || paid + last < due) {
        s.thisMinus = due - paid;
    } else if (paid > due) {
        s.thisAdv = paid - due;
    } else if (paid < due) {
        // With last 10, due 25 and paid 20, the old 10 is used up, 5 is the new advance and the
        // balance is 5.
        s.thisMinus = last;
        s.thisAdv = paid + last - due;
    }
    return s;
}

bool shortfallTolerated(Decimal due, Decimal paid, Decimal last, int condition, Decimal conTotail,
                        Decimal conRatio) {
    const Exact shortfall = Exact(due) - Exact(paid) - Exact(last);
    if (!(shortfall > Exact(0)))
        return true;
    if (condition == 1)
        return conTotail > Decimal(0) && shortfall <= Exact(conTotail);
    // Cross-multiplied to avoid a division: a due of 200 at 1 percent tolerates a shortfall of up
    // to 2.
    if (condition == 2)
        return conRatio > Decimal(0) && due > Decimal(0) && shortfall * Exact(100) <= Exact(conRatio) * Exact(due);
    return false;
}

// ---- bank files ---------------------------------------------------------------------

QString bankAmount(Decimal value, int width, Fill fill, bool decimalPoint, int places, bool debit) {
    if (debit && value <= Decimal(0))
        throw MoneyError("debit amount " + value.toString().toStdString() + " is not above 0");
    QString text;
    if (decimalPoint) {
        if (places < 0 || places > 4 || value.rounded(places) != value)
            throw MoneyError("amount " + value.toString().toStdString() + " has more decimals than its column");
        text = value.toString(places);
    } else {
        if (value.rounded(2) != value)
            throw MoneyError("amount " + value.toString().toStdString() + " has more than two decimals");
        // The check above ensures that this division drops no digits: 12.5 becomes 1250.
        text = QString::number(value.units() / (Decimal::kOne / 100));
    }
    if (text.size() > width)
        throw MoneyError("amount " + value.toString().toStdString() + " is wider than its column of " +
                         std::to_string(width));
    if (fill == Fill::Zero) {
        // Zeros go between the sign and the digits.
        const bool neg = text.startsWith(QLatin1Char('-'));
        QString digits = neg ? text.mid(1) : text;
        // The sign takes one place of the width: -12.5 without a point in a width of 8 becomes
        // -0001250.
        digits = digits.rightJustified(width - (neg ? 1 : 0), QLatin1Char('0'));
        text = neg ? QLatin1Char('-') + digits : digits;
    } else if (fill == Fill::Blank) {
        text = text.rightJustified(width, QLatin1Char(' '));
    }
    return text;
}

std::optional<Decimal> parseBankAmount(QStringView text, bool hundredths) {
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 24)
        return std::nullopt;
    auto e = Exact::parse(text);
    if (!e)
        return std::nullopt;
    Exact v = *e;
    if (hundredths) {
        if (v.places() != 0)
            return std::nullopt;
        v = v / Exact(100);
    }
    // A value with too many places or digits is refused, not rounded.
    if (v.places() > Decimal::kScale || v.abs() > Exact::fromText(u"99999999999.9999"))
        return std::nullopt;
    return v.toDecimal();
}

std::optional<bool> bankSucceeded(Decimal due, Decimal actual) {
    if (due.isZero())
        return std::nullopt;
    return actual == due;
}

} // namespace aq::money
