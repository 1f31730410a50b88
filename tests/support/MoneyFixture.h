#pragma once
// Money test support: the invariant assertion every money test ends with,
// and small builders of customers and fee rows.
//
//   EXPECT_MONEY_INVARIANTS(db);      // lists the violating rows on failure
//   addCustomer(db, "C1", "00", "50");
//   int r = addWaterRow(db, "C1", "00", "30.00");

#include "platform/appserver/db/Dialect.h"
#include "platform/appserver/money/MoneyInvariants.h"
#include "platform/common/ProviderConnection.h"
#include "platform/money/Exact.h"
#include "tests/support/TestDb.h"

#include <QDate>
#include <gtest/gtest.h>

namespace aq::test {

inline const server::Dialect& dialectOf(const TestDb& db) { return server::Dialect::forBackend(db.config().backend); }

inline QList<server::MoneyViolation> moneyViolations(const TestDb& db) {
    return server::MoneyInvariants::check(db.db(), dialectOf(db));
}

inline ::testing::AssertionResult moneyInvariantsHold(const TestDb& db) {
    const auto v = moneyViolations(db);
    if (v.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "money invariants broken:\n"
                                         << server::MoneyInvariants::describe(v).toStdString();
}

#define EXPECT_MONEY_INVARIANTS(db) EXPECT_TRUE(::aq::test::moneyInvariantsHold(db))

/// An amount as the database answers it (a Decimal, or its text where the
/// backend keeps it so) in Exact's text, so that both backends read alike.
inline QString exactText(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return Exact(v.value<Decimal>()).toString();
    return Exact::fromText(v.toString()).toString();
}

/// exactText(), or "null" where there is no amount at all.
inline QString exactTextOrNull(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return QStringLiteral("null");
    return exactText(v);
}

inline QVariant money(const char* text) { return QVariant::fromValue(Decimal::fromString(QString::fromLatin1(text))); }

inline void addCustomer(const TestDb& db, const QString& cust, const QString& company, const char* advance = "0") {
    db.exec(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, Advance, Enabled, DelFlag) "
                           "VALUES (:c, :n, :co, :a, 1, 0)"),
            {{QStringLiteral("c"), cust},
             {QStringLiteral("n"), QStringLiteral("用户") + cust},
             {QStringLiteral("co"), company},
             {QStringLiteral("a"), money(advance)}});
}

/// An issued, unpaid water row whose whole due is its water amount.
inline int addWaterRow(const TestDb& db, const QString& cust, const QString& company, const char* amount,
                       int yearMonth = QDate::currentDate().year() * 100 + QDate::currentDate().month()) {
    db.exec(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, "
                           "WRTotail, SumTotail) VALUES (:ym, :m, :c, :co, 1, 0, 0, :a, :a)"),
            {{QStringLiteral("ym"), yearMonth},
             {QStringLiteral("m"), cust + QStringLiteral("-M")},
             {QStringLiteral("c"), cust},
             {QStringLiteral("co"), company},
             {QStringLiteral("a"), money(amount)}});
    return db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
}

/// A cashier's charge of a water row paid in full and its first bill,
/// printed under the printer's number `printNo`.
struct PrintedBill {
    QString charge;
    qint64 bill = 0;
};
inline PrintedBill chargeAndPrint(ProviderConnection& cashier, const QString& code, const QString& cust, int recNo,
                                  const QString& amount, int printNo, const QString& note) {
    PrintedBill out;
    out.charge = cashier
                     .callProcedure(QStringLiteral("TM_RemitDATA"),
                                    {code, QStringLiteral("1999-01-01"), cust, QString::number(recNo), amount, 0,
                                     QVariant(), QStringLiteral("001"), note, QString()})
                     .data.rows.value(0)
                     .value(0)
                     .toString();
    if (out.charge.isEmpty())
        return out;
    const DataPacket bills =
        cashier.callProcedure(QStringLiteral("TM_SetInvDatas"), {out.charge, 0, 0, 0, QStringLiteral("False")}).data;
    if (bills.rows.isEmpty())
        return out;
    out.bill = bills.rows[0][0].toLongLong();
    cashier.callProcedure(QStringLiteral("TM_SetPrinted"), {out.charge, code, printNo, out.bill, QString()});
    return out;
}

/// An audited, unpaid sanitation row of ton x price plus a monthly amount.
inline int addSanitationRow(const TestDb& db, const QString& cust, const QString& company, const char* totail1,
                            const char* totail2, int yearMonth) {
    const Decimal t1 = Decimal::fromString(QString::fromLatin1(totail1));
    const Decimal t2 = Decimal::fromString(QString::fromLatin1(totail2));
    db.exec(QStringLiteral("INSERT INTO CH_WSTotail (MeterNo, CustID, CompCode, YearMonth, WSTotail1, WSTotail2, "
                           "WSTotail, Audited, Charged, Banked) VALUES (:m, :c, :co, :ym, :t1, :t2, :t, 1, 0, 0)"),
            {{QStringLiteral("m"), cust + QStringLiteral("-M")},
             {QStringLiteral("c"), cust},
             {QStringLiteral("co"), company},
             {QStringLiteral("ym"), yearMonth},
             {QStringLiteral("t1"), QVariant::fromValue(t1)},
             {QStringLiteral("t2"), QVariant::fromValue(t2)},
             {QStringLiteral("t"), QVariant::fromValue(t1 + t2)}});
    return db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM CH_WSTotail")).toInt();
}

/// spTM_ReFound as the refund dialog's wrapper sends it (TMainDM::RefundCharge:
/// the amounts and the pay kind as the money type) for a meter: water, water
/// late fee, sewage, sewage late fee, sanitation, then items 1-10; its
/// charge number.
inline QString refundAsWindow(ProviderConnection& c, const QString& meter, QList<const char*> amounts) {
    while (amounts.size() < 15)
        amounts << "0";
    Decimal sum;
    QVariantList a{meter, QString(), QStringLiteral("n"), QStringLiteral("a"), QStringLiteral("p"), QString(), QString()};
    for (const char* x : amounts) {
        const Decimal d = Decimal::fromString(QString::fromLatin1(x));
        a << QVariant::fromValue(d);
        sum += d;
    }
    a << QVariant::fromValue(sum) << QStringLiteral("x") << QStringLiteral("1999-01-01") << QStringLiteral("x")
      << QVariant::fromValue(Decimal(0)) << QStringLiteral("多收退还") << QStringLiteral("W01") << QStringLiteral("P01");
    return c.callProcedure(QStringLiteral("spTM_ReFound"), a).data.rows.value(0).value(0).toString();
}

inline QStringList violatedChecks(const QList<server::MoneyViolation>& v) {
    QStringList out;
    for (const auto& x : v)
        if (!out.contains(x.check))
            out << x.check;
    return out;
}

} // namespace aq::test
