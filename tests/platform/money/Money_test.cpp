// The money formulas as one table of cases with the business's own numbers,
// then the exact type's limits and bad input.

#include "platform/money/Money.h"

#include <gtest/gtest.h>

using aq::Decimal;
using aq::Exact;
using aq::MoneyError;
namespace money = aq::money;

namespace {

// Decimal is the money type with four places; Exact below carries more and is what the formulas
// multiply and divide in. A case picks D or X to match the parameter, so no value is rounded
// before the formula sees it.
Decimal D(const char* t) { return Decimal::fromString(QString::fromLatin1(t)); }
Exact X(const char* t) { return Exact::fromText(QString::fromLatin1(t)); }

// Each case turns its result into text, so amounts, day counts, flags and lists can share one
// table. The formula runs only when the loop calls run, not while the table is being built.
struct Case {
    const char* name;
    std::function<QString()> run;
    const char* expected;
};

// toString without a number of places drops trailing zeros, so 33.30 appears as 33.3 in the
// expected texts.
QString joined(const QList<Decimal>& v) {
    QStringList s;
    for (const Decimal& d : v)
        s << d.toString();
    return s.join(QLatin1Char('/'));
}

// The base rule the late-fee cases copy and then alter one or two fields of: 0.5 percent of the
// principal per day, counted from the day after the reading up to the given date, with the fee
// rounded to two places.
money::LateFeeRule dailyHalfPercent() {
    money::LateFeeRule r;
    r.calcType = 0;
    r.calcRatio = X("0.5");
    r.beginType = 2;
    r.beginDay = 1;
    r.endType = 0;
    r.lfScale = 2;
    return r;
}

// Read on 1 March, late from 2 March; ten late days end on 11 March.
const QDate kRead(2026, 3, 1);
// Both ends count: 2 March to 11 March is ten days.
const QDate kTenDays(2026, 3, 11);

// Ten units over three shares that add up to 100 but do not divide evenly; move decides whether
// the rounding difference is put back into a part.
money::SplitInput thirds(bool move) {
    money::SplitInput in;
    in.countTon = D("10");
    in.shares = {D("33.33"), D("33.33"), D("33.34")};
    in.codeSet = {true, true, true};
    in.qtyScale = 2;
    in.moveDifference = move;
    return in;
}

} // namespace

// Cases are independent, and a few pack two or three calls into one expected text; in the
// tolerance rows "10" means the first call said yes and the second no. In the oddment rows mode 2
// raises the payment to a whole amount, mode 1 keeps the cents, and mode 0 leaves a positive
// balance alone. A debt is added before raising: 12.80 + 0.50 = 13.30, then 14.00.
TEST(MoneyFormulas, CaseTable) {
    // The operator* case shows why formulas take Exact: 1.5 x 0.0833 = 0.12495 becomes 0.1250 as a
    // Decimal and then 0.13, while rounding once gives 0.12. The multiplier rows follow another
    // rule than the rounding rows: halves go to the even number, so 2.5 gives 2 and 3.5 gives 4.
    const std::vector<Case> cases = {
        // RoundPlus: halves away from zero, on the exact value.
        {"round 8.3325 to 2", [] { return money::roundDecimal(X("8.3325"), 2).toString(); }, "8.33"},
        {"round 0.125 to 2", [] { return money::roundDecimal(X("0.125"), 2).toString(); }, "0.13"},
        {"round -0.125 to 2", [] { return money::roundDecimal(X("-0.125"), 2).toString(); }, "-0.13"},
        {"round 5 places", [] { return money::round(X("0.333335"), 5).toString(); }, "0.33334"},
        // One rounding: 1.5 x 0.08333 = 0.124995 is 0.12; rounding to four
        // places first (0.1250) would give 0.13.
        {"no double rounding", [] { return money::sanitation(X("1.5"), X("0.08333"), X("0"), 2).totail1.toString(); },
         "0.12"},
        {"Decimal operator* would round twice",
         [] { return (D("1.5") * D("0.0833")).rounded(2).toString() + QLatin1Char('|') +
                     money::partAmount(X("1.5"), X("0.0833"), 2).toString(); },
         "0.13|0.12"},
        // Split over three kinds.
        {"split 10 at 33.33/33.33/33.34", [] { auto r = money::split(thirds(false)); return joined({r.parts[0], r.parts[1], r.parts[2]}); },
         "3.33/3.33/3.33"},
        {"split with ChangCycle 2",
         [] { auto r = money::split(thirds(true));
              // Each part rounds to 3.33, which makes 9.99; the missing 0.01 goes to the last
              // part. The shares are then worked out again from the moved parts, 3.34 of 10 being
              // 33.4, so they still add up to 100.
              return joined({r.parts[0], r.parts[1], r.parts[2]}) + QLatin1Char(' ') +
                     joined({r.shares[0], r.shares[1], r.shares[2]}); },
         "3.33/3.33/3.34 33.3/33.3/33.4"},
        {"split 50/50, D > 0 goes to the later part",
         [] { money::SplitInput in; in.countTon = D("0.03"); in.shares = {D("50"), D("50"), D("0")};
              in.codeSet = {true, true, false}; in.qtyScale = 2; in.moveDifference = true;
              // Half of 0.03 is 0.015 and rounds up to 0.02 in both parts. Together that is 0.01
              // too much, and the first part ends 0.01 lower.
              auto r = money::split(in); return joined({r.parts[0], r.parts[1], r.parts[2]}); },
         "0.01/0.02/0"},
        {"split 50/50, D < 0 goes to the first part",
         [] { money::SplitInput in; in.countTon = D("0.01"); in.shares = {D("50"), D("50"), D("0")};
              in.codeSet = {true, true, false}; in.qtyScale = 2; in.moveDifference = true;
              // Again both halves round up, 0.005 to 0.01, and the excess comes off the first
              // part, which drops to 0.
              auto r = money::split(in); return joined({r.parts[0], r.parts[1], r.parts[2]}); },
         "0/0.01/0"},
        {"split negative quantity",
         [] { money::SplitInput in; in.countTon = D("-10"); in.shares = {D("33.33"), D("33.33"), D("33.34")};
              in.codeSet = {true, true, true}; in.qtyScale = 2; in.moveDifference = true;
              // The mirror image of the positive split: the parts make -9.99, and the -0.01 still
              // missing goes to the last part. What counts as missing or too much follows the sign
              // of the quantity.
              auto r = money::split(in); return joined({r.parts[0], r.parts[1], r.parts[2]}); },
         "-3.33/-3.33/-3.34"},
        // Mended: the difference moves in the direction of the quantity and
        // only into a part in use, so the first part takes all of it (the
        // old rule gave the unused third part minus the quantity).
        {"all shares 0: the part in use takes the quantity",
         [] { money::SplitInput in; in.countTon = D("10"); in.shares = {D("0"), D("0"), D("0")};
              in.codeSet = {true, false, false}; in.qtyScale = 2; in.moveDifference = true;
              // Nothing was shared out, so the whole 10 is the difference; the share becomes 100
              // because it is worked out from the final part.
              auto r = money::split(in); return joined({r.parts[0], r.parts[1], r.parts[2]}) + QLatin1Char(' ') +
                                                joined({r.shares[0], r.shares[1], r.shares[2]}); },
         "10/0/0 100/0/0"},
        {"sewage shares below 100: difference against their portion",
         [] { money::SplitInput in; in.fee = money::Fee::Sewage; in.countTon = D("10");
              in.shares = {D("33.33"), D("33.33"), D("0")}; in.codeSet = {true, true, false};
              in.qtyScale = 2; in.moveDifference = true;
              // The two shares cover 66.66 percent, so the parts are measured against 6.666,
              // rounded to 6.67. They make 6.66 and the second takes the missing 0.01. Measured
              // against the full 10, it would have taken 3.34 more.
              auto r = money::split(in); return joined({r.parts[0], r.parts[1], r.parts[2]}); },
         "3.33/3.34/0"},
        // Prices, amounts, tiers.
        {"kind price", [] { return money::kindPrice(X("60"), X("2.35"), 2).toString(); }, "1.41"},
        {"part amount", [] { return money::partAmount(X("12.5"), X("2.35"), 2).toString(); }, "29.38"},
        {"tiers: fixed thresholds, two used",
         [] { money::PriceLevel l; l.qty = {X("10"), X("20"), X("0"), X("0")};
              l.price = {X("1.5"), X("2"), X("0"), X("0")}; l.leveType = 0;
              // Thresholds of 0 are unused tiers. Of 25 units, the 10 between 10 and 20 and the 5
              // above 20 are listed, lowest tier first; the first 10 units are not part of the
              // result. With leveType 0 a tier's price is a factor on the base price: 2 x 1.5 = 3
              // and 2 x 2 = 4.
              QStringList s; for (auto t : money::tiers(X("25"), X("2"), l, 3))
                  s << t.ton.toString() + QLatin1Char('@') + t.price.toString();
              return s.join(QLatin1Char(' ')); },
         "10@3 5@4"},
        {"tiers: thresholds grow per person above N",
         [] { money::PriceLevel l; l.baseType = 1; l.baseNumber = 4; l.baseRatio = X("5");
              l.qty = {X("10"), X("0"), X("0"), X("0")}; l.price = {X("3"), X("0"), X("0"), X("0")}; l.leveType = 1;
              // Six persons are two above the four included, so the threshold grows by 2 x 5 to 20
              // and 5 units lie above it. With leveType 1 the tier's price stands as it is, 3, and
              // is not multiplied by the base price.
              auto t = money::tiers(X("25"), X("2"), l, 6);
              return t.first().ton.toString() + QLatin1Char('@') + t.first().price.toString(); },
         "5@3"},
        {"tiers: times persons",
         [] { money::PriceLevel l; l.baseType = 2; l.qty = {X("4"), X("0"), X("0"), X("0")};
              l.price = {X("3"), X("0"), X("0"), X("0")}; l.leveType = 1;
              // The threshold is taken per person: 4 x 5 = 20, which leaves 5 of the 25.
              return money::tiers(X("25"), X("2"), l, 5).first().ton.toString(); },
         "5"},
        // Sanitation at sTotalScale.
        {"sanitation 12.5 x 0.333 + 5",
         [] { auto s = money::sanitation(X("12.5"), X("0.333"), X("5"), 2);
              // The product 4.1625 is rounded to 4.16 before the fixed 5 is added.
              return s.totail1.toString(2) + QLatin1Char(' ') + s.totail.toString(2); },
         "4.16 9.16"},
        // Oddment.
        {"oddment 12.30 mode 2", [] { return money::proposePaid(D("12.30"), D("0"), 2, D("0")).toString(2); }, "13.00"},
        {"oddment 12.30 mode 1", [] { return money::proposePaid(D("12.30"), D("0"), 1, D("0")).toString(2); }, "12.30"},
        // Departs from the window's 12.00 (then refused): never below the due.
        {"oddment 12.05 mode 2", [] { return money::proposePaid(D("12.05"), D("0"), 2, D("0")).toString(2); }, "13.00"},
        {"oddment mode 0", [] { return money::proposePaid(D("12.05"), D("100"), 0, D("0")).toString(2); }, "12.05"},
        {"oddment balance covers the due", [] { return money::proposePaid(D("12.05"), D("20"), 2, D("0")).toString(2); }, "0.00"},
        {"oddment balance below threshold unused",
         [] { return money::proposePaid(D("12.30"), D("5"), 2, D("10")).toString(2); }, "13.00"},
        {"oddment balance used", [] { return money::proposePaid(D("12.30"), D("5"), 1, D("0")).toString(2); }, "7.30"},
        // A debt below the threshold still counts: the posting needs balance + paid >= due.
        {"oddment small debt", [] { return money::proposePaid(D("12.80"), D("-0.50"), 2, D("10")).toString(2); }, "14.00"},
        {"oddment small debt mode 0", [] { return money::proposePaid(D("12.80"), D("-0.50"), 0, D("10")).toString(2); },
         "13.30"},
        {"counter least", [] { return money::counterLeast(D("12.80"), D("-0.50")).toString(2) + QLatin1Char(' ') +
                                      money::counterLeast(D("12.80"), D("20")).toString(2); },
         "13.30 0.00"},
        // Advance split.
        {"deposit 50 on 100, due 0",
         [] { auto s = money::advanceSplit(D("100"), D("0"), D("50"));
              // The arguments are the old balance, the amount due and the amount paid. In each of
              // these cases the new balance is the old one plus thisAdv minus thisMinus.
              return s.balance.toString() + QLatin1Char(' ') + s.thisAdv.toString() + QLatin1Char(' ') + s.thisMinus.toString(); },
         "150 50 0"},
        {"write-off 50 on 30",
         [] { auto s = money::advanceSplit(D("30"), D("0"), D("-50"));
              // A negative payment takes money out; it shows up as a positive thisMinus, and the
              // balance may go below zero.
              return s.balance.toString() + QLatin1Char(' ') + s.thisAdv.toString() + QLatin1Char(' ') + s.thisMinus.toString(); },
         "-20 0 50"},
        {"balance used up, rest new advance",
         [] { auto s = money::advanceSplit(D("30"), D("50"), D("40"));
              // The old balance is used first: 30 of the 50 due come from it and 20 from the
              // payment. The other 20 paid become a new advance. The two movements are reported
              // separately, not netted to -10.
              return s.balance.toString() + QLatin1Char(' ') + s.thisAdv.toString() + QLatin1Char(' ') + s.thisMinus.toString(); },
         "20 20 30"},
        {"paid = due", [] { auto s = money::advanceSplit(D("30"), D("50"), D("50"));
              // A payment that covers the due exactly leaves the old balance untouched, although
              // it could have been used.
              return s.balance.toString() + QLatin1Char(' ') + s.thisAdv.toString() + QLatin1Char(' ') + s.thisMinus.toString(); },
         "30 0 0"},
        {"tolerance by amount",
         [] { return QString::number(money::shortfallTolerated(D("100"), D("95"), D("0"), 1, D("5"), D("0"))) +
                     QString::number(money::shortfallTolerated(D("100"), D("94"), D("0"), 1, D("5"), D("0"))); },
         "10"},
        {"tolerance by ratio, never at due 0",
         [] { return QString::number(money::shortfallTolerated(D("100"), D("98"), D("0"), 2, D("0"), D("2"))) +
                     QString::number(money::shortfallTolerated(D("0"), D("-5"), D("0"), 2, D("0"), D("50"))); },
         "10"},
        // Late fees.
        {"late fee 0.5% on 100 over 10 days",
         [] { return money::lateFee(X("100"), kRead, kTenDays, dailyHalfPercent(), false).fee.toString(2); }, "5.00"},
        {"late fee with 4 waived days",
         [] { auto r = dailyHalfPercent(); r.freeDays.insert(202603, 4);
              // Waived days are stored under the month written as year and month, 202603. They
              // shorten the count before the fee is worked out: 10 - 4 = 6 days at 0.50 make 3.00.
              auto f = money::lateFee(X("100"), kRead, kTenDays, r, false);
              return QString::number(f.days) + QLatin1Char(' ') + f.fee.toString(2); },
         "6 3.00"},
        {"late fee MaxTotail 2",
         [] { auto r = dailyHalfPercent(); r.maxTotail = X("2");
              // The plain fee would be 5.00; the maximum brings it down to 2.00.
              return money::lateFee(X("100"), kRead, kTenDays, r, false).fee.toString(2); }, "2.00"},
        {"late fee MinTotail 8",
         [] { auto r = dailyHalfPercent(); r.minTotail = X("8");
              // The minimum works the other way and raises the same 5.00 to 8.00.
              return money::lateFee(X("100"), kRead, kTenDays, r, false).fee.toString(2); }, "8.00"},
        {"late fee compound 1% over 2 days",
         [] { auto r = dailyHalfPercent(); r.calcRatio = X("1"); r.incCalc = true;
              // Two late days, 2 and 3 March. With incCalc the second day is charged on 101, so
              // the fee is 1.00 + 1.01; simple interest would give 2.00.
              return money::lateFee(X("100"), kRead, QDate(2026, 3, 3), r, false).fee.toString(2); }, "2.01"},
        {"late fee capped at the principal (LFMax)",
         [] { auto r = dailyHalfPercent(); r.calcRatio = X("20");
              // Ten days at 20 percent would be 200.00; the last argument limits the fee to the
              // principal.
              return money::lateFee(X("100"), kRead, kTenDays, r, true).fee.toString(2); }, "100.00"},
        {"late fee monthly fixed, months touched",
         [] { auto r = dailyHalfPercent(); r.calcType = 3; r.calcPrice = X("1.5"); r.beginType = 1; r.beginDay = 10;
              // A month that is only partly reached counts in full: with an end on 2 June, three
              // months are charged at a flat 1.50. The percentage left over from the base rule
              // plays no part.
              auto f = money::lateFee(X("100"), kRead, QDate(2026, 6, 2), r, false);
              return QString::number(f.months) + QLatin1Char(' ') + f.fee.toString(2); }, "3 4.50"},
        {"late fee ends last month: none yet",
         [] { auto r = dailyHalfPercent(); r.endType = 1;
              // The count stops at the end of the month before the given date, here February,
              // which lies before the first late day in March, so no day is charged.
              return money::lateFee(X("100"), kRead, kTenDays, r, false).fee.toString(2); }, "0.00"},
        // Apportionment, multiplier, band, VAT.
        {"apportion 80 over two masters", [] { return joined(money::apportion(X("80"), {X("0"), X("0")}, 0)); }, "40/40"},
        {"apportion by weight, last the remainder", [] { return joined(money::apportion(X("10"), {X("1"), X("1"), X("1")}, 0)); }, "3/3/4"},
        {"multiple 2.5 and 3.5",
         [] { return money::multiplier(X("2.5")).toString() + QLatin1Char(' ') + money::multiplier(X("3.5")).toString(); }, "2 4"},
        {"band 100 at 30%",
         [] { auto b = [](const char* q) { return int(money::band(X(q), X("100"), X("30"))); };
              // The limits are 100 x 1.30 = 130 above and 100 x 0.30 = 30 below, not 70. Both
              // limits themselves still count as inside (0); above gives 1 and below gives 2.
              return QStringLiteral("%1%2%3%4").arg(b("130")).arg(b("130.001")).arg(b("30")).arg(b("29.99")); },
         "0102"},
        {"VAT clamp",
         [] { return money::vatShare({}, D("12")).toString() + QLatin1Char(' ') + money::vatShare(D("-1"), D("12")).toString() +
                     QLatin1Char(' ') + money::vatShare(D("13"), D("12")).toString(); }, "12 0 12"},
        // Bank files.
        {"bank 123.4 width 10", [] { return money::bankAmount(D("123.4"), 10, money::Fill::Zero, false, 2, true); }, "0000012340"},
        {"bank with point", [] { return money::bankAmount(D("123.4"), 10, money::Fill::Blank, true, 2, true); }, "    123.40"},
        {"bank return 100.00 / 100.00",
         [] { return QString::number(*money::bankSucceeded(*money::parseBankAmount(u"100.00", false),
                                                           *money::parseBankAmount(u"10000", true))); }, "1"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run lists all the differing cases by
    // name. An exception from a formula, on the other hand, ends the whole table.
    for (const Case& c : cases)
        EXPECT_EQ(c.run().toStdString(), std::string(c.expected)) << c.name;
}

TEST(MoneyFormulas, BankRefusals) {
    // A debit of 0, of a third decimal, or wider than its column stops the run.
    EXPECT_THROW(money::bankAmount(D("0"), 10, money::Fill::Zero, false, 2, true), MoneyError);
    // Two places are written, so 1.005 cannot be shown exactly and is refused rather than rounded.
    EXPECT_THROW(money::bankAmount(D("1.005"), 10, money::Fill::Zero, false, 2, true), MoneyError);
    // The width counts the cents too: 123456789.00 is written as 12345678900, eleven characters
    // for a column of ten.
    EXPECT_THROW(money::bankAmount(D("123456789"), 10, money::Fill::Zero, false, 2, true), MoneyError);
    // Other amount columns may be 0 or negative.
    EXPECT_EQ(money::bankAmount(D("-1.5"), 6, money::Fill::Zero, false, 2, false), QStringLiteral("-00150"));
    EXPECT_FALSE(money::parseBankAmount(u"12,00", false));
    // With true the text is a whole number of cents, so a point in it is an error and not a
    // fraction.
    EXPECT_FALSE(money::parseBankAmount(u"1.5", true));
    // A zero amount gives no answer at all, which a caller must keep apart from an answer of
    // false.
    EXPECT_FALSE(money::bankSucceeded(D("0"), D("5")).has_value());
}

TEST(MoneyFormulas, TierLimitAndLateFeeEdges) {
    money::PriceLevel l;
    l.qty = {X("10"), X("20"), X("30"), X("40")};
    l.price = {X("1"), X("1"), X("1"), X("1")};
    // The 50 units pass all four thresholds; the call is refused instead of leaving part of the
    // quantity out.
    EXPECT_THROW(money::tiers(X("50"), X("2"), l, 1), MoneyError);
    // No principal, no late fee; an unknown method is refused.
    EXPECT_TRUE(money::lateFee(X("0"), kRead, kTenDays, dailyHalfPercent(), false).fee.isZero());
    auto r = dailyHalfPercent();
    // The rule was returned by value, so this change does not reach other cases.
    r.calcType = 7;
    EXPECT_THROW(money::lateFee(X("100"), kRead, kTenDays, r, false), MoneyError);
}

TEST(ExactNumbers, ParseAndLimits) {
    EXPECT_EQ(X("-12.34567").toString(), QStringLiteral("-12.34567"));
    EXPECT_EQ(X(".5").toString(), QStringLiteral("0.5"));
    // Going from Decimal to Exact and back loses nothing.
    EXPECT_EQ(Exact(D("12.3456")).toDecimal(), D("12.3456"));
    // Only plain digits with one optional point and sign are numbers here: no exponent,
    // hexadecimal or surrounding spaces. Nineteen decimals or twenty whole digits are too many.
    // parse answers these with an empty result, while fromText below throws.
    for (const char* bad : {"", "-", "1e3", "1.2.3", " 1", "1 ", "12a", "0x10", "1.0000000000000000001",
                            "12345678901234567890", "+.", "--1"})
        EXPECT_FALSE(Exact::parse(QString::fromLatin1(bad))) << bad;
    EXPECT_THROW(Exact::fromText(QString(200, QLatin1Char('9'))), MoneyError);
    // Places outside 0-5, more than four decimals as money, division by zero.
    EXPECT_THROW(money::round(X("1"), 6), MoneyError);
    EXPECT_THROW(money::round(X("1"), -1), MoneyError);
    // round accepts five places but roundDecimal does not, since its result is a Decimal with
    // four.
    EXPECT_THROW(money::roundDecimal(X("1"), 5), MoneyError);
    // Converting to money never rounds silently; a fifth decimal has to be rounded away first by
    // an explicit call.
    EXPECT_THROW(X("1.00001").toDecimal(), MoneyError);
    EXPECT_THROW(X("1") / X("0"), MoneyError);
    // At the money column's limit the arithmetic is still exact; beyond
    // Exact's range it throws instead of wrapping.
    const Exact big = X("999999999999999.9999");
    EXPECT_EQ((big * X("1")).toString().toStdString(), "999999999999999.9999");
    EXPECT_EQ((big / X("3")).toString().toStdString(), "333333333333333.3333");
    EXPECT_THROW(big * big, MoneyError);
    // The left number still parses with its nineteen digits; it is the product that is out of
    // range.
    EXPECT_THROW(X("9999999999999999999") * X("100"), MoneyError);
    // A value can fit Exact and still be too large for money, so the conversion checks the range
    // as well as the decimals.
    EXPECT_THROW(X("99999999999999999.9999").toDecimal(), MoneyError);
}
