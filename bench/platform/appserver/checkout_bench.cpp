// Checking out one cashier's 100 000 charges (AQ_BENCH_N) through
// TM_GetBalances in-process (one transaction: the record, the guarded close,
// the bills, the totals computed again from the closed charges), against the
// same updates as plain SQL (close the charges, mark the bills). Prints the
// ratio. Each side runs on its own copy of the charges.

#include "bench/support/BenchFill.h"
#include "bench/support/BenchSetup.h"
#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/MoneyFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

using aq::test::TestDb;

namespace {

// n charges of the cashier, one water row, link and bill each, dated today;
// `company` keeps the two copies apart.
void fill(const TestDb& db, const QString& company, int n, int offset) {
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery row(d), charge(d), link(d), bill(d);
    // The rows go in already charged and carrying their charge id, so row, charge, link and bill
    // all agree on 12.5 before anything is closed.
    row.prepare(QStringLiteral("INSERT INTO RE_DATA (RecNo, YearMonth, MeterNo, CustID, CompCode, Audited, Charged, "
                               "WRTotail, SumTotail, ChargeID) VALUES (?, 202601, 'M', 'B1', ?, 1, 1, 12.5, 12.5, ?)"));
    // InvCreated starts at 0, which is what marks a charge as still to be closed. The plain update
    // filters on it, and the final count relies on no charge of company 00 having 1 before the
    // procedure runs.
    charge.prepare(QStringLiteral("INSERT INTO TM_Details (RecNo, ChargeID, ChargeDate, ChargeUser, BillKind, TollType, "
                                  "CustID, CompCode, LastTotail, DealTotail, PaiedTotail, ThisAdv, ThisMinus, "
                                  "BalanceTotail, CashTotail, InvCreated) VALUES (?, ?, ?, 'admin', 0, '001', 'B1', ?, "
                                  "0, 12.5, 12.5, 0, 0, 0, 12.5, 0)"));
    link.prepare(QStringLiteral("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, Active) "
                                "VALUES (?, 'W', ?, 12.5, 1)"));
    bill.prepare(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, BillNo, Printed, Canceled, Checked, "
                                "CompCode, SumTotail) VALUES (?, 0, ?, 1, 0, 0, ?, 12.5)"));
    // One timestamp serves the whole copy. Both sides later select by a window of the current day,
    // so filling and closing have to happen on the same date.
    const QDateTime when = QDateTime::currentDateTime();
    for (int k = 0; k < n; ++k) {
        // The offset keeps the two copies from sharing record numbers. With n = 100000 the first
        // copy takes 1 to 100000 and the second, with offset 100000, starts at 100001, whose
        // charge id is 0000000000100001.
        const int recNo = offset + k + 1;
        const QString id = QStringLiteral("%1").arg(recNo, 16, 10, QLatin1Char('0'));
        aq::bench::execWith(row, {recNo, company, id});
        aq::bench::execWith(charge, {recNo, id, when, company});
        aq::bench::execWith(link, {id, recNo});
        aq::bench::execWith(bill, {id, recNo, company});
    }
    // The whole copy is loaded in one transaction, which spares a commit for each of its 4n
    // inserts.
    d.commit();
    if (db.isPostgres())
        QSqlQuery(d).exec(QStringLiteral("ANALYZE RE_DATA, TM_Details, TM_ChargeRows, TM_BillDetail"));
}

} // namespace

// Fills the two copies, closes company B2 by plain SQL and company 00 through the procedure, then
// counts the closed charges of 00. The exit code is 0 only when that count is n; the ratio has no
// limit set on it.
int main() {
    const int n = aq::bench::envInt("AQ_BENCH_N", 100000);
    TestDb db;
    aq::test::addCompany(db, QStringLiteral("B2"));
    fill(db, QStringLiteral("00"), n, 0);
    fill(db, QStringLiteral("B2"), n, n);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);

    // Plain SQL: the same closing updates, no record, no checks, no totals.
    QElapsedTimer t;
    // The plain time covers preparing the statements, both updates and the commit.
    t.start();
    {
        QSqlDatabase d = db.db();
        d.transaction();
        QSqlQuery q(d);
        // The window is half open, from the start of today up to but not including the start of
        // tomorrow, so a charge at any time today falls inside it.
        q.prepare(QStringLiteral("UPDATE TM_Details SET InvCreated = 1, CheckRecNo = 1 WHERE CompCode = 'B2' AND "
                                 "ChargeUser = 'admin' AND InvCreated = 0 AND ChargeDate >= ? AND ChargeDate < ?"));
        q.addBindValue(QDate::currentDate().startOfDay());
        q.addBindValue(QDate::currentDate().addDays(1).startOfDay());
        q.exec();
        // This has to follow the first update: it finds the bills through the CheckRecNo = 1 just
        // written, which the same transaction can already see. Run first, it would match no charge
        // from the fill and mark nothing.
        QSqlQuery(d).exec(QStringLiteral("UPDATE TM_BillDetail SET Checked = 1 WHERE CompCode = 'B2' AND Canceled = 0 "
                                         "AND ChargeID IN (SELECT ChargeID FROM TM_Details WHERE CheckRecNo = 1)"));
        d.commit();
    }
    const qint64 plain = t.nsecsElapsed();

    aq::LocalConnection conn(db.location());
    if (!aq::bench::loginAdmin(conn))
        return 1;
    // Restarted after the login, so opening the connection is not charged to the procedure.
    t.restart();
    // Company 00 is named here, which keeps the call on the copy the plain updates left alone. The
    // dates go as ISO text, today and tomorrow, the same two days that bound the plain update.
    const aq::CallResult r = conn.callProcedure(QStringLiteral("TM_GetBalances"),
                                                {QString(), today, tomorrow, QStringLiteral("00"), QString(), QString(),
                                                 QString(), 1});
    const qint64 procedure = t.nsecsElapsed();
    // The fill left every charge of 00 at InvCreated = 0, so each one counted here was closed by
    // the call.
    const int closed = db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details WHERE CompCode = '00' AND InvCreated = 1"))
                           .toInt();
    if (closed != n || r.data.rows.size() != 1)
        std::printf("expected %d closed charges, found %d\n", n, closed);
    std::printf("%s: %d charges: plain SQL %.1f ms, TM_GetBalances %.1f ms, ratio %.2f\n",
                aq::bench::backendName(db), n, plain / 1e6, procedure / 1e6,
                double(procedure) / double(plain));
    return closed == n ? 0 : 1;
}
