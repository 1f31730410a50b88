// The counter's customer lookup among N customers (default 100 000,
// AQ_BENCH_N), each with a meter, two unpaid month rows and a sanitation
// row: K lookups (default 2 000, AQ_BENCH_K) through GetCustDatas
// in-process (the customer select, TM_QueryDATA with the fold,
// TM_WsQueryDATA) against the same three selects as plain SQL. Prints the
// ratio.

#include "bench/support/BenchSetup.h"
#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/MoneyFixture.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

using aq::test::TestDb;

namespace {

// Gives every customer c the id L plus c in 8 digits, one meter named after it with -M, two month
// rows and one sanitation row, all in one transaction. Month and sanitation rows are audited and
// neither charged nor banked, the state the plain selects ask for. The lookups build their ids in
// the same format, so the two must change together.
void fill(const TestDb& db, int n) {
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery cust(d), meter(d), row(d), ws(d);
    cust.prepare(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, Advance) VALUES (?, ?, '00', 0)"));
    meter.prepare(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                                 "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, "
                                 "Sources, LevelCode, MeterName) VALUES (?, ?, 'DN15', 'S1', '2020-01-01', '', '1', "
                                 "'W1', 100, 'P1', 0, 4, 0, 0, '00', '', '', '', '')"));
    row.prepare(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, "
                               "WRTotail, SumTotail) VALUES (?, ?, ?, '00', 1, 0, 0, 12.5, 12.5)"));
    ws.prepare(QStringLiteral("INSERT INTO CH_WSTotail (MeterNo, CustID, CompCode, YearMonth, WSTotail1, WSTotail2, "
                              "WSTotail, Audited, Charged, Banked) VALUES (?, ?, '00', 202402, 3, 0, 3, 1, 0, 0)"));
    for (int c = 0; c < n; ++c) {
        const QString id = QStringLiteral("L%1").arg(c, 8, 10, QLatin1Char('0'));
        cust.addBindValue(id);
        cust.addBindValue(id);
        cust.exec();
        meter.addBindValue(id + QStringLiteral("-M"));
        meter.addBindValue(id);
        // An insert that fails for one customer would probably fail for all, so the error is
        // printed for the first customer only instead of n times. The sanitation insert below does
        // the same.
        if (!meter.exec() && c == 0)
            std::printf("meter: %s\n", qPrintable(meter.lastError().text()));
        for (int ym : {202401, 202402}) {
            row.addBindValue(ym);
            row.addBindValue(id + QStringLiteral("-M"));
            row.addBindValue(id);
            row.exec();
        }
        ws.addBindValue(id + QStringLiteral("-M"));
        ws.addBindValue(id);
        if (!ws.exec() && c == 0)
            std::printf("sanitation: %s\n", qPrintable(ws.lastError().text()));
    }
    d.commit();
    if (db.isPostgres())
        QSqlQuery(d).exec(QStringLiteral("ANALYZE CM_Files, CM_Meters, RE_DATA, CH_WSTotail"));
}

// Runs a prepared query whose values are already bound and steps through every row, so the time
// includes fetching and not just execution. A query that fails gives 0, since next() then returns
// false.
int readAll(QSqlQuery& q) {
    int rows = 0;
    q.exec();
    while (q.next())
        ++rows;
    return rows;
}

} // namespace

// Draws the ids once and sends the same list in the same order through both sides, plain selects
// first. A lookup counts as served when GetCustDatas returns 3, and the exit code is 0 only if all
// k were served.
int main() {
    const int n = aq::bench::envInt("AQ_BENCH_N", 100000);
    const int k = aq::bench::envInt("AQ_BENCH_K", 2000);
    TestDb db;
    QSqlQuery(db.db()).exec(QStringLiteral("UPDATE SY_Params SET WSToll = 1"));
    fill(db, n);
    QList<QString> picks;
    // The fixed seed makes every run with the same n and k look up the same customers, so results
    // can be compared between runs. An id may be drawn more than once.
    QRandomGenerator rng(48);
    // bounded(n) gives 0 to n - 1, exactly the customers filled. A draw of 42 becomes L00000042.
    for (int i = 0; i < k; ++i)
        picks << QStringLiteral("L%1").arg(int(rng.bounded(n)), 8, 10, QLatin1Char('0'));

    QSqlDatabase d = db.db();
    QSqlQuery cust(d), months(d), ws(d);
    // The inner join means a customer without a meter would give no row, which is why the fill
    // adds one for each. The left join keeps the customer even when no cycle matches the meter's
    // code.
    cust.prepare(QStringLiteral("SELECT F.CustID, F.PayKind, F.BillKind, F.FullName, F.Address, F.Advance, F.CompCode, "
                                "F.IsVAT, C.CycleName FROM CM_Files F INNER JOIN CM_Meters M ON F.CustID = M.CustID "
                                "LEFT OUTER JOIN RE_Cycle C ON M.Cycle = C.CycleCode WHERE F.CustID = ?"));
    months.prepare(QStringLiteral("SELECT * FROM RE_DATA WHERE CustID = ? AND Audited = 1 AND Charged = 0 AND Banked = 0 "
                                  "ORDER BY MeterNo, YearMonth, RecNo"));
    ws.prepare(QStringLiteral("SELECT RecNo, CustID, MeterNo, YearMonth, WSTon1, WSPrice1, WSTotail1, WSPrice2, WSTotail2, "
                              "WSTotail, WSLFTotail, WSDesc, CompCode FROM CH_WSTotail WHERE CustID = ? AND Audited = 1 "
                              "AND Charged = 0 AND Banked = 0 ORDER BY MeterNo, YearMonth, RecNo"));
    QElapsedTimer t;
    t.start();
    int plainRows = 0;
    for (const QString& id : picks) {
        // Each query has a single placeholder, the customer id. From the filled data a lookup
        // reads one customer row, two month rows and one sanitation row, so 2000 lookups should
        // report about 8000 rows.
        for (QSqlQuery* q : {&cust, &months, &ws}) {
            q->addBindValue(id);
            plainRows += readAll(*q);
        }
    }
    const qint64 plain = t.nsecsElapsed();

    aq::LocalConnection conn(db.location());
    if (!aq::bench::loginAdmin(conn))
        return 1;
    // A request for a stored statement carries its parameters by name, while the procedure request
    // below passes its arguments by position. GetCustDatas takes both shapes in one call.
    auto statement = [](const QString& id) {
        return QVariantMap{{QStringLiteral("statement"), QStringLiteral("CM_Files.counterLookup")},
                           {QStringLiteral("params"), QVariantMap{{QStringLiteral("cust"), id}}}};
    };
    auto procedure = [](const char* name, const QString& id) {
        return QVariantMap{{QStringLiteral("procedure"), QString::fromLatin1(name)},
                           {QStringLiteral("args"), QVariantList{id}}};
    };
    t.restart();
    int served = 0;
    for (const QString& id : picks) {
        // A fresh list for each lookup, so answers do not pile up over the run. Its contents are
        // not read here; only the returned number is checked.
        QVariantList out;
        const int found = conn.callMethod(QStringLiteral("GetCustDatas"),
                                          {statement(id), procedure("TM_QueryDATA", id), procedure("TM_WsQueryDATA", id)},
                                          &out)
                              .toInt();
        // Three requests go out with each call and 3 is the answer expected. Failures are printed
        // only when AQ_BENCH_DEBUG is set, and only until the first lookup succeeds.
        if (found == 3)
            ++served;
        else if (served == 0 && qEnvironmentVariableIsSet("AQ_BENCH_DEBUG"))
            std::printf("%s answered %d\n", qPrintable(id), found);
    }
    const qint64 looked = t.nsecsElapsed();
    std::printf("%s: %d lookups among %d customers: plain SQL %.2f s (%d rows), GetCustDatas %.2f s, ratio %.2f; %s\n",
                aq::bench::backendName(db), k, n, plain / 1e9, plainRows, looked / 1e9,
                double(looked) / double(plain), served == k ? "every lookup answered 3" : "LOOKUPS FAILED");
    return served == k ? 0 : 1;
}
