// Posting one charge for each of N customers (default 100 000, AQ_BENCH_N),
// one transaction each, through TM_RemitDATA in-process with the counter's
// arguments (request id, VAT share), against the same inserts and updates as
// plain SQL. Prints the ratio.

#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/MoneyFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

using aq::test::TestDb;

namespace {

void fill(const TestDb& db, const QString& prefix, int n) {
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery cust(d), row(d);
    cust.prepare(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, Advance) VALUES (?, ?, '00', 0)"));
    row.prepare(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, "
                               "WRTotail, SumTotail) VALUES (?, ?, ?, '00', 1, 0, 0, 12.5, 12.5)"));
    const int ym = QDate::currentDate().year() * 100 + QDate::currentDate().month();
    for (int c = 0; c < n; ++c) {
        const QString id = prefix + QString::number(c);
        cust.addBindValue(id);
        cust.addBindValue(id);
        cust.exec();
        row.addBindValue(ym);
        row.addBindValue(id);
        row.addBindValue(id);
        row.exec();
    }
    d.commit();
    if (db.isPostgres())
        QSqlQuery(d).exec(QStringLiteral("ANALYZE CM_Files, RE_DATA, TM_Details, TM_ChargeRows, TM_MoneyLog"));
}

QList<std::pair<QString, int>> rowsOf(const TestDb& db, const QString& prefix) {
    QList<std::pair<QString, int>> out;
    QSqlQuery q(db.db());
    q.exec(QStringLiteral("SELECT CustID, RecNo FROM RE_DATA WHERE CustID LIKE '%1%' ORDER BY RecNo").arg(prefix));
    while (q.next())
        out << std::pair{q.value(0).toString(), q.value(1).toInt()};
    return out;
}

} // namespace

int main() {
    const int n = qEnvironmentVariableIsSet("AQ_BENCH_N") ? qEnvironmentVariableIntValue("AQ_BENCH_N") : 100000;
    TestDb db;
    fill(db, QStringLiteral("P"), n);
    fill(db, QStringLiteral("S"), n);

    // Plain SQL: what a posting writes, without its checks.
    QSqlDatabase d = db.db();
    QSqlQuery charge(d), link(d), mark(d), adv(d), log(d);
    charge.prepare(QStringLiteral("INSERT INTO TM_Details (ChargeID, ChargeDate, ChargeUser, BillKind, TollType, CustID, "
                                  "CompCode, LastTotail, DealTotail, PaiedTotail, ThisAdv, ThisMinus, BalanceTotail, "
                                  "CashTotail) VALUES (?, ?, 'admin', 0, '001', ?, '00', 0, 12.5, 12.5, 0, 0, 0, 12.5)"));
    link.prepare(QStringLiteral("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, Active) VALUES (?, 'W', ?, 12.5, 1)"));
    mark.prepare(QStringLiteral("UPDATE RE_DATA SET Charged = 1, ChargeID = ?, VATTotail = 12.5 WHERE RecNo = ?"));
    adv.prepare(QStringLiteral("UPDATE CM_Files SET Advance = 0 WHERE CustID = ?"));
    log.prepare(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, Amount) "
                               "VALUES (?, 'admin', '00', ?, ?, 'collect', 12.5)"));
    const auto plainRows = rowsOf(db, QStringLiteral("S"));
    QElapsedTimer t;
    t.start();
    qint64 seq = 9000000000000000LL;
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    for (const auto& [cust, recNo] : plainRows) {
        d.transaction();
        const QString id = QString::number(++seq);
        charge.addBindValue(id);
        charge.addBindValue(now);
        charge.addBindValue(cust);
        charge.exec();
        link.addBindValue(id);
        link.addBindValue(recNo);
        link.exec();
        mark.addBindValue(id);
        mark.addBindValue(recNo);
        mark.exec();
        adv.addBindValue(cust);
        adv.exec();
        log.addBindValue(now);
        log.addBindValue(cust);
        log.addBindValue(id);
        log.exec();
        d.commit();
    }
    const qint64 plain = t.nsecsElapsed();

    aq::LocalConnection conn(db.location());
    if (TestDb::loginAdmin(conn) != QStringLiteral("0")) {
        std::printf("login failed\n");
        return 1;
    }
    const auto rows = rowsOf(db, QStringLiteral("P"));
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
                db.isPostgres() ? "postgres" : "sqlite", n, plain / 1e9, posted / 1e9, double(posted) / double(plain),
                violations.isEmpty() ? "hold" : "BROKEN");
    return violations.isEmpty() ? 0 : 1;
}
