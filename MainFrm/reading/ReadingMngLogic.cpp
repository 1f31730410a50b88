/*
 * Decides how reading rows are coloured, filtered by legend and estimated, so that the lists judge
 * quantities alike. Stored values pass through decimalOf, and the band comes from the system
 * parameters RE_Except and RE_Percent. The limits stand twice, as filter text in legendFilter and
 * as arithmetic in rowColour, and must change together.
 */
#include "MainFrm/reading/ReadingMngLogic.h"

#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"
#include "platform/money/Reading.h"

#include <QApplication>
#include <QCursor>

namespace aq::readmng {

// A value already held as Decimal is returned as it is; the rest is parsed from its trimmed text.
Decimal decimalOf(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    const QString t = v.isNull() ? QString() : v.toString().trimmed();
    if (t.isEmpty())
        return Decimal();
    const auto e = Exact::parse(t);
    return e ? money::roundDecimal(*e, Decimal::kScale) : Decimal();
}

QColor rowColourAt(TMainDM& dm, const ClientDataSet& rows, int row, const char* quantityField) {
    const auto at = [&](const char* f) { return rows.valueAt(row, rows.fieldIndex(QString::fromLatin1(f))); };
    // REState is compared trimmed, so a padded "00 " still counts as normal.
    return rowColour(custfiles::param(dm, "RE_Except") != 0, at("Novel").toInt(), decimalOf(at(quantityField)),
                     decimalOf(at("AvgTon")), decimalOf(custfiles::paramText(dm, "RE_Percent")),
                     at("REState").toString().trimmed() != QStringLiteral("00"));
}

QString percentText(Decimal percent) {
    return Exact(percent).toString();
}

QString legendFilter(Legend legend, Decimal percent) {
    switch (legend) {
    case Legend::Above:
        return QStringLiteral("Novel =2 and CountTon >AvgTon * (%1)/100")
            .arg(percentText(percent + Decimal(100)));
    case Legend::Below:
        return QStringLiteral("Novel =2 and CountTon <AvgTon * %1/100").arg(percentText(percent));
    case Legend::State:
        return QStringLiteral("REState<>'00'");
    case Legend::Normal:
        return QStringLiteral("Novel <>2");
    }
    return QString();
}

QList<LegendLabel> legendLabels(bool withNormal) {
    QList<LegendLabel> out{{"水量偏大", kAbove, Legend::Above}, {"水量偏小", kBelow, Legend::Below}, {"状态异常", kState, Legend::State}};
    if (withNormal)
        out.append({"正常", QColor(Qt::white), Legend::Normal});
    return out;
}

void filterByLegend(TMainDM& dm, ClientDataSet& rows, Legend which) {
    if (!rows.isActive())
        return;
    rows.setFilter(legendFilter(which, decimalOf(custfiles::paramText(dm, "RE_Percent"))));
    rows.setFiltered(true);
}

// With an average of 10 and a percent of 20, the quantity times 100 is compared with 1200 and 200:
// 13 is above, 1.5 is below, and 2 to 12 inclusive get kInside. Multiplying instead of dividing
// keeps the comparison exact. The state colour is set last and wins over the band; without
// `except` neither applies.
QColor rowColour(bool except, int novel, Decimal quantity, Decimal avgTon, Decimal percent, bool abnormalState) {
    if (!except)
        return QColor();
    QColor c;
    if (novel == 2 && avgTon > Decimal(0)) {
        const Exact q = Exact(quantity) * Exact(100);
        if (q > Exact(avgTon) * (Exact(100) + Exact(percent)))
            c = kAbove;
        else if (q < Exact(avgTon) * Exact(percent))
            c = kBelow;
        else
            c = kInside;
    }
    if (abnormalState)
        c = kState;
    return c;
}

qint64 estimatedReading(qint64 lastTon, Decimal avgTon) {
    return lastTon + money::roundHalfEven(Exact(avgTon)).toDecimal().toInt64();
}

// Looks at Qt's override cursor and not at a flag, so any code that sets the wait cursor counts as
// a running operation.
bool busy() {
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

} // namespace aq::readmng
