/*
 * Turns the registers of a meter row into a billable quantity, fee parts, totals and an
 * abnormality flag. calcQuantities runs the chain: the reading rule sets recordTon and addTon,
 * billableQuantity combines them into countTon, and splitRow divides that and refreshes the
 * totals. The steps share one Row and read what earlier ones wrote. checkBand then tests countTon
 * without changing the row, and applyBandDialog records its result. The reading rule and the band
 * step both write novel and novelMsg, so the band step recognises its own lines by their text.
 */
#include "platform/money/Reading.h"

#include "platform/money/VerifyCode.h"

#include <QCryptographicHash>
#include <QStringList>

namespace aq::reading {

namespace {

// A code of blanks counts as not set, so its part never takes the rounding difference.
bool set(const QString& code) {
    return !code.trimmed().isEmpty();
}

// A reason line of the band or of an automatic pass: the band step owns these.
bool bandLine(const QString& line) {
    // The band reasons end in an amount and are matched by prefix; the automatic-pass texts are
    // fixed and must match whole.
    return line.startsWith(kBandAbove) || line.startsWith(kBandBelow) || line == kAutoPassed ||
           line == kAutoPassedAfterEdit;
}

// NovelMsg without the band step's own lines, each kept line ending with CR LF.
QString withoutBandLines(const QString& msg) {
    QString out;
    for (const QString& line : msg.split(kCrLf, Qt::SkipEmptyParts))
        if (!bandLine(line))
            out += line + kCrLf;
    return out;
}

} // namespace

QString verifyText(qint64 lastTon, qint64 thisTon, Decimal countTon) {
    // The numbers are joined without separators: 100, 120 and 20 give 10012020.000 and then the
    // suffix. verifyCode hashes this exact text, so a change of format changes the codes.
    return QString::number(lastTon) + QString::number(thisTon) + countTon.toString(3) +
           QLatin1Char(kVerifySuffix);
}

QString verifyCode(qint64 lastTon, qint64 thisTon, Decimal countTon) {
    return QString::fromLatin1(
        QCryptographicHash::hash(verifyText(lastTon, thisTon, countTon).toLatin1(), QCryptographicHash::Md5)
            .toHex());
}

bool belowPrevious(const Row& r) {
    return r.state.trimmed() == kStateNormal && r.thisTon < r.lastTon;
}

qint64 meteredQuantity(const Row& r) {
    const Exact factor = money::multiplier(Exact(r.multiple));
    // The factor is already whole, so the integer division drops nothing. Forward 100 to 130,
    // reverse 5 to 8 and multiple 2.5 give (30 - 3) x 2 = 54.
    const qint64 whole = qint64(factor.units() / Exact::one());
    return ((r.thisTon - r.lastTon) - (r.minusThisTon - r.minusLastTon)) * whole;
}

qint64 rolloverQuantity(qint64 maxTon, qint64 lastTon, qint64 thisTon) {
    // The 1 is the step from maxTon to 0: with maxTon 99999, a move from 99990 to 5 counts 15.
    return maxTon + 1 - lastTon + thisTon;
}

void applyReadingRule(Row& r, const Params& p, Below answer) {
    const bool flagBelow = p.reAudit == 1 && p.except1;
    if (r.state.trimmed() == kStateNormal) {
        if (r.thisTon >= r.lastTon) {
            // A forward reading replaces any earlier flag and message, so correcting a reading
            // also removes its old reason.
            r.recordTon = meteredQuantity(r);
            r.novel = p.reAudit == 1 ? 1 : 0;
            r.novelMsg.clear();
            return;
        }
        switch (answer) {
        case Below::Rollover:
            // The wrapped quantity goes into addTon, and a recordTon of 0 keeps billableQuantity
            // from counting it twice. The new state sends a later run past this block, so addTon
            // is not computed again.
            r.recordTon = 0;
            r.state = kStateRollover;
            r.addTon = rolloverQuantity(r.maxTon, r.lastTon, r.thisTon);
            r.desc = QStringLiteral("本期小于上期，水表读数自动重置，自动追补：%1吨").arg(r.addTon);
            if (flagBelow) {
                r.novel = 2;
                r.novelMsg = appendReason(r.novelMsg, kReasonRollover);
            }
            return;
        case Below::Fault:
            r.state = kStateFault;
            r.recordTon = 0;
            r.desc = kDescFault;
            if (flagBelow) {
                r.novel = 2;
                r.novelMsg = appendReason(r.novelMsg, kReasonFault);
            }
            return;
        // recordTon keeps its earlier value, and calcQuantities goes on to bill from it.
        case Below::Keep:
            return;
        }
    }
    // In other states nothing is metered, but addTon, derateTon and forfeitTon still enter the
    // billable quantity.
    r.recordTon = 0;
    if (p.reAudit == 1 && p.except3) {
        r.novel = 2;
        r.novelMsg = appendReason(r.novelMsg, kReasonState);
    }
}

QString missingReason(const Row& r) {
    // A rollover passes this test because applyReadingRule fills in desc together with addTon.
    if (r.addTon != 0 && r.desc.isEmpty())
        return QStringLiteral("追补水量不等于0时，必须在备注中输入追补原因!");
    if (r.minusThisTon > r.minusLastTon && r.desc.trimmed().isEmpty())
        return QStringLiteral("逆向表未输入逆向原因，请检查!");
    if (!r.derateTon.isZero() && r.desc.isEmpty())
        return QStringLiteral("分流水量不等于0时，必须在备注中输入分流原因!");
    if (r.forfeitTon != 0 && r.desc.isEmpty())
        return QStringLiteral("水损水量不等于0时，必须在备注中输入水损原因!");
    return QString();
}

Decimal billableQuantity(const Row& r) {
    // For example, 54 recorded, 0 added, 4.5 diverted and 2 penalty give 51.5.
    const Exact sum = Exact(Decimal(int64_t(r.recordTon))) + Exact(Decimal(int64_t(r.addTon))) -
                      Exact(r.derateTon) + Exact(Decimal(int64_t(r.forfeitTon)));
    return money::roundDecimal(sum, 3);
}

void splitRow(Row& r, const Params& p) {
    for (money::Fee fee : {money::Fee::Water, money::Fee::Sewage}) {
        const bool water = fee == money::Fee::Water;
        money::SplitInput in;
        in.fee = fee;
        in.countTon = r.countTon;
        in.shares = water ? r.wrRatio : r.prRatio;
        const auto& codes = water ? r.wrCode : r.prCode;
        for (int i = 0; i < 3; ++i)
            in.codeSet[i] = set(codes[i]);
        in.qtyScale = water ? p.wQtyScale : p.pQtyScale;
        in.moveDifference = p.changCycle == 2 && (water || p.pToll);
        const money::SplitResult out = money::split(in);
        (water ? r.wrTon : r.prTon) = out.parts;
        (water ? r.wrRatio : r.prRatio) = out.shares;
    }
    // Must follow the split, because the totals price the part quantities just written.
    feeTotals(r, p);
}

PartAmounts partAmounts(const Row& r, const Params& p) {
    PartAmounts a;
    for (int i = 0; i < 3; ++i) {
        a.water[i] = money::partAmount(Exact(r.wrTon[i]), Exact(r.wrPrice[i]), p.wTotalScale);
        a.sewage[i] = money::partAmount(Exact(r.prTon[i]), Exact(r.prPrice[i]), p.pTotalScale);
    }
    return a;
}

void feeTotals(Row& r, const Params& p) {
    const PartAmounts a = partAmounts(r, p);
    // Adds part amounts that are already rounded, so the total agrees with what partAmounts
    // returns.
    r.wrTotail = money::total({a.water[0], a.water[1], a.water[2]}, p.wTotalScale);
    r.prTotail = money::total({a.sewage[0], a.sewage[1], a.sewage[2]}, p.pTotalScale);
}

void calcQuantities(Row& r, const Params& p, Below answer) {
    // The order is fixed: countTon is built from the recordTon and addTon set here, and the split
    // divides countTon.
    applyReadingRule(r, p, answer);
    r.countTon = billableQuantity(r);
    splitRow(r, p);
}

Decimal partOf(Decimal countTon, Decimal share, int scale) {
    return money::roundDecimal(Exact(countTon) * Exact(share) / Exact(100), scale);
}

Decimal shareOf(Decimal quantity, Decimal countTon, Decimal current) {
    if (countTon.isZero())
        return current;
    return money::roundDecimal(Exact(quantity) / Exact(countTon) * Exact(100), 2);
}

BandCheck checkBand(const Row& r, const Params& p) {
    BandCheck c;
    if (!p.except)
        return c;
    c.band = money::band(Exact(r.countTon), Exact(r.avgTon), Exact(p.percent));
    if (c.band == money::Band::Above) {
        c.question = kQuestionAbove;
        // The amount is the distance from the average, not from the band limit: 61.5 against an
        // average of 30 records 31.5.
        c.reason = kBandAbove + (Exact(r.countTon) - Exact(r.avgTon)).toString();
    } else if (c.band == money::Band::Below) {
        c.question = kQuestionBelow;
        c.reason = kBandBelow + (Exact(r.avgTon) - Exact(r.countTon)).toString();
    }
    return c;
}

void applyBandDialog(Row& r, const Params& p, const BandCheck& check) {
    // Earlier band lines are removed first, so repeating the step does not pile up outdated
    // reasons.
    const QString rest = withoutBandLines(r.novelMsg);
    if (check.band != money::Band::Inside) {
        r.novel = 2;
        r.novelMsg = appendReason(rest, check.reason);
        return;
    }
    if (r.novel == 2 && !rest.isEmpty()) {
        // The reading rule's abnormality (rollover, fault, state) waits for
        // approval whatever the band says.
        r.novelMsg = fitNovelMsg(rest);
        return;
    }
    // A row that was never flagged has nothing to pass, so its message stays untouched.
    if (r.novel == 0)
        return;
    if (p.reAudit != 0) {
        r.novel = 1;
        r.novelMsg = p.except ? kAutoPassed : kAutoPassedAfterEdit;
    } else {
        r.novel = 0;
        r.novelMsg.clear();
    }
}

QString cutText(const QString& text, int width) {
    if (text.size() <= width)
        return text;
    int n = width;
    // The cut would leave the first half of a pair at the end, so the result is one unit shorter
    // than width.
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

QString fitNovelMsg(const QString& msg) {
    return cutText(msg, kNovelMsgMax);
}

QString appendReason(const QString& msg, const QString& reason) {
    // Whole lines are compared, so a reason that is merely part of a longer line is still added.
    if (msg.split(kCrLf).contains(reason))
        return fitNovelMsg(msg);
    QString out = msg;
    // The automatic-pass texts are stored without a line end; without this the new reason would
    // run into them.
    if (!out.isEmpty() && !out.endsWith(kCrLf))
        out += kCrLf;
    return fitNovelMsg(out + reason + kCrLf);
}

} // namespace aq::reading
