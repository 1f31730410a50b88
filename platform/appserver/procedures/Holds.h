#pragma once
// Holders: what the bank runs (BK_History, "BK<RecNo>") and the consignment
// bills (BK_ConsignBill, "CS<RecNo>") share. A holder takes a customer's
// issued, uncollected rows (RE_DATA, and CH_WSTotail where the system
// collects sanitation fees) out of everyone else's reach: the rows carry
// its HoldRef with Banked = 1, and only the posting of that holder's
// collection claims them (PostingRequest::holdRef). One piece of code reads
// what a customer owes, holds, frees and collects the rows for both, so a
// change to the rules reaches both. Internal to procedures/; the callers
// run inside the procedure's transaction and have checked the rights.

#include "platform/appserver/procedures/Registry.h"
#include "platform/common/Decimal.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

namespace aq::server::holds {

/// The columns every holder has, first in each select of a holder, in this order.
inline constexpr char kKeyColumns[] = "RecNo, CompCode, CustID, HoldRef, Succeed, ChargeID";
/// What every holder has: its record, company, customer, reference, state
/// ("0" holds, "1" collected, "2" failed) and charge.
struct HolderKey {
    int recNo = 0;
    QString company, cust, holdRef, succeed, chargeId;
};
/// The key columns read from the start of a selected row.
void readKey(const QVariantList& row, HolderKey& key);
/** The holder `recNo` of `table` (BK_History or BK_ConsignBill): the key
 *  columns, then `columns`; locked for update when `lock`. Empty when there
 *  is none. */
QList<QVariantList> holderRow(ProcContext& ctx, const char* table, int recNo, const char* columns, bool lock);

/// Whether a Boolean argument or parameter is set: a Boolean, "True"
/// (any case), a whole number not 0 (as text or number) or an exact amount
/// not 0 (the client's numeric arguments arrive as Decimal).
bool truthy(const QVariant& v);

/// Whether the system collects sanitation fees (SY_Params.WSToll), read as
/// the counter reads it, so that a hold takes what the counter would collect.
bool sanitationCollected(ProcContext& ctx);

/// Record numbers joined with ';' as the holders keep them (RecNoList),
/// at most 1000 characters.
QString joined(const QList<int>& recNos);

/** Locks, in the postings' order, the company's period of the business
 *  date (shared; refused unless started and not closed, the refusal ending
 *  with `doing`) and then the customer (for update; refused when unknown). */
void lockPeriodAndCustomer(ProcContext& ctx, const QString& company, const QString& cust, const char* doing);

/// One line of the money log (TM_MoneyLog) written by the session's operator.
struct LogLine {
    QString company, cust;
    QString chargeId; ///< empty: none
    QString holdRef;  ///< empty: none
    QString action;
    Decimal amount;
    Decimal advanceBefore, advanceAfter;
    QString detail; ///< cut to 1000 characters
};
void logMoney(ProcContext& ctx, const LogLine& line);

/// What a customer owes a holder: the issued, uncollected rows nobody holds,
/// with and without their late fees.
struct Due {
    QList<int> water, sanitation; ///< RecNo, ascending
    Decimal withFees, lateFees;
    bool held = false; ///< a row of the customer is held by a holder
    Decimal due(bool withLateFees) const { return withLateFees ? withFees : withFees - lateFees; }
    bool isEmpty() const { return water.isEmpty() && sanitation.isEmpty(); }
};

/// The select of the issued, uncollected water rows (alias r) that
/// addDueRows reads; the caller appends its own condition.
QString waterDueRows();
/// The same for the sanitation rows.
QString sanitationDueRows();
/// Adds the rows one of the two selects found to the dues by customer; a
/// held row only marks its customer's due as held.
void addDueRows(const QList<QVariantList>& found, bool water, QHash<QString, Due>& dues);

/** One customer's due: the water rows and, where the system collects them,
 *  the sanitation rows, each locked for update in RecNo order when `lock`
 *  (the caller holds the customer). */
Due customerDue(ProcContext& ctx, const QString& cust, bool lock);

/** The rows of `due` give their late fees up before they are held (the
 *  collection without late fees): each row's amount is computed exactly,
 *  never by the database's arithmetic, and the waiver is logged ("latefee",
 *  `detail`). Nothing happens when the rows carry no late fees. */
void waiveLateFees(ProcContext& ctx, const Due& due, const QString& company, const QString& cust,
                   const QString& detail);

/** Gives the holder just inserted into `table` (BK_History or
 *  BK_ConsignBill) under the provisional HoldRef `provisional` its reference,
 *  `prefix` and its RecNo; answers the RecNo and sets `holdRef`. */
int assignHoldRef(ProcContext& ctx, const char* table, const QString& provisional, const char* prefix,
                  QString& holdRef);

/// Holds the rows of `due` under `holdRef`; refused (kRowsTakenMessage) when
/// a row was collected or held meanwhile.
void holdRows(ProcContext& ctx, const Due& due, const QString& holdRef);
/// The rows of `table` (RE_DATA or CH_WSTotail) still held by `holdRef`, ascending.
QList<int> heldRows(ProcContext& ctx, const char* table, const QString& holdRef);
/// Frees the uncollected rows held by `holdRef`.
void freeRows(ProcContext& ctx, const QString& holdRef);

/// Money received for a holder, posted as a deposit of the customer
/// (the holder's rows are not collected); answers the charge.
struct Deposit {
    QString cust;
    Decimal paid;
    int payKind = 0;
    QString tollType;
    QString desc;
    int right = 0;
};
QString postDeposit(ProcContext& ctx, const Deposit& deposit);

/// The collection of a holder's rows with money received for them.
struct Collection {
    QString cust, holdRef;
    Decimal paid;
    int payKind = 0;
    QString tollType;
    Decimal fee;  ///< collected besides the rows (a bank's fee per debit)
    Decimal owed; ///< what the rows owed when they were held
    int right = 0;
    QString desc;           ///< of the charge that collects the rows
    QString depositDesc;    ///< of the deposit when the money cannot pay them
    QString noRowsMessage;  ///< the refusal when the holder holds no row any more
};
struct Collected {
    bool rowsPaid = false; ///< false: the rows were freed and the money is a deposit
    QString chargeId;      ///< the collection, or the deposit
    Decimal advance;       ///< the customer's advance before
    Decimal due;           ///< owed + fee
};
/** The money received is received whatever happened at the counter since
 *  the hold. With the customer locked: when the advance and the money cover
 *  what the rows owed and the fee, the rows are collected (their due checked,
 *  the advance takes the difference either way); else the rows are freed and
 *  the money becomes a deposit. The caller records the outcome on its holder. */
Collected collectHeld(ProcContext& ctx, const Collection& c);

} // namespace aq::server::holds
