// Late fees for N issued rows (default 100 000, AQ_BENCH_N), one
// RE_SetLateFeesOne call per row as the batch dialog makes them, in-process,
// against the same updates (and money log rows) as plain SQL, one
// transaction per row each. Prints the ratio.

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

// Each row holds 100 under price code W1, dated 1 March 2026 through the one bound value. The date
// and the amount are what the fixed figures in the plain update are worked out from.
void fill(const TestDb& db, const QString& prefix, int n) {
    aq::bench::fillCustomerRows(db, prefix, n, QStringLiteral("YearMonth, ThisDate, WRCode, WRTotail, SumTotail"),
                                QStringLiteral("202603, ?, 'W1', 100, 100"), {QDateTime(QDate(2026, 3, 1), QTime())},
                                QStringLiteral("CM_Files, RE_DATA, TM_MoneyLog"));
}

} // namespace

// Sets up one fee rule and two sets of rows, prefix S for the plain updates and P for the
// procedure, and times them one after the other. Exit code 0 needs all n rows of P computed and no
// money invariant broken.
int main() {
    const int n = aq::bench::envInt("AQ_BENCH_N", 100000);
    TestDb db;
    db.exec(QStringLiteral("INSERT INTO CH_LateFees (LFCode, LFName, CalcType, CalcRatio, CalcPrice, IncCalc, MinTotail, "
                           "MaxTotail, BeginType, BeginDay, EndType, LFScale) VALUES ('D05', 'D05', 0, 0.5, 0, 0, 0, 0, "
                           "2, 1, 0, 2)"));
    // Ties price code W1 to fee rule D05 through WRLFCode; the filled rows carry W1, so this is
    // their link to the rule.
    db.exec(QStringLiteral("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice, WRLFCode) VALUES ('00', 'W1', 'W1', "
                           "1, 'D05')"));
    fill(db, QStringLiteral("P"), n);
    fill(db, QStringLiteral("S"), n);

    // Plain SQL: what the procedure writes for a row, without its reads,
    // locks and checks.
    QSqlDatabase d = db.db();
    QSqlQuery update(d), log(d);
    // The figures are fixed to match the setup: 1 to 11 March is 10 days, 0.5 percent of 100 is
    // 0.5 a day, so the fee is 5 and the sum 105. A change to the rule, the amount or either date
    // has to be carried over here and to the log row's amount.
    update.prepare(QStringLiteral("UPDATE RE_DATA SET WRLFTotail = 5, PRLFTotail = 0, LFDate = ?, LFDays = 10, "
                                  "SumTotail = 105 WHERE RecNo = ?"));
    log.prepare(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, Action, Amount, Detail) "
                               "VALUES (?, 'admin', '00', ?, 'latefee', 5, 'RE_DATA')"));
    const QDateTime cutOff(QDate(2026, 3, 11), QTime());
    const QString now = aq::bench::nowText();
    // The row list is read before the timer starts, as it is for the procedure, so finding the
    // rows counts for neither side.
    const auto plainRows = aq::bench::customerRows(db, QStringLiteral("S"));
    QElapsedTimer t;
    t.start();
    for (const auto& [cust, recNo] : plainRows) {
        // Committing row by row makes the plain side pay for n commits; one transaction around the
        // loop would make it look much cheaper.
        d.transaction();
        aq::bench::execWith(update, {cutOff, recNo});
        aq::bench::execWith(log, {now, cust});
        d.commit();
    }
    const qint64 plain = t.nsecsElapsed();

    aq::LocalConnection conn(db.location());
    if (!aq::bench::loginAdmin(conn))
        return 1;
    const auto rows = aq::bench::customerRows(db, QStringLiteral("P"));
    t.restart();
    // The replies are not looked at, so a call that fails shows up only in the count below. The
    // date is the same 11 March as the plain side's cut-off.
    for (const auto& [cust, recNo] : rows)
        conn.callProcedure(QStringLiteral("RE_SetLateFeesOne"), {recNo, QStringLiteral("2026-03-11"), 0});
    const qint64 computed = t.nsecsElapsed();
    QSqlQuery check(d);
    // LIKE 'P%' leaves out the S rows, where the plain update also wrote 10 days.
    check.exec(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE CustID LIKE 'P%' AND LFDays = 10"));
    check.next();
    const int done = check.value(0).toInt();
    const auto violations = aq::test::moneyViolations(db);
    std::printf("%s: %d rows: plain SQL %.1f s, RE_SetLateFeesOne %.1f s, ratio %.2f; %d rows computed; invariants %s\n",
                aq::bench::backendName(db), n, plain / 1e9, computed / 1e9, double(computed) / double(plain),
                done, violations.isEmpty() ? "hold" : "BROKEN");
    return violations.isEmpty() && done == n ? 0 : 1;
}
