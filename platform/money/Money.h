#pragma once
// The money formulas shared by the client (what a window shows while the
// operator types) and the server (what it stores): each takes exact inputs,
// computes exactly and rounds once with money::round where the formula
// rounds. Nothing here touches a database or a widget.

#include "platform/money/Exact.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <array>
#include <optional>

namespace aq::money {

// ---- reading rows: split, prices, amounts, tiers, band, multiplier -------

enum class Fee { Water, Sewage };

struct SplitInput {
    Fee fee = Fee::Water;
    Decimal countTon;                 ///< billable quantity
    std::array<Decimal, 3> shares{};  ///< percent of the three parts
    std::array<bool, 3> codeSet{};    ///< whether each part's kind is set
    int qtyScale = 0;                 ///< wQtyScale or pQtyScale
    bool moveDifference = false;      ///< ChangCycle = 2
};

struct SplitResult {
    std::array<Decimal, 3> parts{};
    std::array<Decimal, 3> shares{};  ///< recomputed where the kind is set and CountTon is not 0
    Decimal difference;               ///< what was moved (0 when nothing)
    int movedTo = -1;                 ///< the part that took it, -1 none
};

/// Splits a quantity over the three parts of a fee: each part rounded from
/// CountTon x share / 100; with moveDifference the rounding difference goes
/// to one part by the largest / smallest share rules; the difference is
/// taken against round(|CountTon| x sum of shares / 100) so that sewage
/// whose shares sum to less than 100 is not charged on the whole quantity.
SplitResult split(const SplitInput& in);

/// A kind's price inside a part: round(ratio x price / 100, priceScale).
Decimal kindPrice(const Exact& ratio, const Exact& price, int priceScale);
/// A part's amount: round(quantity x price, totalScale).
Decimal partAmount(const Exact& quantity, const Exact& price, int totalScale);
/// A fee's total: round(sum of parts, totalScale).
Decimal total(const QList<Decimal>& parts, int totalScale);

struct PriceLevel {
    int baseType = 0;   ///< 0 fixed thresholds, 1 grow by baseRatio per person above baseNumber, 2 times persons
    int leveType = 0;   ///< 0 price is a multiple of the base price, 1 price as given
    int baseNumber = 0;
    Exact baseRatio;
    std::array<Exact, 4> qty{};
    std::array<Exact, 4> price{};
    int qtyScale = 2;
    int priceScale = 2;
};
struct Tier {
    Decimal ton;
    Decimal price;
};
/// The tier bands of a quantity under a price level: tier k holds what lies
/// above its threshold up to the next used threshold (disjoint bands inside
/// the part; the part itself keeps the whole quantity). A tier is used when
/// its price is above 0. At most three tiers: a fourth threshold with a price
/// throws MoneyError (there is no slot to bill it).
QList<Tier> tiers(const Exact& quantity, const Exact& basePrice, const PriceLevel& level, int persons);

struct Sanitation {
    Decimal totail1, totail2, totail;
};
/// Sanitation amounts: WSTotail1 = round(WSTon1 x WSPrice1, s), WSTotail2 =
/// round(WSPrice2, s), WSTotail = round(sum, s), s = sTotalScale. WSPrice1
/// carries five decimals.
Sanitation sanitation(const Exact& ton1, const Exact& price1, const Exact& price2, int scale);

enum class Band { Inside, Above, Below };
/// The abnormality band: above when CountTon x 100 > AvgTon x (100 +
/// percent), below when CountTon x 100 < AvgTon x percent; AvgTon <= 0
/// disables the test.
Band band(const Exact& countTon, const Exact& avgTon, const Exact& percent);

/// A meter's multiplier as it counts: a whole number, halves to even.
Exact multiplier(const Exact& multiple);

/// Shares of x over rows weighted by `weights` (equal shares when the
/// weights sum to 0), each round(x x w / M, scale), the last row the
/// remainder so the shares sum to x.
QList<Decimal> apportion(const Exact& x, const QList<Exact>& weights, int scale);

/// The VAT share of a water row: defaults to WRTotail, clamped to [0, WRTotail].
Decimal vatShare(std::optional<Decimal> requested, Decimal wrTotail);

// ---- late fees ------------------------------------------------------------

struct LateFeeRule {
    int calcType = 0;       ///< 0 daily ratio, 1 daily fixed, 2 monthly ratio, 3 monthly fixed
    Exact calcRatio;        ///< percent (0 and 2)
    Exact calcPrice;        ///< per day or month (1 and 3)
    bool incCalc = false;   ///< compound
    Exact minTotail;        ///< 0: no bound
    Exact maxTotail;        ///< 0: no bound
    int beginType = 0;      ///< 0 day of the reading month, 1 day of the next month, 2 days after the reading
    int beginDay = 1;
    int endType = 0;        ///< 0 today, 1 last day of the previous month
    int lfScale = 2;
    QMap<int, int> freeDays; ///< yyyymm -> waived days of that month
};
struct LateFee {
    QDate begin, end;   ///< first and last late day (invalid when none)
    int days = 0;       ///< late days less waived days
    int months = 0;     ///< months the late period touches
    Decimal fee;
};
/// The late fee of a principal read on `readDate`, as of `today`: days
/// begin..end (both counted) less waived days, months touched, the method,
/// compounding at 18 places, the bounds when above 0, capped at the
/// principal with `capAtPrincipal` (LFMax), one rounding to LFScale. Never
/// negative; a principal <= 0 has none.
LateFee lateFee(const Exact& principal, const QDate& readDate, const QDate& today, const LateFeeRule& rule,
                bool capAtPrincipal);

// ---- the counter and postings ---------------------------------------------

/// The least a counter posting accepts: the balance and the amount paid
/// must cover the due together (balance + paid >= due), and nothing is
/// paid out, so due - balance, never below 0. The posting refuses less; the
/// counter never proposes less.
Decimal counterLeast(Decimal due, Decimal balance);

/// The amount the counter proposes to collect (Adv_Oddment): mode 0 the
/// due; else X = due - balance when |balance| >= minusAdv, else the due;
/// in every mode never below counterLeast (a debt below the threshold is
/// still owed); X <= 0 gives 0; mode 1 rounds X + 0.04 to one decimal, any
/// other mode X + 0.40 to whole units; a result below X goes up to the next
/// unit (the posting must never be proposed an amount it refuses); mode 3
/// is the amount tendered.
Decimal proposePaid(Decimal due, Decimal balance, int oddmentMode, Decimal minusAdv,
                    std::optional<Decimal> tendered = {});

struct AdvanceSplit {
    Decimal thisAdv, thisMinus, balance;
};
/// How a posting moves the advance balance L with due D and paid P: balance
/// = L + P - D always; P > D: the surplus is this advance; P < D <= P + L:
/// the old balance is used up (minus L) and the rest is a new advance; a
/// shortfall (P + L < D) or a pay-out (P < 0): minus D - P; P = D: neither.
AdvanceSplit advanceSplit(Decimal last, Decimal due, Decimal paid);

/// Whether a shortfall D - (P + L) is within the tolerance of Adv_Condition:
/// 1 not above conTotail (> 0); 2 not above conRatio percent of D (> 0; a due
/// of 0 is never tolerated). No shortfall: true.
bool shortfallTolerated(Decimal due, Decimal paid, Decimal last, int condition, Decimal conTotail,
                        Decimal conRatio);

// ---- bank files -------------------------------------------------------------

enum class Fill { None, Blank, Zero };
/// An amount column of a collection file: with `decimalPoint` the value with
/// `places` decimals, else the value x 100 as a whole number; right-aligned
/// in `width` with the fill. Throws MoneyError when the value has more than
/// two decimals (without a point), or, for the debit amount, is not above 0,
/// or when its text is wider than the column (cutting digits would debit a
/// wrong amount).
QString bankAmount(Decimal value, int width, Fill fill, bool decimalPoint, int places, bool debit);
/// An amount read from a return file, exactly ("100.00", "10000" in
/// hundredths without a point when `hundredths`); nullopt when malformed.
std::optional<Decimal> parseBankAmount(QStringView text, bool hundredths);
/// A returned line's result by its amounts: with a due not 0, success
/// exactly when the actual amount equals it; nullopt when the due is 0 (the
/// answer code decides).
std::optional<bool> bankSucceeded(Decimal due, Decimal actual);

} // namespace aq::money
