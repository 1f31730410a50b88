#pragma once
// The money invariants: after any posting, return, reversal, hold or close
// the database must satisfy every check below. Each check answers the rows
// that break it, so a failing test shows what went wrong; amounts are added
// as aq::Decimal in C++, never in SQL.
//
//   I1  a fee row is collected by at most one active link
//   I2  a row's Charged flag and ChargeID agree with its active link
//   I3  row totals; an active link's amount is its row's due
//   I4  a charge's own arithmetic (paid = cash + bank + card, the balance)
//   I5  the advance chain per customer and CM_Files.Advance
//   I6  returns and reversals come in pairs that sum to 0; one write-off
//   I7  bills never exceed their charge
//   I8  printed bills carry a number and a date; a bill number is used once
//       over the working and the history bills
//   I9  checkout flags agree with the checkout row and the bills
//   I10 held rows have an open holder; settled holders have their charge
//   I11 nothing unstamped is dated into a closed period; the period windows
//       of a company are disjoint
//   I12 every charge is in the money log
//   I13 charge numbers: unique, 16 digits, none deleted; consignment numbers
//   I14 late fees and VAT shares within their bounds

#include "platform/appserver/db/Dialect.h"
#include "platform/common/Decimal.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace aq::server {

struct MoneyViolation {
    QString check;  ///< "I1" ... "I14"
    QString table;  ///< where the row is
    QString key;    ///< the row's key (RecNo, ChargeID, CustID, ...)
    QString detail; ///< what is wrong, with the amounts
};

class MoneyInvariants {
public:
    /// Runs every check on the connection (inside or outside a transaction;
    /// it only reads). Throws Error(db) when a check cannot run.
    static QList<MoneyViolation> check(QSqlDatabase db, const Dialect& dialect);
    /// One line per violation, for test failures and logs.
    static QString describe(const QList<MoneyViolation>& violations);

    /// What a fee row owes when it is collected: a water row its SumTotail, a
    /// sanitation row WSTotail + WSLFTotail, another charge its Totail. The
    /// posting writes this into the link's Amount and I3 compares them.
    enum class RowKind { Water, Sanitation, Other };
    static QString kindCode(RowKind kind);
};

} // namespace aq::server
