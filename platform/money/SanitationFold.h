#pragma once
// The counter folds a customer's sanitation rows into the month rows they
// are collected with. The rows are walked in their order; each adds its due
// to a running sum, its row number to a list and its month ("yyyy.mm") to a
// description. When a month row of the same meter and month exists (the
// first such row), it takes the sum, the list and the description and they
// start again; otherwise they are carried on, so a sanitation row without a
// month row of its own is collected with the next one that matches. Rows
// after the last match fold into nothing and stay unpaid. The server's
// lookup and posting and the counter window use this one function, so the
// due the window shows is the due the posting accepts.

#include "platform/common/Decimal.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace aq::money {

struct FoldMonthRow {
    QString meter;
    int yearMonth = 0;
};

struct FoldSanitationRow {
    int recNo = 0;
    QString meter;
    int yearMonth = 0;
    Decimal due; ///< WSTotail + WSLFTotail
};

/// What one month row carries: the folded due, the sanitation rows and
/// their months.
struct FoldShare {
    Decimal total;
    QList<int> recNos;
    QStringList months; ///< "yyyy.mm"

    QString recNoText() const {
        QStringList s;
        for (int r : recNos)
            s << QString::number(r);
        return s.join(u';');
    }
    QString monthText() const { return months.join(u';'); }
};

/// One share per month row, in the month rows' order; `unfolded` (if given)
/// receives the sanitation rows after the last match.
inline QList<FoldShare> foldSanitation(const QList<FoldMonthRow>& monthRows, const QList<FoldSanitationRow>& ws,
                                       QList<int>* unfolded = nullptr) {
    QList<FoldShare> out(monthRows.size());
    FoldShare pending;
    for (const FoldSanitationRow& s : ws) {
        pending.total += s.due;
        pending.recNos << s.recNo;
        const QString ym = QString::number(s.yearMonth);
        pending.months << ym.left(4) + u'.' + ym.mid(4, 2);
        for (qsizetype i = 0; i < monthRows.size(); ++i) {
            if (monthRows[i].yearMonth == s.yearMonth &&
                monthRows[i].meter.trimmed().compare(s.meter.trimmed(), Qt::CaseInsensitive) == 0) {
                out[i] = pending;
                pending = FoldShare();
                break;
            }
        }
    }
    if (unfolded)
        *unfolded = pending.recNos;
    return out;
}

} // namespace aq::money
