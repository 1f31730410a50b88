/*
 * Cross-checks the stored money records against each other and lists each disagreement found,
 * using selects only. A Checker carries the connection, the dialect and the growing list of
 * violations through a fixed series of checks. Some checks let SQL answer just the offending rows,
 * others load rows and compare Decimal sums in C++. Every select passes through one helper that
 * swaps four working tables for views that include their history. The checks share nothing but the
 * result list, so each loads the data it needs.
 */
#include "platform/appserver/money/MoneyInvariants.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/money/CheckoutTotals.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlRecord>

namespace aq::server {

namespace {
namespace money_invariants_cpp {

using Rows = QList<QVariantList>;

// Rows carried forward into history still count: charges, their links, bills
// and bank runs are read from the working table and its history together.
QString withHistory(QString sql) {
    // The match is on the finished SQL text and is case-sensitive, with exactly one space between
    // the keyword and the table name. A select that lists a table after a comma would keep reading
    // the working table alone. The closing word boundary leaves longer names alone, and a view
    // named directly is not rewritten again.
    static const std::pair<QRegularExpression, QString> kAll[] = {
        {QRegularExpression(QStringLiteral("\\b(FROM|JOIN) TM_Details\\b")), QStringLiteral("\\1 V_TM_DetailsAll")},
        {QRegularExpression(QStringLiteral("\\b(FROM|JOIN) TM_ChargeRows\\b")), QStringLiteral("\\1 V_TM_ChargeRowsAll")},
        {QRegularExpression(QStringLiteral("\\b(FROM|JOIN) TM_BillDetail\\b")), QStringLiteral("\\1 V_TM_BillDetailAll")},
        {QRegularExpression(QStringLiteral("\\b(FROM|JOIN) BK_History\\b")), QStringLiteral("\\1 V_BK_HistoryAll")}};
    for (const auto& [from, to] : kAll)
        sql.replace(from, to);
    return sql;
}

// All rows are copied into memory before returning, each with as many values as the select has
// columns, so callers can index up to the last selected column without a size check.
Rows query(QSqlDatabase db, const Dialect& dialect, const QString& sql, const QVariantMap& params = {}) {
    QSqlQuery q = runStatement(db, dialect, withHistory(sql), params);
    Rows out;
    const int n = q.record().count();
    while (q.next()) {
        QVariantList r;
        r.reserve(n);
        for (int i = 0; i < n; ++i)
            r << q.value(i);
        out << r;
    }
    return out;
}

// An invalid conversion result counts as zero, so an absent amount and a stored 0 compare as equal
// in the checks.
Decimal dec(const QVariant& v) {
    const QVariant d = Dialect::fromDb(v, FieldType::Decimal);
    return d.isValid() ? d.value<Decimal>() : Decimal();
}

// NULL becomes an empty string and padding is cut off, so identifiers read from different tables
// can be compared and used as hash keys. Keys must go in and be looked up through this same
// function.
QString txt(const QVariant& v) { return v.toString().trimmed(); }

// Holds the dialect by reference, so a Checker must not outlive it. Violations are kept in the
// order the checks find them.
struct Checker {
    QSqlDatabase db;
    const Dialect& dialect;
    QList<MoneyViolation> out;

    // Use this or query for each select here; going around them would miss the rows already moved
    // to history.
    Rows q(const QString& sql) { return query(db, dialect, sql); }
    void add(const char* check, const QString& table, const QString& key, const QString& detail) {
        out << MoneyViolation{QString::fromLatin1(check), table, key, detail};
    }
    // Every row a select answers is a violation; its first column is the key.
    void rowsAre(const char* check, const QString& table, const QString& sql, const QString& detail) {
        // The detail text is the same for each row, so a check that wants to show amounts has to
        // loop over q itself. The select must put the identifying value first.
        for (const QVariantList& r : q(sql))
            add(check, table, txt(r.value(0)), detail);
    }

    // Ties the RowKind letter of a link to a table that can hold the linked row. A kind with a
    // history table has two entries, since the row may be in either.
    struct FeeTable {
        const char* kind;
        QString table;
        QStringList due; ///< the row's columns whose sum is its due
    };

    void run() {
        // Water rows carry their full due in SumTotail, while a sanitation row owes its principal
        // plus its late fee. Project payments (kind 'P') are absent because they have no such
        // flags or due columns to compare here; they are handled separately.
        const QList<FeeTable> fees = {
            {"W", QStringLiteral("RE_DATA"), {QStringLiteral("SumTotail")}},
            {"W", QStringLiteral("RE_DATA_BAK"), {QStringLiteral("SumTotail")}},
            {"S", QStringLiteral("CH_WSTotail"), {QStringLiteral("WSTotail"), QStringLiteral("WSLFTotail")}},
            {"S", QStringLiteral("CH_WSTotail_His"), {QStringLiteral("WSTotail"), QStringLiteral("WSLFTotail")}},
            {"O", QStringLiteral("CH_Other"), {QStringLiteral("Totail")}},
        };

        // I1: one active link per row (the partial unique index enforces it).
        rowsAre("I1", QStringLiteral("TM_ChargeRows"),
                QStringLiteral("SELECT RowKind || ':' || CAST(RecNo AS VARCHAR(20)) FROM TM_ChargeRows "
                               "WHERE Active = 1 GROUP BY RowKind, RecNo HAVING COUNT(*) > 1"),
                QStringLiteral("row collected by more than one active link"));

        // I2: flag <=> link, same charge, only issued rows charged.
        for (const FeeTable& f : fees) {
            // Three faults are joined by OR. First, a row is charged with SettleKind 0 exactly
            // when it has an active link: Charged 1 and SettleKind 0 without a link is reported,
            // and so is Charged 1 and SettleKind 2 with one. Second, the link and the row must
            // name the same charge, NULL and empty being equal. Third, a charged row must be
            // audited.
            const QString sql = QStringLiteral(
                "SELECT r.RecNo, r.Charged, r.SettleKind, r.Audited, r.ChargeID, l.ChargeID FROM %1 r "
                "LEFT JOIN TM_ChargeRows l ON l.RowKind = '%2' AND l.RecNo = r.RecNo AND l.Active = 1 "
                "WHERE ((r.Charged = 1 AND r.SettleKind = 0) <> (l.RecNo IS NOT NULL)) "
                "OR (l.RecNo IS NOT NULL AND COALESCE(l.ChargeID, '') <> COALESCE(r.ChargeID, '')) "
                "OR (r.Charged = 1 AND r.Audited <> 1)")
                                    .arg(f.table, QString::fromLatin1(f.kind));
            for (const QVariantList& r : q(sql))
                add("I2", f.table, txt(r[0]),
                    QStringLiteral("Charged %1, SettleKind %2, Audited %3, ChargeID '%4', active link of '%5'")
                        .arg(txt(r[1]), txt(r[2]), txt(r[3]), txt(r[4]), txt(r[5])));
        }
        // The other direction: the loop above starts from the rows and cannot see a link whose row
        // is gone. A row may be in the working table or in its history. A project payment must
        // also carry the link's own ChargeID, and a link of any other RowKind matches no branch
        // and is reported too.
        rowsAre("I2", QStringLiteral("TM_ChargeRows"),
                QStringLiteral("SELECT l.ChargeID || ':' || l.RowKind || ':' || CAST(l.RecNo AS VARCHAR(20)) "
                               "FROM TM_ChargeRows l WHERE l.Active = 1 AND NOT ("
                               "(l.RowKind = 'W' AND (EXISTS (SELECT 1 FROM RE_DATA r WHERE r.RecNo = l.RecNo) "
                               "OR EXISTS (SELECT 1 FROM RE_DATA_BAK b WHERE b.RecNo = l.RecNo))) "
                               "OR (l.RowKind = 'S' AND (EXISTS (SELECT 1 FROM CH_WSTotail s WHERE s.RecNo = l.RecNo) "
                               "OR EXISTS (SELECT 1 FROM CH_WSTotail_His h WHERE h.RecNo = l.RecNo))) "
                               "OR (l.RowKind = 'O' AND EXISTS (SELECT 1 FROM CH_Other o WHERE o.RecNo = l.RecNo)) "
                               "OR (l.RowKind = 'P' AND EXISTS (SELECT 1 FROM PR_Charging c WHERE c.RecNo = l.RecNo "
                               "AND c.ChargeID = l.ChargeID)))"),
                QStringLiteral("active link to a row that does not exist"));

        // These calls only append to the result, so their order decides nothing but the order of
        // the report.
        checkRowTotals(fees);
        checkCharges();
        checkBills();
        checkReturnedBills();
        checkBillNumbersWithHistory();
        checkHolds();
        checkBankAnswers();
        checkPeriodWindows();

        // I11: an unstamped charge dated into a closed period.
        rowsAre("I11", QStringLiteral("TM_Details"),
                QStringLiteral("SELECT t.ChargeID FROM TM_Details t JOIN SY_MonthCheck m ON m.CompCode = t.CompCode "
                               "AND m.IsCheck = 1 AND date_text(t.ChargeDate) >= date_text(m.BeginDate) "
                               "AND date_text(t.ChargeDate) <= date_text(m.EndDate) WHERE t.YearMonth = 0"),
                QStringLiteral("charge dated into a closed period"));

        // I12: every charge is logged.
        rowsAre("I12", QStringLiteral("TM_Details"),
                QStringLiteral("SELECT t.ChargeID FROM TM_Details t WHERE NOT EXISTS "
                               "(SELECT 1 FROM TM_MoneyLog g WHERE g.ChargeID = t.ChargeID)"),
                QStringLiteral("charge missing from the money log"));

        // I13: identities.
        rowsAre("I13", QStringLiteral("TM_Details"),
                QStringLiteral("SELECT ChargeID FROM TM_Details GROUP BY ChargeID HAVING COUNT(*) > 1"),
                QStringLiteral("charge number used twice"));
        // Tested in C++ character by character after trimming. A number of 15 digits fails on its
        // length, and one of 16 characters with a letter in it fails in the loop.
        for (const QVariantList& r : q(QStringLiteral("SELECT ChargeID FROM TM_Details"))) {
            const QString id = txt(r[0]);
            bool digits = id.size() == 16;
            for (QChar c : id)
                digits = digits && c.isDigit();
            if (!digits)
                add("I13", QStringLiteral("TM_Details"), id, QStringLiteral("charge number is not 16 digits"));
        }
        // Links and log entries are traced back to their charge, which reveals a charge that was
        // removed after it was posted.
        rowsAre("I13", QStringLiteral("TM_ChargeRows"),
                QStringLiteral("SELECT DISTINCT l.ChargeID FROM TM_ChargeRows l WHERE NOT EXISTS "
                               "(SELECT 1 FROM TM_Details t WHERE t.ChargeID = l.ChargeID)"),
                QStringLiteral("link to a charge that does not exist (deleted?)"));
        // A log entry without a ChargeID is allowed, so NULL and empty values are left out before
        // the lookup.
        rowsAre("I13", QStringLiteral("TM_MoneyLog"),
                QStringLiteral("SELECT DISTINCT g.ChargeID FROM TM_MoneyLog g WHERE g.ChargeID IS NOT NULL "
                               "AND g.ChargeID <> '' AND NOT EXISTS "
                               "(SELECT 1 FROM TM_Details t WHERE t.ChargeID = g.ChargeID)"),
                QStringLiteral("logged charge that does not exist (deleted?)"));
        rowsAre("I13", QStringLiteral("BK_ConsignBill"),
                QStringLiteral("SELECT CompCode || ':' || ConsignNo FROM BK_ConsignBill "
                               "GROUP BY CompCode, ConsignNo HAVING COUNT(*) > 1"),
                QStringLiteral("consignment number used twice in the company"));
        // Succeed '0' marks a bill that is still open; a customer may have many finished ones but
        // only one of these.
        rowsAre("I13", QStringLiteral("BK_ConsignBill"),
                QStringLiteral("SELECT CustID FROM BK_ConsignBill WHERE Succeed = '0' GROUP BY CustID "
                               "HAVING COUNT(*) > 1"),
                QStringLiteral("more than one open consignment bill"));
        // CH_WSTotail is not among the tables replaced by a history view, so only working rows are
        // compared with each other.
        rowsAre("I13", QStringLiteral("CH_WSTotail"),
                QStringLiteral("SELECT MeterNo || ':' || CAST(YearMonth AS VARCHAR(10)) FROM CH_WSTotail "
                               "GROUP BY MeterNo, YearMonth HAVING COUNT(*) > 1"),
                QStringLiteral("two sanitation rows for one meter and month"));

        checkLateFeesAndVat();
    }

    // I3
    void checkRowTotals(const QList<FeeTable>& fees) {
        // These 15 columns are the parts of a water row's total. They follow three fixed columns
        // in the select, so the sum below starts at r[3].
        QStringList parts{QStringLiteral("WRTotail"), QStringLiteral("PRTotail")};
        for (int i = 1; i <= 10; ++i)
            parts << QStringLiteral("ARTotail%1").arg(i);
        parts << QStringLiteral("WRLFTotail") << QStringLiteral("PRLFTotail") << QStringLiteral("ForfeitTotail");
        for (const QString& t : {QStringLiteral("RE_DATA"), QStringLiteral("RE_DATA_BAK")}) {
            for (const QVariantList& r :
                 q(QStringLiteral("SELECT RecNo, SumTotail, DerateTotail, %1 FROM %2").arg(parts.join(u','), t))) {
                // Starts from the waiver with a minus sign and adds the parts: water 80, sewage
                // 20, late fee 3 and waiver 5 must give a SumTotail of 98. The comparison is
                // exact, with no tolerance.
                Decimal sum = -dec(r[2]);
                for (int i = 3; i < r.size(); ++i)
                    sum += dec(r[i]);
                if (sum != dec(r[1]))
                    add("I3", t, txt(r[0]),
                        QStringLiteral("SumTotail %1, parts less waiver %2").arg(dec(r[1]).toString(), sum.toString()));
            }
        }
        // WSTotail is only the principal and must equal its two parts; the late fee is a separate
        // column and does not enter.
        for (const QVariantList& r : q(QStringLiteral("SELECT RecNo, WSTotail, WSTotail1, WSTotail2 FROM CH_WSTotail")))
            if (dec(r[1]) != dec(r[2]) + dec(r[3]))
                add("I3", QStringLiteral("CH_WSTotail"), txt(r[0]),
                    QStringLiteral("WSTotail %1 <> %2 + %3")
                        .arg(dec(r[1]).toString(), dec(r[2]).toString(), dec(r[3]).toString()));
        // A project payment's link holds the payment's amount.
        for (const QVariantList& r : q(QStringLiteral("SELECT l.ChargeID, l.RecNo, l.Amount, c.PaiedTotail FROM "
                                                      "TM_ChargeRows l JOIN PR_Charging c ON c.RecNo = l.RecNo "
                                                      "WHERE l.RowKind = 'P' AND l.Active = 1")))
            if (dec(r[2]) != dec(r[3]))
                add("I3", QStringLiteral("TM_ChargeRows"), txt(r[0]) + QStringLiteral(":P:") + txt(r[1]),
                    QStringLiteral("link amount %1, payment %2").arg(dec(r[2]).toString(), dec(r[3]).toString()));
        // Compares the amount frozen on each active link with what the row owes now, so a row
        // changed after collection shows up. The inner join passes over links whose row is in
        // another table; the entry for that table picks them up.
        for (const FeeTable& f : fees) {
            const QString sql = QStringLiteral("SELECT l.ChargeID, l.RecNo, l.Amount, %1 FROM TM_ChargeRows l "
                                               "JOIN %2 r ON r.RecNo = l.RecNo WHERE l.RowKind = '%3' AND l.Active = 1")
                                    .arg(QStringLiteral("r.") + f.due.join(QStringLiteral(", r.")), f.table,
                                         QString::fromLatin1(f.kind));
            for (const QVariantList& r : q(sql)) {
                // For a sanitation row with WSTotail 20 and WSLFTotail 1 the link must hold 21.
                Decimal due;
                for (int i = 3; i < r.size(); ++i)
                    due += dec(r[i]);
                if (dec(r[2]) != due)
                    add("I3", QStringLiteral("TM_ChargeRows"), txt(r[0]) + u':' + QString::fromLatin1(f.kind) + u':' + txt(r[1]),
                        QStringLiteral("link amount %1, row due %2").arg(dec(r[2]).toString(), due.toString()));
            }
        }
    }

    // I4, I5, I6
    void checkCharges() {
        // Both hashes take every link, active or not, because the charge's due was fixed when it
        // was posted and does not follow later changes of the Active flag.
        QHash<QString, Decimal> linkSum;
        QHash<QString, int> linkCount;
        for (const QVariantList& r : q(QStringLiteral("SELECT ChargeID, Amount FROM TM_ChargeRows"))) {
            linkSum[txt(r[0])] += dec(r[1]);
            ++linkCount[txt(r[0])];
        }
        struct Charge {
            QString id, cust, ref;
            int kind = 0;
            // The charges are filled by position from the select below, so the order of these
            // members and of the selected columns must stay the same.
            Decimal last, deal, paid, adv, minus, balance, cash, bank, pos, fee;
        };
        QList<Charge> charges;
        QHash<QString, qsizetype> byId;
        // The order by RecNo matters: the balance chain below takes the row before as the
        // customer's previous charge.
        for (const QVariantList& r :
             q(QStringLiteral("SELECT ChargeID, CustID, RefChargeID, BillKind, LastTotail, DealTotail, PaiedTotail, "
                              "ThisAdv, ThisMinus, BalanceTotail, CashTotail, BankTotail, PosTotail, FeeTotail "
                              "FROM TM_Details ORDER BY RecNo"))) {
            Charge c{txt(r[0]), txt(r[1]), txt(r[2]), r[3].toInt(), dec(r[4]), dec(r[5]), dec(r[6]), dec(r[7]),
                     dec(r[8]), dec(r[9]), dec(r[10]), dec(r[11]), dec(r[12]), dec(r[13])};
            byId.insert(c.id, charges.size());
            charges << c;
        }
        QHash<QString, Decimal> lastBalance; // customer -> BalanceTotail of its latest charge
        QHash<QString, int> writeOffs;
        for (const Charge& c : charges) {
            const QString T = QStringLiteral("TM_Details");
            auto money = [](Decimal d) { return d.toString(); };
            // The three ways of paying must account for the whole paid amount.
            if (c.paid != c.cash + c.bank + c.pos)
                add("I4", T, c.id, QStringLiteral("paid %1 <> cash %2 + bank %3 + card %4")
                                       .arg(money(c.paid), money(c.cash), money(c.bank), money(c.pos)));
            // This test and the next reach the same balance by two routes. With last 10, due 50
            // and paid 60 the balance is 20; with advance 10 paid in and none used, 10 - 0 + 10
            // gives 20 as well. Together they force paid less due to equal advance in less advance
            // used.
            if (c.balance != c.last + c.paid - c.deal)
                add("I4", T, c.id, QStringLiteral("balance %1 <> last %2 + paid %3 - due %4")
                                       .arg(money(c.balance), money(c.last), money(c.paid), money(c.deal)));
            if (c.balance != c.last - c.minus + c.adv)
                add("I4", T, c.id, QStringLiteral("balance %1 <> last %2 - minus %3 + advance %4")
                                       .arg(money(c.balance), money(c.last), money(c.minus), money(c.adv)));
            // Only ordinary charges (kind 0) with links are tested: links of 48 and a fee of 2
            // need a due of 50.
            if (c.kind == 0 && linkCount.value(c.id) > 0 && c.deal != linkSum.value(c.id) + c.fee)
                add("I4", T, c.id, QStringLiteral("due %1 <> links %2 + fee %3")
                                       .arg(money(c.deal), money(linkSum.value(c.id)), money(c.fee)));
            // Without links there is nothing to collect, so a charge of kind 0 must have a due of
            // zero and can only move the balance.
            if (c.kind == 0 && linkCount.value(c.id) == 0 && !c.deal.isZero())
                add("I4", T, c.id, QStringLiteral("deposit or write-off with due %1").arg(money(c.deal)));
            // For kinds 5 and 6 due and paid must be equal, which by the balance rule above leaves
            // the customer's balance unchanged.
            if ((c.kind == 5 || c.kind == 6) && c.deal != c.paid)
                add("I4", T, c.id, QStringLiteral("refund due %1 <> paid %2").arg(money(c.deal), money(c.paid)));
            // I5: each charge starts from the balance the previous one left.
            if (lastBalance.contains(c.cust) && lastBalance.value(c.cust) != c.last)
                add("I5", T, c.id, QStringLiteral("customer %1: last %2 <> previous balance %3")
                                       .arg(c.cust, money(c.last), money(lastBalance.value(c.cust))));
            // Set after the comparison and even when it failed, so one break in the chain is
            // reported once and not again for each later charge. A customer's first charge has
            // nothing to be compared with.
            lastBalance.insert(c.cust, c.balance);
            // I6
            if (c.kind == 1 || c.kind == 3) {
                // Kind 1 needs a partner of kind 2 and kind 3 one of kind 4, hence the test for
                // kind + 1. The whole list is searched for each such charge, and the partner must
                // name it in RefChargeID.
                int partners = 0;
                for (const Charge& n : charges)
                    if (n.ref == c.id && n.kind == c.kind + 1) {
                        ++partners;
                        // Each amount must cancel on its own, for example a due of 50 against -50.
                        // Cash, bank and card are tested apart, so 50 taken in cash and given back
                        // through the bank is reported. Last and balance are left out because they
                        // depend on where each charge stands in the customer's chain.
                        if (!(c.deal + n.deal).isZero() || !(c.paid + n.paid).isZero() || !(c.adv + n.adv).isZero() ||
                            !(c.minus + n.minus).isZero() || !(c.cash + n.cash).isZero() ||
                            !(c.bank + n.bank).isZero() || !(c.pos + n.pos).isZero())
                            add("I6", T, c.id, QStringLiteral("pair with %1 does not sum to 0").arg(n.id));
                    }
                // Both a missing partner and a second one are violations.
                if (partners != 1)
                    add("I6", T, c.id, QStringLiteral("%1 negating charges").arg(partners));
            }
            // The counter moves only for kind 0 charges that refer to another charge. Testing for
            // exactly 2 gives one report however many more follow, and the key is the charge
            // written off, not the one writing it off.
            if (c.kind == 0 && !c.ref.isEmpty() && ++writeOffs[c.ref] == 2)
                add("I6", T, c.ref, QStringLiteral("written off more than once"));
        }
        // After the loop each entry holds the customer's final balance, which the customer record
        // must repeat. Customers without any charge are passed over, since there is nothing to
        // compare.
        for (const QVariantList& r : q(QStringLiteral("SELECT CustID, Advance FROM CM_Files"))) {
            const QString cust = txt(r[0]);
            if (lastBalance.contains(cust) && lastBalance.value(cust) != dec(r[1]))
                add("I5", QStringLiteral("CM_Files"), cust,
                    QStringLiteral("Advance %1 <> last balance %2")
                        .arg(dec(r[1]).toString(), lastBalance.value(cust).toString()));
        }
    }

    // I7, I8, I9
    void checkBills() {
        QHash<QString, std::pair<Decimal, Decimal>> charge; // id -> (max |due|,|paid|), ThisAdv
        QHash<QString, int> kindOf;
        for (const QVariantList& r : q(QStringLiteral("SELECT ChargeID, DealTotail, PaiedTotail, ThisAdv, BillKind "
                                                      "FROM TM_Details"))) {
            // The larger of due and paid is the ceiling for the bills, as either can be the
            // greater: due 50 and paid 60 allow bills up to 60. Absolute values let negative
            // charges use the same test.
            charge.insert(txt(r[0]), {std::max(dec(r[1]).abs(), dec(r[2]).abs()), dec(r[3])});
            kindOf.insert(txt(r[0]), r[4].toInt());
        }
        QHash<QString, Decimal> perKind, advance;
        for (const QVariantList& r : q(QStringLiteral("SELECT ChargeID, BillType, SumTotail, ATotail9 FROM TM_BillDetail "
                                                      "WHERE Canceled = 0 AND ChargeID IS NOT NULL AND ChargeID <> ''"))) {
            const QString id = txt(r[0]);
            // Kinds 1 and 2 are left out of the amount tests; bills of kind 1 charges have their
            // own check in checkReturnedBills. A bill whose charge is not found has no ceiling to
            // compare with.
            if (!charge.contains(id) || kindOf.value(id) == 1 || kindOf.value(id) == 2)
                continue;
            // Summed per charge and bill type, so with a ceiling of 60 one type may total 60 and
            // another type 60 as well, but two bills of 40 of one type are too much.
            perKind[id + u'|' + txt(r[1])] += dec(r[2]);
            if (r[1].toInt() == 3)
                advance[id] += dec(r[3]);
        }
        for (auto it = perKind.cbegin(); it != perKind.cend(); ++it) {
            const QString id = it.key().section(u'|', 0, 0);
            if (it.value().abs() > charge.value(id).first)
                add("I7", QStringLiteral("TM_BillDetail"), it.key(),
                    QStringLiteral("bills %1 exceed the charge %2").arg(it.value().toString(), charge.value(id).first.toString()));
        }
        // Type 3 bills must match the advance paid in exactly, not just stay below it. Only
        // charges that have such a bill are in the hash, so an advance without a bill is not
        // reported here.
        for (auto it = advance.cbegin(); it != advance.cend(); ++it)
            if (it.value() != charge.value(it.key()).second)
                add("I7", QStringLiteral("TM_BillDetail"), it.key(),
                    QStringLiteral("advance bills %1 <> ThisAdv %2").arg(it.value().toString(),
                                                                         charge.value(it.key()).second.toString()));
        // Bill types 2 and 3 are exempt from needing a number and a print date.
        rowsAre("I8", QStringLiteral("TM_BillDetail"),
                QStringLiteral("SELECT RecNo FROM TM_BillDetail WHERE Printed = 1 AND BillType NOT IN (2, 3) "
                               "AND (BillNo <= 0 OR PrintDate IS NULL)"),
                QStringLiteral("printed bill without number or date"));
        // Comparing the two truth values finds both faults at once: flagged without a checkout
        // row, and a checkout row without the flag.
        rowsAre("I9", QStringLiteral("TM_Details"),
                QStringLiteral("SELECT ChargeID FROM TM_Details WHERE (InvCreated = 1) <> (CheckRecNo IS NOT NULL)"),
                QStringLiteral("checkout flag and checkout row disagree"));
        rowsAre("I9", QStringLiteral("TM_Details"),
                QStringLiteral("SELECT t.ChargeID FROM TM_Details t WHERE t.CheckRecNo IS NOT NULL AND NOT EXISTS "
                               "(SELECT 1 FROM TM_Balances b WHERE b.RecNo = t.CheckRecNo)"),
                QStringLiteral("checked out under a checkout that does not exist"));
        // Cancelled bills are left out, because they need not follow the checkout of their charge;
        // the next but one test covers the opposite case of a bill checked and cancelled.
        rowsAre("I9", QStringLiteral("TM_BillDetail"),
                QStringLiteral("SELECT b.RecNo FROM TM_BillDetail b JOIN TM_Details t ON t.ChargeID = b.ChargeID "
                               "WHERE b.Canceled = 0 AND (t.InvCreated = 1) <> (b.Checked = 1)"),
                QStringLiteral("bill checked state differs from its charge"));
        rowsAre("I9", QStringLiteral("TM_BillDetail"),
                QStringLiteral("SELECT RecNo FROM TM_BillDetail WHERE Checked = 1 AND Canceled = 1"),
                QStringLiteral("bill both checked and cancelled"));
        // Each checkout's money figures and charge count, computed again from
        // the charges under it (bill counts are a record of the moment).
        const auto totals = CheckoutTotals::load(
            [this](const QString& sql, const QVariantMap& params) { return query(db, dialect, sql, params); },
            QStringLiteral("t.CheckRecNo IS NOT NULL"), {});
        // This list gives both the selected columns and their order, so cols[i] is always found at
        // r[2 + i]. The totals it is compared with were read through query as well, so charges
        // already in history are counted.
        const QStringList& cols = CheckoutTotals::moneyColumns();
        for (const QVariantList& r :
             q(QStringLiteral("SELECT RecNo, SumCheckCount, %1 FROM TM_Balances").arg(cols.join(QStringLiteral(", "))))) {
            const qint64 key = r[0].toLongLong();
            // A checkout with no charges under it gets an empty object here, with count 0 and zero
            // amounts, so any figure recorded on it is reported.
            const CheckoutTotals t = totals.value(key);
            if (r[1].toInt() != t.count())
                add("I9", QStringLiteral("TM_Balances"), txt(r[0]),
                    QStringLiteral("SumCheckCount %1 <> %2 charges under it").arg(r[1].toInt()).arg(t.count()));
            for (qsizetype i = 0; i < cols.size(); ++i)
                if (dec(r[2 + i]) != t.value(cols[i]))
                    add("I9", QStringLiteral("TM_Balances"), txt(r[0]),
                        QStringLiteral("%1 %2 <> recomputed %3")
                            .arg(cols[i], dec(r[2 + i]).toString(), t.value(cols[i]).toString()));
        }
    }

    // I8: a bill number once used stays used, the working and the history
    // bills together (per company, kind and invoice code; VAT invoices keep
    // their own range).
    void checkBillNumbersWithHistory() {
        // Cancelled bills are not filtered out, since their numbers stay used. COALESCE stands in
        // both the select and the grouping so that NULL and empty company or invoice codes fall
        // into one group.
        rowsAre("I8", QStringLiteral("TM_BillDetail"),
                QStringLiteral("SELECT COALESCE(CompCode, '') || ':' || CAST(BillType AS VARCHAR(10)) || ':' || "
                               "COALESCE(String8, '') || ':' || CAST(BillNo AS VARCHAR(20)) FROM V_TM_BillDetailAll "
                               "WHERE BillNo > 0 AND BillType <> 2 "
                               "GROUP BY COALESCE(CompCode, ''), BillType, COALESCE(String8, ''), BillNo "
                               "HAVING COUNT(*) > 1"),
                QStringLiteral("bill number used twice over working and history bills"));
    }

    // I11: the date windows of a company's periods are disjoint and run
    // forwards, so every date has at most one period.
    void checkPeriodWindows() {
        // Joining on a.RecNo < b.RecNo looks at each pair once and never at a period with itself.
        // Both ends belong to the window: January 1 to 31 and January 31 to February 28 are
        // reported, because the 31st would have two periods. Windows with a missing date are
        // skipped.
        rowsAre("I11", QStringLiteral("SY_MonthCheck"),
                QStringLiteral("SELECT a.CompCode || ':' || CAST(a.YearMonth AS VARCHAR(10)) || '/' || "
                               "CAST(b.YearMonth AS VARCHAR(10)) FROM SY_MonthCheck a JOIN SY_MonthCheck b "
                               "ON b.CompCode = a.CompCode AND a.RecNo < b.RecNo "
                               "WHERE a.BeginDate IS NOT NULL AND a.EndDate IS NOT NULL "
                               "AND b.BeginDate IS NOT NULL AND b.EndDate IS NOT NULL "
                               "AND date_text(a.BeginDate) <= date_text(b.EndDate) "
                               "AND date_text(b.BeginDate) <= date_text(a.EndDate)"),
                QStringLiteral("period windows of the company overlap"));
        // A window of a single day, with equal dates, is allowed.
        rowsAre("I11", QStringLiteral("SY_MonthCheck"),
                QStringLiteral("SELECT CompCode || ':' || CAST(YearMonth AS VARCHAR(10)) FROM SY_MonthCheck "
                               "WHERE date_text(BeginDate) > date_text(EndDate)"),
                QStringLiteral("period window ends before it begins"));
    }

    // I10
    void checkHolds() {
        // A row that is banked but not charged must be held by an open bank record or an open
        // consignment bill. A NULL HoldRef equals nothing in SQL, so such a row is reported as
        // well.
        for (const QString& t : {QStringLiteral("RE_DATA"), QStringLiteral("CH_WSTotail")})
            rowsAre("I10", t,
                    QStringLiteral("SELECT r.RecNo FROM %1 r WHERE r.Banked = 1 AND r.Charged = 0 "
                                   "AND NOT EXISTS (SELECT 1 FROM BK_History h WHERE h.HoldRef = r.HoldRef "
                                   "AND h.Succeed = '0') "
                                   "AND NOT EXISTS (SELECT 1 FROM BK_ConsignBill c WHERE c.HoldRef = r.HoldRef "
                                   "AND c.Succeed = '0')")
                        .arg(t),
                    QStringLiteral("held row without an open holder"));
        // An open bank holder owes what its held rows owe (in the channel it
        // was held in: late fees given up at hold time are 0 on the rows).
        QHash<QString, Decimal> heldDue;
        // Adds up the held rows per HoldRef. Sanitation rows are added to the same entry below, as
        // one holder can cover both kinds.
        for (const QVariantList& r : q(QStringLiteral("SELECT HoldRef, SumTotail FROM RE_DATA WHERE Banked = 1 "
                                                      "AND Charged = 0 AND HoldRef IS NOT NULL")))
            heldDue[txt(r[0])] += dec(r[1]);
        for (const QVariantList& r : q(QStringLiteral("SELECT HoldRef, WSTotail, WSLFTotail FROM CH_WSTotail "
                                                      "WHERE Banked = 1 AND Charged = 0 AND HoldRef IS NOT NULL")))
            heldDue[txt(r[0])] += dec(r[1]) + dec(r[2]);
        // A HoldRef without held rows reads as zero, so a holder that owes money for no rows is
        // reported. Open bank records with a due of zero are passed over; the consignment loop
        // below has no such exception.
        for (const QVariantList& r : q(QStringLiteral("SELECT RecNo, HoldRef, DealTotail FROM BK_History "
                                                      "WHERE Succeed = '0' AND DealTotail <> 0")))
            if (heldDue.value(txt(r[1])) != dec(r[2]))
                add("I10", QStringLiteral("BK_History"), txt(r[0]),
                    QStringLiteral("holder owes %1, its held rows %2").arg(dec(r[2]).toString(),
                                                                        heldDue.value(txt(r[1])).toString()));
        // An open consignment bill owes what its held rows owe.
        for (const QVariantList& r : q(QStringLiteral("SELECT RecNo, HoldRef, DealTotail FROM BK_ConsignBill "
                                                      "WHERE Succeed = '0'")))
            if (heldDue.value(txt(r[1])) != dec(r[2]))
                add("I10", QStringLiteral("BK_ConsignBill"), txt(r[0]),
                    QStringLiteral("bill owes %1, its held rows %2").arg(dec(r[2]).toString(),
                                                                      heldDue.value(txt(r[1])).toString()));
        QHash<QString, Decimal> paidOf;
        for (const QVariantList& r : q(QStringLiteral("SELECT ChargeID, PaiedTotail FROM TM_Details")))
            paidOf.insert(txt(r[0]), dec(r[1]));
        for (const QString& t : {QStringLiteral("BK_History"), QStringLiteral("BK_ConsignBill")})
            for (const QVariantList& r :
                 q(QStringLiteral("SELECT RecNo, ChargeID, PaiedTotail FROM %1 WHERE Succeed = '1'").arg(t))) {
                const QString id = txt(r[1]);
                // The contains test is needed because a missing charge would read as zero and
                // match a holder settled with 0. The amounts must agree exactly.
                if (!paidOf.contains(id) || paidOf.value(id) != dec(r[2]))
                    add("I10", t, txt(r[0]),
                        QStringLiteral("settled without its charge '%1' of %2").arg(id, dec(r[2]).toString()));
            }
    }

    // I7: a returned charge's money went back, so its bills are void; one
    // left valid would stand beside the bills of whatever collects the rows
    // again (two valid bills for one collected amount).
    void checkReturnedBills() {
        // A NULL Canceled counts as still valid. Here only the state of the bill matters, not its
        // amount, so even a bill within the charge's ceiling is reported.
        rowsAre("I7", QStringLiteral("TM_BillDetail"),
                QStringLiteral("SELECT b.RecNo FROM TM_BillDetail b JOIN TM_Details t ON t.ChargeID = b.ChargeID "
                               "WHERE t.BillKind = 1 AND COALESCE(b.Canceled, 0) = 0"),
                QStringLiteral("valid bill of a returned charge"));
    }

    // I10: the money a bank or a collector recorded. A bank holder's answer
    // is logged once ("bankanswer") and stays what the holder records; the
    // settlement posted it: a settled holder's charge took it (checked
    // above), a failed holder with money keeps it as a deposit under its
    // ChargeID with a note; a failed holder without money has no charge. A
    // failed consignment bill with money received keeps it likewise.
    void checkBankAnswers() {
        // A list per HoldRef instead of one amount, so a second logged answer can be noticed. They
        // are in LogID order, and the first is the one compared with the holder.
        QHash<QString, QList<Decimal>> answers;
        for (const QVariantList& r : q(QStringLiteral("SELECT HoldRef, Amount FROM TM_MoneyLog WHERE Action = 'bankanswer' "
                                                      "AND HoldRef IS NOT NULL ORDER BY LogID")))
            answers[txt(r[0])] << dec(r[1]);
        QHash<QString, Decimal> paidOf;
        for (const QVariantList& r : q(QStringLiteral("SELECT ChargeID, PaiedTotail FROM TM_Details")))
            paidOf.insert(txt(r[0]), dec(r[1]));
        const QString T = QStringLiteral("BK_History");
        for (const QVariantList& r : q(QStringLiteral("SELECT RecNo, HoldRef, Succeed, InDate, PaiedTotail, ChargeID, "
                                                      "Review FROM BK_History WHERE HoldRef IS NOT NULL"))) {
            const QString key = txt(r[0]);
            const QList<Decimal> logged = answers.value(txt(r[1]));
            // InDate tells whether the holder has received its answer; the paid amount cannot, as
            // an answer may carry no money.
            const bool answered = !r[3].isNull() && r[3].isValid();
            const Decimal paid = dec(r[4]);
            const QString state = txt(r[2]), charge = txt(r[5]);
            if (logged.size() > 1)
                add("I10", T, key, QStringLiteral("bank answer recorded %1 times").arg(logged.size()));
            // Holder and log must agree on whether there was an answer. InDate set with nothing
            // logged and a logged answer without InDate are both faults, and the message tells
            // which.
            if (answered != !logged.isEmpty())
                add("I10", T, key, answered ? QStringLiteral("answered without the answer in the money log")
                                            : QStringLiteral("an answer in the money log, none on the holder"));
            if (!logged.isEmpty() && logged.first() != paid)
                add("I10", T, key, QStringLiteral("the bank's recorded answer %1, the holder keeps %2")
                                       .arg(logged.first().toString(), paid.toString()));
            // A failed holder (state '2') with 50 taken needs three things: an existing charge
            // under its ChargeID, a paid amount of exactly 50 on it, and a note in Review.
            if (state == QLatin1String("2") && paid > Decimal(0) &&
                (!paidOf.contains(charge) || paidOf.value(charge) != paid || txt(r[6]).isEmpty()))
                add("I10", T, key, QStringLiteral("failed with %1 taken, kept as '%2' without its deposit or note")
                                       .arg(paid.toString(), charge));
            // The opposite case: nothing was taken, so a ChargeID here would point to a deposit
            // that should not exist.
            if (state == QLatin1String("2") && paid <= Decimal(0) && !charge.isEmpty())
                add("I10", T, key, QStringLiteral("failed without money but with charge '%1'").arg(charge));
        }
        // Consignment bills are tested only for the deposit; neither a logged answer nor a note is
        // asked for.
        for (const QVariantList& r : q(QStringLiteral("SELECT RecNo, ChargeID, PaiedTotail FROM BK_ConsignBill "
                                                      "WHERE Succeed = '2' AND PaiedTotail <> 0"))) {
            const QString charge = txt(r[1]);
            if (!paidOf.contains(charge) || paidOf.value(charge) != dec(r[2]))
                add("I10", QStringLiteral("BK_ConsignBill"), txt(r[0]),
                    QStringLiteral("failed with %1 received, kept as '%2' without its deposit")
                        .arg(dec(r[2]).toString(), charge));
        }
    }

    // I14
    void checkLateFeesAndVat() {
        // Without the parameter row the cap is off, and late fees are then only tested for being
        // negative.
        bool lfMax = false;
        for (const QVariantList& r : q(QStringLiteral("SELECT LFMax FROM SY_Params WHERE RecNo = 1")))
            lfMax = r[0].toInt() != 0;
        for (const QVariantList& r : q(QStringLiteral(
                 "SELECT RecNo, WRTotail, PRTotail, WRLFTotail, PRLFTotail, VATTotail FROM RE_DATA"))) {
            const Decimal wr = dec(r[1]), pr = dec(r[2]), wlf = dec(r[3]), plf = dec(r[4]), vat = dec(r[5]);
            // With the cap on, a late fee of 45 on a principal of 40 is reported. Water and sewage
            // are tested each against their own principal. A negative principal is raised to zero
            // first, so the late fee beside it must be 0.
            if (wlf < Decimal(0) || plf < Decimal(0) || (lfMax && (wlf > std::max(wr, Decimal(0)) ||
                                                                   plf > std::max(pr, Decimal(0)))))
                add("I14", QStringLiteral("RE_DATA"), txt(r[0]),
                    QStringLiteral("late fees %1 / %2 outside 0..principal %3 / %4")
                        .arg(wlf.toString(), plf.toString(), wr.toString(), pr.toString()));
            // VAT is a share of the water amount alone, so it may not exceed it whatever the late
            // fee setting is.
            if (vat < Decimal(0) || vat > std::max(wr, Decimal(0)))
                add("I14", QStringLiteral("RE_DATA"), txt(r[0]),
                    QStringLiteral("VAT share %1 outside 0..%2").arg(vat.toString(), wr.toString()));
        }
        rowsAre("I14", QStringLiteral("CH_WSTotail"),
                QStringLiteral("SELECT RecNo FROM CH_WSTotail WHERE WSLFTotail < 0"),
                QStringLiteral("negative late fee"));
        // Charged rows keep the late fees they were collected with.
        for (const QVariantList& r : q(QStringLiteral(
                 "SELECT l.ChargeID, l.RecNo, l.LFAmount, r.WRLFTotail, r.PRLFTotail FROM TM_ChargeRows l "
                 "JOIN RE_DATA r ON r.RecNo = l.RecNo WHERE l.RowKind = 'W' AND l.Active = 1")))
            if (dec(r[2]) != dec(r[3]) + dec(r[4]))
                add("I14", QStringLiteral("RE_DATA"), txt(r[1]),
                    QStringLiteral("late fees changed after collection by %1").arg(txt(r[0])));
        // The same comparison as for water rows above, but with one late fee column instead of
        // two. Both joins read the working fee table only, so links whose row has moved to history
        // are not compared here.
        for (const QVariantList& r : q(QStringLiteral(
                 "SELECT l.ChargeID, l.RecNo, l.LFAmount, r.WSLFTotail FROM TM_ChargeRows l "
                 "JOIN CH_WSTotail r ON r.RecNo = l.RecNo WHERE l.RowKind = 'S' AND l.Active = 1")))
            if (dec(r[2]) != dec(r[3]))
                add("I14", QStringLiteral("CH_WSTotail"), txt(r[1]),
                    QStringLiteral("late fee changed after collection by %1").arg(txt(r[0])));
    }
};

} // namespace money_invariants_cpp
} // namespace

// Answers an empty list when all checks agree. The selects run one after another, so the figures
// can only be expected to match if the data does not change in between.
QList<MoneyViolation> MoneyInvariants::check(QSqlDatabase db, const Dialect& dialect) {
    using namespace money_invariants_cpp;
    Checker c{db, dialect, {}};
    c.run();
    return c.out;
}

// One line per violation, such as "I3 RE_DATA [17]: ..." for row 17; an empty list gives an empty
// string. All four values go into a single arg call, so a percent sign inside a detail is not
// taken for a placeholder.
QString MoneyInvariants::describe(const QList<MoneyViolation>& violations) {
    QStringList lines;
    for (const MoneyViolation& v : violations)
        lines << QStringLiteral("%1 %2 [%3]: %4").arg(v.check, v.table, v.key, v.detail);
    return lines.join(u'\n');
}

// These letters must equal the RowKind values stored in TM_ChargeRows, which the selects above
// compare as literals. The letter 'P' for project payments has no case here.
QString MoneyInvariants::kindCode(RowKind kind) {
    switch (kind) {
    case RowKind::Water: return QStringLiteral("W");
    case RowKind::Sanitation: return QStringLiteral("S");
    case RowKind::Other: return QStringLiteral("O");
    }
    // Reached only by a value outside the listed kinds; the empty code matches none of the letters
    // used above.
    return QString();
}

} // namespace aq::server
