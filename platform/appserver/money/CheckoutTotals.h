#pragma once
// The money figures of a cashier's checkout (TM_Balances), computed from the
// charges it closed: the checkout procedure records them and the money
// invariants (I9) compute them again from the charges under each checkout,
// so both use this one routine. Amounts are added as aq::Decimal in C++.
//
// Rules (per charge; a negation, BillKind 2 or 4, takes the rows of the
// charge it negates, with the opposite sign):
//   CashTotail, BankTotail, AdvTotail  cash, bank (cheque) and card paid
//   SumTotail, SumCheckTotail           everything paid (PaiedTotail)
//   SumCheckCount                       the charges
//   WROTTotail                          advance paid in (ThisAdv)
//   WRTotail1                           water amount of the rows (the tiers
//                                       are bands inside it; WRTotail2-4 stay 0)
//   WRADTotail                          the extra charges ARTotail1-10
//   WRLFTotal, WRFOTotal, WRDerateTotail late fees, fines, waivers of water
//   WRSumTotail                         WRTotail1 + WRADTotail + WRLFTotal + WRFOTotal - WRDerateTotail
//   PRTotail, PRLFTotail                sewage and its late fees
//   PRADTotail                          sanitation (refuse) rows collected
//   PRSumTotail                         PRTotail + PRLFTotail + PRADTotail
//   VATTotail, VATSumTotail             the VAT shares of the water rows
//   WRDETotail, PRDETotail, VATDETotail the part of WRSumTotail, PRSumTotail,
//                                       VATSumTotail from negations (<= 0)
//   OtherTotail                         other charges, project payments,
//                                       bank fees (FeeTotail) and the positive
//                                       due of a charge without rows (a blue bill)
//   WROutTotail                         advance used (ThisMinus) and paid out:
//                                       the negative due of a charge without
//                                       rows (a refund)
// so that WRSumTotail + PRSumTotail + OtherTotail + WROTTotail - WROutTotail
// = SumTotail for any set of charges.
// Bill counts and numbers and the not-checked-out figures are a record of the
// moment of checkout and are not computed here.

#include "platform/common/Decimal.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

namespace aq::server {

class CheckoutTotals {
public:
    /// The money columns in the order above.
    static const QStringList& moneyColumns();

    /// Runs a select with `:name` parameters and answers every row.
    using Query = std::function<QList<QVariantList>(const QString& sql, const QVariantMap& params)>;
    /// The totals of the charges `t` (an alias of TM_Details) matching
    /// `condition`, grouped by `t.CheckRecNo` (0 for open charges).
    static QHash<qint64, CheckoutTotals> load(const Query& query, const QString& condition, const QVariantMap& params);

    int count() const { return m_count; }
    Decimal value(const QString& column) const { return m_values.value(column); }
    const QHash<QString, Decimal>& values() const { return m_values; }

private:
    void add(const char* column, const Decimal& v) { m_values[QString::fromLatin1(column)] += v; }
    int m_count = 0;
    QHash<QString, Decimal> m_values;
};

} // namespace aq::server
