// Posting one charge for each of N customers (default 100 000, AQ_BENCH_N),
// one transaction each, through TM_RemitDATA in-process with the counter's
// arguments (request id, VAT share), against the same inserts and updates as
// plain SQL. Prints the ratio.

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

void fill(const TestDb& db, const QString& prefix, int n) {
    const int ym = QDate::currentDate().year() * 100 + QDate::currentDate().month();
    aq::bench::fillCustomerRows(db, prefix, n, QStringLiteral("YearMonth, WRTotail, SumTotail"),
                                QStringLiteral("?, 12.5, 12.5"), {ym},
                                QStringLiteral("CM_Files, RE_DATA, TM_Details, TM_ChargeRows, TM_MoneyLog"));
}

} // namespace

int main() {
    const int n = aq::bench::envInt("AQ_BENCH_N", 100000);
    TestDb db;
    fill(db, QStringLiteral("P"), n);
    fill(db, QStringLiteral("S"), n);

    // Plain SQL: what a posting writes, without its checks.
    QSqlDatabase d = db.db();
    aq::bench::PlainPosting posting(d, false, true);
    const auto plainRows = aq::bench::customerRows(db, QStringLiteral("S"));
    QElapsedTimer t;
    t.start();
    qint64 seq = 9000000000000000LL;
    const QString now = aq::bench::nowText();
    for (const auto& [cust, recNo] : plainRows) {
        d.transaction();
        const QString id = QString::number(++seq);
        posting.write(id, now, cust, recNo);
        d.commit();
    }
    const qint64 plain = t.nsecsElapsed();

    aq::LocalConnection conn(db.location());
    if (!aq::bench::loginAdmin(conn))
        return 1;
    const auto rows = aq::bench::customerRows(db, QStringLiteral("P"));
    t.restart();
    // As the counter posts: with a request id and the row's VAT share
    // (AQ_BENCH_SHORT_ARGS: without them, to see what they cost).
    const bool shortArgs = qEnvironmentVariableIsSet("AQ_BENCH_SHORT_ARGS");
    for (const auto& [cust, recNo] : rows) {
        QVariantList args{QString(), QString(), cust, QString::number(recNo), QStringLiteral("12.5"), 0, QVariant(),
                          QStringLiteral("001"), QString(), QString()};
        if (!shortArgs)
            args << QStringLiteral("bench-") + cust << QVariant() << QStringLiteral("%1:12.5").arg(recNo);
        conn.callProcedure(QStringLiteral("TM_RemitDATA"), args);
    }
    const qint64 posted = t.nsecsElapsed();
    const auto violations = aq::test::moneyViolations(db);
    std::printf("%s: %d postings: plain SQL %.1f s, TM_RemitDATA %.1f s, ratio %.2f; invariants %s\n",
                aq::bench::backendName(db), n, plain / 1e9, posted / 1e9, double(posted) / double(plain),
                violations.isEmpty() ? "hold" : "BROKEN");
    return violations.isEmpty() ? 0 : 1;
}
