#pragma once
// The rules of the batch-charge and hand-invoicing wizards, free of widgets:
// the grouping of ticked rows into one posting per customer, the criteria
// page's refusals, the customer's VAT choice and the bills' face amounts.

#include "MainFrm/counter/CounterQueue.h"
#include "platform/common/Decimal.h"

#include <QList>
#include <QMap>
#include <functional>
#include <QString>
#include <QVariantMap>

namespace aq {

class TMainDM;

namespace batch {

/// One customer's posting of a run.
struct QueueEntry {
    QString custId;
    QString recNoList; ///< "101;102;103"
    Decimal due;       ///< the rows' SumTotail
    Decimal paid;      ///< what is taken in: the due, less the advance (useAdvance); 0 for "005"
    int payKind = 0;
    QString tollType;
};

/// A ticked row as the grouping reads it (in the grid's sorted order).
struct TickedRow {
    QString custId;
    QString recNo;
    Decimal sumTotail;
};

/// Consecutive rows of one customer form one entry; "005" posts 0.
QList<QueueEntry> buildQueue(const QList<TickedRow>& rows, const QString& tollType, int payKind);

/// An entry's amount as the counter would propose it for the customer's
/// advance balance under the company's rules (Adv_Oddment, TM_MinusAdv): a
/// credit pays what it covers, a debt is added, the rest is rounded the
/// counter's way. "005" keeps 0 (the advance pays everything).
void useAdvance(QueueEntry& entry, Decimal balance, const counter::Rules& rules);

/// The advance balances of a page's customers now (OA_GetLastAdvances, one
/// call); a customer missing from the answer, or all when it cannot be read,
/// counts 0 (the posting then checks the balance itself).
QMap<QString, Decimal> advancesOf(TMainDM& dm, const QStringList& custIds);

/// Whether the customer takes VAT invoices (CM_GetCustIsVAT); false, and
/// nothing shown, where the server has no such lookup.
bool customerTakesVat(TMainDM& dm, const QString& custId);

/// The first refusal of the criteria page, or empty.
QString checkCriteria(const QString& tollType, const QString& bankCode, const QString& consignNo);

} // namespace batch

namespace handinv {

/// The face amounts of the bills of one row.
struct Faces {
    Decimal water, administrative, publicUtility, vat;
};
/// WRSum, PRSum, WSSum and VATTotail of a row (its fields by name): the
/// extra items go to the bill kind aBillTypeN says when aTollN is on.
Faces faceAmounts(const QVariantMap& row, bool vat, const QList<bool>& itemOn, const QList<int>& itemKind);

} // namespace handinv

} // namespace aq
