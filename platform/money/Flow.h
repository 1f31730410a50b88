#pragma once
// The quantity and amount rule of a flow reading (a monitored meter read
// several times a day). Shared by the reading dialog and the server, which
// recomputes and stores only through it. Unlike the monthly reading rows
// there is no rollover or fault state, and the supplementary quantity is
// part of the reading's quantity.

#include "platform/common/Decimal.h"
#include "platform/money/Exact.h"
#include "platform/money/VerifyCode.h"

#include <QCryptographicHash>
#include <QString>

namespace aq::flow {

struct Reading {
    qint64 lastTon = 0, thisTon = 0;           ///< forward totals before and now
    qint64 minusLastTon = 0, minusThisTon = 0; ///< reverse totals before and now
    Decimal multiple = Decimal(1);             ///< the meter's multiplier, decimals kept
    qint64 addTon = 0;                         ///< supplementary quantity
    Decimal wrPrice, prPrice;
};

struct Result {
    qint64 recordTon = 0;
    Decimal wrTotail, prTotail;
    QString verifyCode;
};

/// The sewage amount is charged on this share of the quantity.
inline Exact sewageShare() { return Exact(9) / Exact(10); }

/// The verify text: LastTon, ThisTon, RecordTon as integers and the reading
/// rows' fixed character.
inline QString verifyText(qint64 lastTon, qint64 thisTon, qint64 recordTon) {
    return QString::number(lastTon) + QString::number(thisTon) + QString::number(recordTon) +
           QLatin1Char(reading::kVerifySuffix);
}

/// RecordTon = round(((ThisTon - LastTon) - (MinusThisTon - MinusLastTon)) x Multiple, 0) + AddTon;
/// WRTotail = round(RecordTon x WRPrice, 4); PRTotail = round(RecordTon x 0.9 x PRPrice, 4).
inline Result compute(const Reading& r) {
    Result out;
    const qint64 diff = (r.thisTon - r.lastTon) - (r.minusThisTon - r.minusLastTon);
    const Exact metered = money::round(Exact::fromText(QString::number(diff)) * Exact(r.multiple), 0);
    out.recordTon = qint64(metered.units() / Exact::one()) + r.addTon;
    const Exact qty = Exact::fromText(QString::number(out.recordTon));
    out.wrTotail = money::roundDecimal(qty * Exact(r.wrPrice), 4);
    out.prTotail = money::roundDecimal(qty * sewageShare() * Exact(r.prPrice), 4);
    out.verifyCode = QString::fromLatin1(
        QCryptographicHash::hash(verifyText(r.lastTon, r.thisTon, out.recordTon).toLatin1(), QCryptographicHash::Md5)
            .toHex());
    return out;
}

/// A reading time "hh:mm" (the first hour digit may be missing): hours 0-23,
/// minutes 0-59. Answers the time written "hh:mm", or an empty text.
inline QString normalTime(const QString& text) {
    const QString t = text.trimmed();
    const qsizetype colon = t.indexOf(u':');
    if (colon < 1 || colon > 2 || t.size() - colon - 1 != 2)
        return QString();
    bool okH = false, okM = false;
    const QString hh = t.left(colon).trimmed(), mm = t.mid(colon + 1);
    for (const QString& part : {hh, mm})
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return QString();
    const int h = hh.toInt(&okH), m = mm.toInt(&okM);
    if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59)
        return QString();
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

} // namespace aq::flow
