#pragma once
// The rules of the batch-charge and hand-invoicing wizards, free of widgets:
// the grouping of ticked rows into one posting per customer, the criteria
// page's refusals, the customer's VAT choice and the bills' face amounts.

#include "platform/common/Decimal.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace aq {

class TMainDM;

namespace batch {

/// One customer's posting of a run.
struct QueueEntry {
    QString custId;
    QString recNoList; ///< "101;102;103"
    Decimal paid;      ///< the rows' SumTotail; 0 for "005"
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
