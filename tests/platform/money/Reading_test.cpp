// The reading rules as one table of cases: the reading rule, rollover, meter
// fault, abnormal states, billable quantity, split and rounding difference,
// amounts, band and verify code. The same rows run through the server in
// appserver_reading_test.

#include "platform/money/Reading.h"
#include "platform/money/VerifyCode.h"

#include <gtest/gtest.h>

#include <functional>

using aq::Decimal;
namespace reading = aq::reading;
using reading::Below;

namespace {

// Takes plain ASCII digits, so a value such as 0.1235 enters the rules as decimal text and never
// passes through a double.
Decimal D(const char* t) {
    return Decimal::fromString(QString::fromLatin1(t));
}

// The three parts keep their order and a zero part is still printed. Trailing zeros do not show,
// so a part of 12.00 reads as 12 in an expected text.
QString joined(const std::array<Decimal, 3>& v) {
    return v[0].toString() + QLatin1Char('/') + v[1].toString() + QLatin1Char('/') + v[2].toString();
}

// Baseline with the audit and exception settings switched on. A case takes its own copy and turns
// off the setting it is about, so a different result from its neighbour comes from that setting.
// The percent of 30 also drives the band cases: with an average of 100 the band runs from 30 to
// 130.
reading::Params audited() {
    reading::Params p;
    p.reAudit = 1;
    p.except = p.except1 = p.except3 = true;
    p.percent = D("30");
    p.changCycle = 2;
    p.pToll = true;
    return p;
}

// One kind at 100 percent on both the wr and the pr side, so the whole quantity lands in the first
// part unless a case replaces codes and ratios. Multiplier, maximum and average keep their
// defaults; 1200 to 1234 counting 34 shows that the default multiplier leaves the difference
// unchanged.
reading::Row meter(qint64 last, qint64 now) {
    reading::Row r;
    r.lastTon = last;
    r.thisTon = now;
    r.wrCode = {QStringLiteral("01"), QString(), QString()};
    r.wrRatio = {D("100"), D("0"), D("0")};
    r.prCode = {QStringLiteral("01"), QString(), QString()};
    r.prRatio = {D("100"), D("0"), D("0")};
    return r;
}

// Quantities and flags of a row after the whole recomputation.
QString figures(const reading::Row& r) {
    // Each arg() fills the lowest numbered marker still left, so the calls must stay in the order
    // of the markers. The n keeps the novel flag apart from the quantities when a row fails.
    return QStringLiteral("%1 %2 %3 %4 n%5")
        .arg(r.state)
        .arg(r.recordTon)
        .arg(r.addTon)
        .arg(r.countTon.toString())
        .arg(r.novel);
}

// The result is compared as text, which lets one table hold rules with quite different outputs.
// The name is printed only when the row fails.
struct Case {
    const char* name;
    std::function<QString()> run;
    QString expected;
};

// For texts with Chinese characters, which D's Latin-1 conversion would garble.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace

// Each row builds its own data inside its lambda, calls the rules and turns the outcome into text.
// Rows share no state, so they can be added or moved without touching the others.
TEST(ReadingRules, CaseTable) {
    const std::vector<Case> cases = {
        {"normal",
         [] {
             auto r = meter(1200, 1234);
             reading::calcQuantities(r, audited());
             return figures(r);
         },
         u("00 34 0 34 n1")},
        {"normal without audit setting",
         [] {
             auto r = meter(1200, 1234);
             auto p = audited();
             // Only the audit setting differs from the row above: the quantities stay at 34 and
             // novel drops from 1 to 0.
             p.reAudit = 0;
             reading::calcQuantities(r, p);
             return figures(r);
         },
         u("00 34 0 34 n0")},
        {"zero use asks nothing",
         [] {
             auto r = meter(50, 50);
             // The leading 0 is belowPrevious() as a number: equal readings do not count as below.
             // The comma operator makes calcQuantities() finish before figures() reads the row.
             return QString::number(reading::belowPrevious(r)) + u(" ") +
                    (reading::calcQuantities(r, audited()), figures(r));
         },
         u("0 00 0 0 0 n1")},
        {"reverse larger than forward",
         [] {
             auto r = meter(100, 110);
             // The reverse register is subtracted: forward 110 - 100 = 10, reverse 18 - 3 = 15, so
             // the quantity is -5. It stays negative and the state remains 00.
             r.minusLastTon = 3;
             r.minusThisTon = 18;
             reading::calcQuantities(r, audited());
             return figures(r);
         },
         u("00 -5 0 -5 n1")},
        {"multiplier 2.5 counts 2",
         [] {
             auto r = meter(0, 10);
             // The multiplier is rounded to a whole number before it is applied, with halves going
             // to the even neighbour: 2.5 becomes 2 and gives 20, not 25, while 3.5 in the next
             // case becomes 4 and gives 40.
             r.multiple = D("2.5");
             reading::calcQuantities(r, audited());
             return figures(r);
         },
         u("00 20 0 20 n1")},
        {"multiplier 3.5 counts 4",
         [] {
             auto r = meter(0, 10);
             r.multiple = D("3.5");
             reading::calcQuantities(r, audited());
             return figures(r);
         },
         u("00 40 0 40 n1")},
        // Mended: the register shows 0..9999, so 9990 -> 5 is 15 (the old
        // formula MaxTon - LastTon + ThisTon gave 14).
        {"rollover answered yes",
         [] {
             auto r = meter(9990, 5);
             r.maxTon = 9999;
             // The 15 goes to addTon and recordTon becomes 0, so the quantity appears once in
             // countTon. The state turns to 12, and desc and novelMsg carry separate texts, of
             // which only novelMsg ends with a line break.
             reading::calcQuantities(r, audited(), Below::Rollover);
             return figures(r) + u("|") + r.desc + u("|") + r.novelMsg;
         },
         u("12 0 15 15 n2|本期小于上期，水表读数自动重置，自动追补：15吨|本期小于上期，原因：自动转表\r\n")},
        {"meter fault (no, then yes)",
         [] {
             auto r = meter(9990, 5);
             // A fault gives no quantity at all: state 01 and zeros throughout, with novel 2 so
             // that the row stands out although nothing is counted.
             reading::calcQuantities(r, audited(), Below::Fault);
             return figures(r) + u("|") + r.desc + u("|") + r.novelMsg;
         },
         u("01 0 0 0 n2|本期小于上期，水表故障|本期小于上期，原因：仪表故障\r\n")},
        {"no and no keep the earlier quantity",
         [] {
             auto r = meter(9990, 5);
             // Set beforehand to show that Keep leaves recordTon alone and still derives countTon
             // from it. Novel ends at 0 here even though reAudit is 1.
             r.recordTon = 7;
             reading::calcQuantities(r, audited(), Below::Keep);
             return figures(r);
         },
         u("00 7 0 7 n0")},
        {"rollover without the flag settings",
         [] {
             auto r = meter(9990, 5);
             r.maxTon = 9999;
             auto p = audited();
             // The setting governs the flag and not the arithmetic: state 12 and the 15 are the
             // same as in the answered rollover, but novel is 0 instead of 2.
             p.except1 = false;
             reading::calcQuantities(r, p, Below::Rollover);
             return figures(r);
         },
         u("12 0 15 15 n0")},
        {"abnormal state, estimated quantity as supplement",
         [] {
             auto r = meter(100, 180);
             // With this state the difference of 80 between the readings is not counted. Only the
             // 12 in addTon reaches countTon.
             r.state = u("05");
             r.addTon = 12;
             reading::calcQuantities(r, audited());
             return figures(r) + u("|") + r.novelMsg;
         },
         u("05 0 12 12 n2|水表状态异常\r\n")},
        {"abnormal state without RE_Except3",
         [] {
             auto r = meter(100, 180);
             r.state = u("05");
             auto p = audited();
             // Without the setting novel stays 0. No estimate is supplied here, so the quantity is
             // 0 although the readings differ by 80.
             p.except3 = false;
             reading::calcQuantities(r, p);
             return figures(r);
         },
         u("05 0 0 0 n0")},
        {"billable: diverted four places, forfeit",
         [] {
             auto r = meter(0, 10);
             // Diverted water is subtracted and forfeit added before rounding: 10 - 0.1235 + 2 =
             // 11.8765, which becomes 11.877 at three places. Rounding 0.1235 first would give
             // 11.876. The recorded 10 is untouched.
             r.derateTon = D("0.1235");
             r.forfeitTon = 2;
             reading::calcQuantities(r, audited());
             return figures(r);
         },
         u("00 10 0 11.877 n1")},
        // Splits.
        {"three kinds, ChangCycle 2: D to the largest share",
         [] {
             auto r = meter(0, 10);
             r.wrCode = {u("a"), u("b"), u("c")};
             // Each part of 10 rounds to 3.33, which makes 9.99. The remaining D of 0.01 goes to
             // the third part, the largest share. The ratios are then rewritten from the parts, so
             // 3.34 of 10 reads back as 33.4.
             r.wrRatio = {D("33.33"), D("33.33"), D("33.34")};
             reading::calcQuantities(r, audited());
             return joined(r.wrTon) + u(" ") + joined(r.wrRatio);
         },
         u("3.33/3.33/3.34 33.3/33.3/33.4")},
        {"three kinds, ChangCycle 0: parts as rounded",
         [] {
             auto r = meter(0, 10);
             r.wrCode = {u("a"), u("b"), u("c")};
             r.wrRatio = {D("33.33"), D("33.33"), D("33.34")};
             auto p = audited();
             // The 0.01 is left unassigned, so the parts add up to 9.99 and not to 10.
             p.changCycle = 0;
             reading::calcQuantities(r, p);
             return joined(r.wrTon);
         },
         u("3.33/3.33/3.33")},
        {"quantity scale 0",
         [] {
             auto r = meter(0, 10);
             r.wrCode = {u("a"), u("b"), u("c")};
             r.wrRatio = {D("33.33"), D("33.33"), D("33.34")};
             auto p = audited();
             // Whole numbers leave a larger remainder: 3 + 3 + 3 is 9, so the last part takes 1
             // and the ratios move to 30/30/40.
             p.wQtyScale = 0;
             reading::calcQuantities(r, p);
             return joined(r.wrTon) + u(" ") + joined(r.wrRatio);
         },
         u("3/3/4 30/30/40")},
        {"quantity scale 1",
         [] {
             auto r = meter(0, 10);
             r.wrCode = {u("a"), u("b"), u("c")};
             r.wrRatio = {D("33.33"), D("33.33"), D("33.34")};
             auto p = audited();
             // At one place the parts are 3.3 each, 9.9 together, and the 0.1 left over makes the
             // last one 3.4.
             p.wQtyScale = 1;
             reading::calcQuantities(r, p);
             return joined(r.wrTon) + u(" ") + joined(r.wrRatio);
         },
         u("3.3/3.3/3.4 33/33/34")},
        {"one kind takes the whole",
         [] {
             auto r = meter(0, 0);
             r.addTon = 12;
             // countTon keeps three places, 12 - 0.005 = 11.995, while the part is rounded to two
             // and becomes 12. The single part can therefore differ slightly from countTon.
             r.derateTon = D("0.005");
             reading::calcQuantities(r, audited());
             return r.countTon.toString() + u(" ") + joined(r.wrTon);
         },
         u("11.995 12/0/0")},
        {"two kinds 50/50, D < 0 to the first part",
         [] {
             auto r = meter(0, 0);
             // A negative diversion raises the quantity to 0.03. Both halves of 0.015 round up to
             // 0.02, together 0.04, so D is -0.01 and the first part drops to 0.01.
             r.derateTon = D("-0.03");
             r.wrCode = {u("a"), u("b"), QString()};
             r.wrRatio = {D("50"), D("50"), D("0")};
             reading::calcQuantities(r, audited());
             return joined(r.wrTon);
         },
         u("0.01/0.02/0")},
        {"tie of the largest shares, D > 0 to the later part",
         [] {
             auto r = meter(0, 1);
             r.wrCode = {u("a"), u("b"), u("c")};
             // The shares 0.4, 0.4 and 0.2 all round to 0, so D is the whole 1. Of the two equal
             // largest shares the second receives it.
             r.wrRatio = {D("40"), D("40"), D("20")};
             auto p = audited();
             p.wQtyScale = 0;
             reading::calcQuantities(r, p);
             return joined(r.wrTon);
         },
         u("0/1/0")},
        {"negative quantity: parts grow in magnitude",
         [] {
             auto r = meter(0, 10);
             // 10 - 30 gives -20. All three parts round away from zero to -6.67, together -20.01,
             // so D is +0.01. It lands on the second part here, not on the one with the largest
             // ratio.
             r.derateTon = D("30");
             r.wrCode = {u("a"), u("b"), u("c")};
             r.wrRatio = {D("33.33"), D("33.33"), D("33.34")};
             reading::calcQuantities(r, audited());
             return r.countTon.toString() + u(" ") + joined(r.wrTon);
         },
         u("-20 -6.67/-6.66/-6.67")},
        // Mended: the unused third part no longer becomes minus the quantity.
        {"all shares 0 with the first kind set",
         [] {
             auto r = meter(0, 10);
             // With no share to divide by, the first kind counts as 100 percent, and the ratios
             // are rewritten to say so.
             r.wrRatio = {D("0"), D("0"), D("0")};
             reading::calcQuantities(r, audited());
             return joined(r.wrTon) + u(" ") + joined(r.wrRatio);
         },
         u("10/0/0 100/0/0")},
        {"sewage difference only with pToll",
         [] {
             auto r = meter(0, 10);
             r.prCode = {u("a"), u("b"), u("c")};
             r.prRatio = {D("33.33"), D("33.33"), D("33.34")};
             auto p = audited();
             // ChangCycle is still 2 here, yet the 0.01 stays unassigned on the pr side: that side
             // needs pToll as well.
             p.pToll = false;
             reading::calcQuantities(r, p);
             return joined(r.prTon);
         },
         u("3.33/3.33/3.33")},
        // Amounts: every total scale, halves away from zero.
        {"amounts at scales 0, 2, 3",
         [] {
             auto r = meter(0, 0);
             r.wrTon = {D("3.33"), D("1"), D("0")};
             // The products are 7.8255 and 0.125. The total adds the rounded parts: at scale 2
             // that is 7.83 + 0.13 = 7.96, where rounding the exact sum of 7.9505 would give 7.95.
             r.wrPrice = {D("2.35"), D("0.125"), D("1")};
             QStringList out;
             for (int s : {0, 2, 3}) {
                 auto p = audited();
                 p.wTotalScale = s;
                 reading::feeTotals(r, p);
                 out << joined(reading::partAmounts(r, p).water) + u("=") + r.wrTotail.toString();
             }
             return out.join(u(" "));
         },
         u("8/0/0=8 7.83/0.13/0=7.96 7.826/0.125/0=7.951")},
        // Band.
        {"band above",
         [] {
             auto r = meter(0, 0);
             // The upper limit is the average plus 30 percent, 130. The reason names the distance
             // from the average, 31.5, not the 1.5 beyond the limit.
             r.countTon = D("131.5");
             r.avgTon = D("100");
             auto c = reading::checkBand(r, audited());
             return c.question + u("|") + c.reason;
         },
         u(" 注意:抄表水量偏大,是否继续？ |抄表水量偏大:31.5")},
        {"band below",
         [] {
             auto r = meter(0, 0);
             // The lower limit is 30 percent of the average, so 30 and not 70. The reason again
             // measures from the average: 100 - 29 = 71.
             r.countTon = D("29");
             r.avgTon = D("100");
             auto c = reading::checkBand(r, audited());
             return c.question + u("|") + c.reason;
         },
         u(" 注意:抄表水量偏小,是否继续？ |抄表水量偏小:71")},
        {"band edges and AvgTon 0",
         [] {
             QStringList out;
             // Both limits belong to the band, so exactly 130 and exactly 30 raise nothing.
             for (const char* q : {"130", "30"}) {
                 auto r = meter(0, 0);
                 r.countTon = D(q);
                 r.avgTon = D("100");
                 out << QString::number(int(reading::checkBand(r, audited()).band));
             }
             auto r = meter(0, 0);
             // The average is left at its default here. Without one there is nothing to compare
             // with, and even 5000 passes.
             r.countTon = D("5000");
             out << QString::number(int(reading::checkBand(r, audited()).band));
             return out.join(u(","));
         },
         u("0,0,0")},
        // Verify code: 1200, 1234, 34.000 and the suffix.
        {"verify text and code",
         [] {
             // The figures are joined without separators and the quantity is written with three
             // places, so 34 enters as 34.000. A change in this layout changes the code computed
             // from it.
             return reading::verifyText(1200, 1234, D("34")) + u(" ") +
                    reading::verifyCode(1200, 1234, D("34"));
         },
         u("1200123434.000W 50cbf98542a69509b1cd6280c699d37f")},
        {"verify text negative", [] { return reading::verifyText(5, 0, D("-2.5")); }, u("50-2.500W")},
    };
    // EXPECT_EQ does not stop the loop, so one run reports all failing rows by name.
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.name;
}

// Follows one row through several band steps, because applyBandDialog() has to edit a message that
// calcQuantities() already started.
TEST(ReadingRules, BandStepKeepsTheRulesAbnormality) {
    // Mended: the band step adds or removes only its own reason.
    auto p = audited();
    auto r = meter(9990, 5);
    r.maxTon = 9999;
    // The rollover counts 15, equal to this average, so the first band step finds nothing to add
    // and must leave the rule's flag and text alone.
    r.avgTon = D("15");
    reading::calcQuantities(r, p, Below::Rollover);
    reading::applyBandDialog(r, p, reading::checkBand(r, p));
    EXPECT_EQ(r.novel, 2);
    EXPECT_EQ(r.novelMsg, u("本期小于上期，原因：自动转表\r\n"));

    r.avgTon = D("100"); // 15 is below 30: the band's reason joins the rule's
    reading::applyBandDialog(r, p, reading::checkBand(r, p));
    EXPECT_EQ(r.novelMsg, u("本期小于上期，原因：自动转表\r\n抄表水量偏小:85\r\n"));
    r.avgTon = D("15"); // back inside: only the band's reason goes
    reading::applyBandDialog(r, p, reading::checkBand(r, p));
    EXPECT_EQ(r.novel, 2);
    EXPECT_EQ(r.novelMsg, u("本期小于上期，原因：自动转表\r\n"));

    // A band abnormality alone passes once inside the band.
    auto n = meter(0, 200);
    n.avgTon = D("100");
    reading::calcQuantities(n, p);
    reading::applyBandDialog(n, p, reading::checkBand(n, p));
    EXPECT_EQ(n.novel, 2);
    // The quantity is set by hand along with the reading, since calcQuantities() is not run again
    // and the band looks at countTon. 110 is within 130, so novel falls from 2 to 1.
    n.thisTon = 110;
    n.countTon = D("110");
    reading::applyBandDialog(n, p, reading::checkBand(n, p));
    EXPECT_EQ(n.novel, 1);
    EXPECT_EQ(n.novelMsg, u("自动通过"));
    p.except = false;
    // Put back to 2 by hand so the step again starts from an abnormal row. With except off the
    // passing text is a different one.
    n.novel = 2;
    reading::applyBandDialog(n, p, reading::checkBand(n, p));
    EXPECT_EQ(n.novelMsg, u("异常修改后，自动通过"));
    p.reAudit = 0;
    // With auditing off as well, the same start ends at 0 with an empty message.
    n.novel = 2;
    reading::applyBandDialog(n, p, reading::checkBand(n, p));
    EXPECT_EQ(n.novel, 0);
    EXPECT_TRUE(n.novelMsg.isEmpty());
}

// Repeated reasons must collapse into one, and different ones must stop at the limit.
TEST(ReadingRules, NovelMsgNeverOverflows) {
    QString msg;
    for (int i = 0; i < 5; ++i)
        msg = reading::appendReason(msg, reading::kReasonState);
    EXPECT_EQ(msg, u("水表状态异常\r\n")); // a reason once
    // Forty distinct reasons with their line breaks would exceed 200 characters, so the result
    // fills the limit exactly.
    for (int i = 0; i < 40; ++i)
        msg = reading::appendReason(msg, u("原因%1").arg(i));
    EXPECT_EQ(msg.size(), reading::kNovelMsgMax);
    // A character outside the basic plane is never cut in half.
    const QString wide = QString(99, u'x') + QString::fromUcs4(U"\U00020000");
    // The text has 101 UTF-16 units, as the last character takes two. Both are dropped together,
    // which leaves 99.
    EXPECT_EQ(reading::fitNovelMsg(wide), QString(99, u'x'));
}
