/*
 * Adds up the money of a set of charges into named columns, one set per checkout. The loader first
 * reads each charge once for what was paid, the advance and the fee, then reads linked rows in two
 * passes: a charge's own rows with a plus sign, and the rows of the charge a negation refers to
 * with a minus sign. SQL only joins and filters, while the adding is done in Decimal. The select
 * builder and the loader agree by column position, so their orders must change together.
 */
#include "platform/appserver/money/CheckoutTotals.h"

#include "platform/appserver/db/Dialect.h"

#include <algorithm>

namespace aq::server {

namespace {
namespace checkout_totals_cpp {

// When the conversion gives an invalid variant the amount counts as zero, so callers can add
// without checking first.
Decimal dec(const QVariant& v) {
    const QVariant d = Dialect::fromDb(v, FieldType::Decimal);
    return d.isValid() ? d.value<Decimal>() : Decimal();
}

// The water row's own columns read beside each link, from the working table
// and from its history (a row carried forward keeps its RecNo).
const QStringList& waterColumns() {
    static const QStringList c = [] {
        // The order is a contract with load: positions 0 to 5 are read there as named amounts and
        // positions 6 to 15 as the ten extra charges.
        QStringList l{QStringLiteral("WRTotail"), QStringLiteral("PRTotail"), QStringLiteral("WRLFTotail"),
                      QStringLiteral("PRLFTotail"), QStringLiteral("ForfeitTotail"), QStringLiteral("DerateTotail")};
        for (int i = 1; i <= 10; ++i)
            l << QStringLiteral("ARTotail%1").arg(i);
        return l;
    }();
    return c;
}

QString linkSelect(const QString& joinOn, const QString& condition) {
    // These four come first and stay at r[0] to r[3]. Each water column then adds a pair, working
    // table before history, so column i sits at r[4 + 2i] and r[5 + 2i].
    QStringList cols{QStringLiteral("t.CheckRecNo"), QStringLiteral("l.RowKind"), QStringLiteral("l.Amount"),
                     QStringLiteral("l.VATAmount")};
    for (const QString& c : waterColumns())
        cols << QStringLiteral("r.") + c << QStringLiteral("b.") + c;
    // The RowKind test stands in the ON clauses, not in WHERE, so links of other kinds still come
    // out, with NULL water columns.
    return QStringLiteral("SELECT %1 FROM TM_Details t JOIN TM_ChargeRows l ON %2 "
                          "LEFT JOIN RE_DATA r ON l.RowKind = 'W' AND r.RecNo = l.RecNo "
                          "LEFT JOIN RE_DATA_BAK b ON l.RowKind = 'W' AND b.RecNo = l.RecNo WHERE %3")
        .arg(cols.join(QStringLiteral(", ")), joinOn, condition);
}

} // namespace checkout_totals_cpp
} // namespace

// MoneyInvariants builds its select on TM_Balances from these names and looks the totals up by
// them, so each must match both a table column and a name that load adds to.
const QStringList& CheckoutTotals::moneyColumns() {
    static const QStringList c{
        QStringLiteral("CashTotail"),   QStringLiteral("BankTotail"),     QStringLiteral("AdvTotail"),
        QStringLiteral("SumTotail"),    QStringLiteral("SumCheckTotail"), QStringLiteral("WROTTotail"),
        QStringLiteral("WRTotail1"),    QStringLiteral("WRTotail2"),      QStringLiteral("WRTotail3"),
        QStringLiteral("WRTotail4"),    QStringLiteral("WRADTotail"),     QStringLiteral("WRLFTotal"),
        QStringLiteral("WRFOTotal"),    QStringLiteral("WRDerateTotail"), QStringLiteral("WRSumTotail"),
        QStringLiteral("PRTotail"),     QStringLiteral("PRLFTotail"),     QStringLiteral("PRADTotail"),
        QStringLiteral("PRSumTotail"),  QStringLiteral("VATTotail"),      QStringLiteral("VATSumTotail"),
        QStringLiteral("WRDETotail"),   QStringLiteral("PRDETotail"),     QStringLiteral("VATDETotail"),
        QStringLiteral("WROutTotail"),  QStringLiteral("OtherTotail")};
    return c;
}

QHash<qint64, CheckoutTotals> CheckoutTotals::load(const Query& query, const QString& condition,
                                                   const QVariantMap& params) {
    using namespace checkout_totals_cpp;
    QHash<qint64, CheckoutTotals> out;
    // Open charges have a NULL CheckRecNo and are gathered under key 0.
    const auto keyOf = [](const QVariant& v) { return v.isNull() ? qint64(0) : v.toLongLong(); };
    for (const QVariantList& r :
         query(QStringLiteral("SELECT t.CheckRecNo, t.PaiedTotail, t.ThisAdv, t.CashTotail, t.BankTotail, "
                              "t.PosTotail, t.ThisMinus, t.DealTotail, t.FeeTotail, t.BillKind, "
                              "CASE WHEN EXISTS (SELECT 1 FROM TM_ChargeRows l WHERE l.ChargeID = t.ChargeID) "
                              "THEN 1 ELSE 0 END FROM TM_Details t WHERE ") + condition,
               params)) {
        CheckoutTotals& s = out[keyOf(r[0])];
        ++s.m_count;
        s.add("SumTotail", dec(r[1]));
        s.add("SumCheckTotail", dec(r[1]));
        s.add("WROTTotail", dec(r[2]));
        s.add("CashTotail", dec(r[3]));
        s.add("BankTotail", dec(r[4]));
        s.add("AdvTotail", dec(r[5]));
        // What leaves the advance or goes back to the customer: the advance
        // a charge used, and the negative due of a charge without rows (a
        // refund pays its amount out); a positive one (a blue bill) is
        // another collection; a deposit or write-off has none. A negation's
        // due is its original's rows, counted in the lines below.
        const int kind = r[9].toInt();
        // Kinds 2 and 4 count as having rows even without links of their own, because their rows
        // hang on the charge they negate. Otherwise their due would be counted here and again in
        // the negated pass.
        const bool rows = r[10].toInt() != 0 || kind == 2 || kind == 4;
        const Decimal unlinked = rows ? Decimal() : dec(r[7]);
        // With no rows and a due of -30, this adds 30 to the advance used and OtherTotail gets
        // only the fee. With a due of +50, this adds only ThisMinus and OtherTotail gets the fee
        // plus 50.
        s.add("WROutTotail", dec(r[6]) - std::min(unlinked, Decimal()));
        s.add("OtherTotail", dec(r[8]) + std::max(unlinked, Decimal()));
        // Adding zero creates the entries, so values() holds every money column even for a
        // checkout without linked rows.
        for (const char* c : {"WRTotail1", "WRTotail2", "WRTotail3", "WRTotail4", "WRADTotail", "WRLFTotal",
                              "WRFOTotal", "WRDerateTotail", "WRSumTotail", "PRTotail", "PRLFTotail", "PRADTotail",
                              "PRSumTotail", "VATTotail", "VATSumTotail", "WRDETotail", "PRDETotail", "VATDETotail"})
            s.add(c, Decimal());
    }
    // The rows of each charge; a negation (2 returned, 4 reversal) counts the
    // rows of the charge it negates with the opposite sign.
    const QString own = linkSelect(QStringLiteral("l.ChargeID = t.ChargeID"), condition);
    // The condition is put in parentheses because an OR inside it would otherwise escape the
    // BillKind test.
    const QString negated = linkSelect(QStringLiteral("l.ChargeID = t.RefChargeID"),
                                       QStringLiteral("t.BillKind IN (2, 4) AND (") + condition + u')');
    for (const auto& [sql, sign] : {std::pair{own, 1}, std::pair{negated, -1}}) {
        // A plain bool can be captured by the lambda below; before C++20 a structured binding
        // cannot.
        const bool negation = sign < 0;
        for (const QVariantList& r : query(sql, params)) {
            CheckoutTotals& s = out[keyOf(r[0])];
            const auto v = [&](Decimal x) { return negation ? Decimal() - x : x; };
            const QString kind = r[1].toString().trimmed();
            if (kind == QLatin1String("S")) {
                // Sanitation goes into both its own column and the sewage sum, which keeps
                // PRSumTotail equal to its three parts.
                const Decimal amount = v(dec(r[2]));
                s.add("PRADTotail", amount);
                s.add("PRSumTotail", amount);
                if (negation)
                    s.add("PRDETotail", amount);
                continue;
            }
            if (kind != QLatin1String("W")) {
                s.add("OtherTotail", v(dec(r[2]))); // other charges and project payments
                continue;
            }
            // Column i of the water row: working table, else its history.
            const auto col = [&](int i) {
                // The fallback is made per column: a NULL from the working table, whether the row
                // is absent or the field is empty, takes the history value.
                const QVariant& w = r[4 + 2 * i];
                return v(dec(w.isNull() ? r[5 + 2 * i] : w));
            };
            const Decimal wr = col(0), pr = col(1), wrlf = col(2), prlf = col(3), forfeit = col(4), derate = col(5);
            Decimal extras;
            for (int i = 6; i < 16; ++i)
                extras += col(i);
            const Decimal vat = v(dec(r[3]));
            // For example, water 100, extras 12, late fee 3, fine 5 and waiver 10 give 110. VAT is
            // kept in its own columns and enters neither sum.
            const Decimal water = wr + extras + wrlf + forfeit - derate;
            const Decimal sewage = pr + prlf;
            s.add("WRTotail1", wr);
            s.add("WRADTotail", extras);
            s.add("WRLFTotal", wrlf);
            s.add("WRFOTotal", forfeit);
            s.add("WRDerateTotail", derate);
            s.add("WRSumTotail", water);
            s.add("PRTotail", pr);
            s.add("PRLFTotail", prlf);
            s.add("PRSumTotail", sewage);
            s.add("VATTotail", vat);
            s.add("VATSumTotail", vat);
            // The amounts are already negative here, so a returned 110 lowers WRSumTotail by 110
            // and also shows as -110 in WRDETotail.
            if (negation) {
                s.add("WRDETotail", water);
                s.add("PRDETotail", sewage);
                s.add("VATDETotail", vat);
            }
        }
    }
    return out;
}

} // namespace aq::server
