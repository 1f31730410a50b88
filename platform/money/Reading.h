#pragma once
// The rules of a reading row, shared by every reading window and the server:
// the reading rule (forward and reverse registers, multiplier, rollover,
// meter fault, abnormal state), the billable quantity, the split over the
// water-use and sewage kinds with the rounding difference, the part amounts,
// the abnormality band and the abnormality texts. Exact decimals only; the
// formulas themselves are the money core's (Money.h).

#include "platform/common/Decimal.h"
#include "platform/money/Money.h"

#include <QString>
#include <array>

namespace aq::reading {

// State codes the rules set themselves.
inline const QString kStateNormal = QStringLiteral("00");
inline const QString kStateFault = QStringLiteral("01");
inline const QString kStateRollover = QStringLiteral("12");

/// The width of NovelMsg (characters).
inline constexpr int kNovelMsgMax = 100;

inline const QString kCrLf = QStringLiteral("\r\n");
inline const QString kReasonRollover = QStringLiteral("本期小于上期，原因：自动转表");
inline const QString kReasonFault = QStringLiteral("本期小于上期，原因：仪表故障");
inline const QString kReasonState = QStringLiteral("水表状态异常");
inline const QString kDescFault = QStringLiteral("本期小于上期，水表故障");
inline const QString kBandAbove = QStringLiteral("抄表水量偏大:");
inline const QString kBandBelow = QStringLiteral("抄表水量偏小:");
inline const QString kQuestionAbove = QStringLiteral(" 注意:抄表水量偏大,是否继续？ ");
inline const QString kQuestionBelow = QStringLiteral(" 注意:抄表水量偏小,是否继续？ ");
inline const QString kAutoPassed = QStringLiteral("自动通过");
inline const QString kAutoPassedAfterEdit = QStringLiteral("异常修改后，自动通过");
inline const QString kQuestionRollover = QStringLiteral("请注意:\"本期行度\"小于\"上期行度\",是否自动转表？");

/// The settings of SY_Params the rules read.
struct Params {
    int reAudit = 0;      ///< RE_Audit
    bool except = false;  ///< RE_Except: the band
    bool except1 = false; ///< RE_Except1: readings below the previous one
    bool except3 = false; ///< RE_Except3: abnormal meter states
    Decimal percent;      ///< RE_Percent
    int changCycle = 0;   ///< 2: the rounding difference is moved
    bool pToll = false;   ///< sewage fees are charged
    int wQtyScale = 2, pQtyScale = 2, wTotalScale = 2, pTotalScale = 2;
};

/// The fields of a reading row the rules read and write.
struct Row {
    QString state = kStateNormal;
    qint64 lastTon = 0, thisTon = 0, minusLastTon = 0, minusThisTon = 0;
    Decimal multiple = Decimal(1);
    qint64 maxTon = 0;
    qint64 recordTon = 0, addTon = 0, forfeitTon = 0;
    Decimal derateTon, countTon, avgTon;
    QString desc;
    int novel = 0;
    QString novelMsg;
    // Parts 0 (first), 1 (second, "4"), 2 (third, "5") of each fee.
    std::array<QString, 3> wrCode, prCode;
    std::array<Decimal, 3> wrRatio, prRatio, wrPrice, prPrice, wrTon, prTon;
    Decimal wrTotail, prTotail;
};

/// How the operator answered a reading below the previous one in state "00".
enum class Below {
    Rollover, ///< the register wrapped
    Fault,    ///< the meter is faulty
    Keep,     ///< neither: nothing changes
};

/// Whether the reading rule must ask about a reading below the previous one.
bool belowPrevious(const Row& r);
/// The metered quantity: ((ThisTon - LastTon) - (MinusThisTon - MinusLastTon))
/// x the multiplier as it counts (whole, halves to even).
qint64 meteredQuantity(const Row& r);
/// The quantity of a wrapped register: the register shows 0..MaxTon, so it
/// counts MaxTon + 1 - LastTon + ThisTon.
qint64 rolloverQuantity(qint64 maxTon, qint64 lastTon, qint64 thisTon);
/// The reading rule (state, RecordTon, AddTon, RE_Desc, Novel, NovelMsg).
void applyReadingRule(Row& r, const Params& p, Below answer = Below::Keep);
/// The reasons a reading entry needs in its remark (RE_Desc): an added
/// quantity, a reverse reading above its previous one, a diverted or a
/// penalty quantity without a remark answers the first such refusal; empty
/// when none is missing. The entry dialog and the hand-invoicing wizard both
/// ask this before anything is sent.
QString missingReason(const Row& r);
/// CountTon := RecordTon + AddTon - DerateTon + ForfeitTon, to three places.
Decimal billableQuantity(const Row& r);
/// Splits CountTon over both fees' parts (and moves the rounding difference
/// with ChangCycle 2; sewage only with pToll), then the fee totals.
void splitRow(Row& r, const Params& p);
/// WRTotail and PRTotail from the parts.
void feeTotals(Row& r, const Params& p);
/// The whole recomputation after a field was left: reading rule, CountTon,
/// split, totals.
void calcQuantities(Row& r, const Params& p, Below answer = Below::Keep);

/// The amount of each part (WRTotail1/5/6, PRTotail1/5/6).
struct PartAmounts {
    std::array<Decimal, 3> water, sewage;
};
PartAmounts partAmounts(const Row& r, const Params& p);

/// A part's quantity from its share: round(CountTon x share / 100, scale).
Decimal partOf(Decimal countTon, Decimal share, int scale);
/// A part's share from its quantity: round(quantity / CountTon x 100, 2);
/// the share as it stands when CountTon is 0.
Decimal shareOf(Decimal quantity, Decimal countTon, Decimal current);

/// The band test of a row: the question to ask and the reason to record.
struct BandCheck {
    money::Band band = money::Band::Inside;
    QString question; ///< empty inside the band
    QString reason;   ///< "抄表水量偏大:31.5"
};
BandCheck checkBand(const Row& r, const Params& p);
/// The entry dialog's band step once the operator went on: out of the band
/// the row is abnormal with the band's reason; inside it (or with the band
/// off) an abnormality of the band or an approved one passes. The band step
/// adds or removes only its own reason: an abnormality the reading rule set
/// stays.
void applyBandDialog(Row& r, const Params& p, const BandCheck& check);

/// Appends a reason line (reason + CR LF) unless the text already holds it,
/// and fits the result into NovelMsg.
QString appendReason(const QString& msg, const QString& reason);
/// Cuts a text to NovelMsg's width on a whole character.
QString fitNovelMsg(const QString& msg);
/// Cuts a text to `width` characters, never inside a surrogate pair.
QString cutText(const QString& text, int width);

} // namespace aq::reading
