#pragma once
// Rules the reading management windows share, without widgets: the legend
// filters of the abnormality band, the row colours, and the estimate.

#include "MainFrm/MainDM.h"
#include "platform/common/Decimal.h"
#include "platform/money/Reading.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

namespace aq {
class ClientDataSet;
class TMainDM;
} // namespace aq

namespace aq::readmng {

/// A stored decimal as the money type: exact text cut to four places; empty,
/// null or malformed text is 0.
Decimal decimalOf(const QVariant& v);

/// The sixteen values a reading row is stored with (RE_DatasUpdate,
/// RE_DatasRecord), from the row as the rules completed it.
inline ReadingValues readingValues(qint64 recNo, const QString& lastDate, const QString& thisDate, const reading::Row& r,
                                   const QString& sources) {
    ReadingValues v;
    v.RecNo = recNo;
    v.LastDate = lastDate;
    v.ThisDate = thisDate;
    v.LastTon = Decimal(int64_t(r.lastTon));
    v.ThisTon = Decimal(int64_t(r.thisTon));
    v.MinusLastTon = Decimal(int64_t(r.minusLastTon));
    v.MinusThisTon = Decimal(int64_t(r.minusThisTon));
    v.AddTon = Decimal(int64_t(r.addTon));
    v.DerateTon = r.derateTon;
    v.ForfeitTon = Decimal(int64_t(r.forfeitTon));
    v.Sources = sources;
    v.REState = r.state;
    v.RE_Desc = r.desc;
    v.Novel = r.novel;
    v.NovelMsg = r.novelMsg;
    return v;
}

enum class Legend { Above, Below, State, Normal };

/// A percentage as plain decimal text without trailing zeros (20, 12.5).
QString percentText(Decimal percent);
/// The filter of a legend label over the loaded rows: 水量偏大 "Novel =2 and
/// CountTon >AvgTon * (120)/100", 水量偏小 "Novel =2 and CountTon <AvgTon *
/// 20/100", 状态异常 "REState<>'00'", 正常 "Novel <>2".
QString legendFilter(Legend legend, Decimal percent);

inline const QColor kAbove{255, 128, 128};
inline const QColor kBelow{255, 255, 128};
inline const QColor kInside{255, 0, 255};
inline const QColor kState{128, 255, 128};

/// A legend label of the reading lists: its text, colour and filter.
struct LegendLabel {
    const char* text;
    QColor colour;
    Legend which;
};
/// 水量偏大, 水量偏小, 状态异常 and, `withNormal`, 正常 (white).
QList<LegendLabel> legendLabels(bool withNormal);
/// Filters the loaded rows to a legend's (nothing while the list is closed),
/// the band by the system parameter RE_Percent.
void filterByLegend(TMainDM& dm, ClientDataSet& rows, Legend which);

/// The colour of an abnormal row by its quantity against the band (only
/// with RE_Except, Novel 2 and AvgTon above 0; invalid otherwise), then the
/// state colour over it for an abnormal state.
QColor rowColour(bool except, int novel, Decimal quantity, Decimal avgTon, Decimal percent, bool abnormalState);
/// The same for a row of a list, by the system parameters RE_Except and
/// RE_Percent; `quantityField` is the quantity the list compares.
QColor rowColourAt(TMainDM& dm, const ClientDataSet& rows, int row, const char* quantityField);

/// The estimated reading: LastTon + AvgTon as a whole number, halves to even
/// (1200 + 34.5 -> 1234, 1200 + 35.5 -> 1236).
qint64 estimatedReading(qint64 lastTon, Decimal avgTon);

/// Whether an operation runs (the hourglass cursor shows): a second one
/// does nothing meanwhile.
bool busy();

} // namespace aq::readmng
