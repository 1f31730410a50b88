// A batch-charge run over N customers (default 100 000, AQ_BENCH_N) in books
// of 1 000: each book listed by TM_BatQueryDATA, then one TM_RemitDATA per
// customer with the wizard's arguments (toll 001, a request id of the run),
// one transaction each, in-process; against the same inserts and updates as
// plain SQL. Prints the ratio and the time per customer.

#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/MoneyFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

using aq::test::TestDb;

namespace {

constexpr int kBook = 1000;

QString book(const QString& prefix, int c) { return prefix + QStringLiteral("-%1").arg(c / kBook); }

void fill(const TestDb& db, const QString& prefix, int n) {
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery cust(d), row(d);
    cust.prepare(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, AreaBook, Advance) "
                                "VALUES (?, ?, '00', ?, 0)"));
    row.prepare(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, Audited, Charged, "
                               "Banked, WRTotail, SumTotail) VALUES (?, ?, ?, '00', ?, 1, 0, 0, 12.5, 12.5)"));
    const int ym = QDate::currentDate().year() * 100 + QDate::currentDate().month();
    for (int c = 0; c < n; ++c) {
        const QString id = prefix + QString::number(c);
        cust.addBindValue(id);
        cust.addBindValue(id);
        cust.addBindValue(book(prefix, c));
        cust.exec();
        row.addBindValue(ym);
        row.addBindValue(id);
        row.addBindValue(id);
        row.addBindValue(book(prefix, c));
        row.exec();
    }
    d.commit();
    if (db.isPostgres())
        QSqlQuery(d).exec(QStringLiteral("ANALYZE CM_Files, RE_DATA, TM_Details, TM_ChargeRows, TM_MoneyLog"));
}

} // namespace

int main() {
    const int n = qEnvironmentVariableIsSet("AQ_BENCH_N") ? qEnvironmentVariableIntValue("AQ_BENCH_N") : 100000;
    TestDb db;
    fill(db, QStringLiteral("P"), n);
    fill(db, QStringLiteral("S"), n);

    // Plain SQL: the book's select, then what each posting writes, without its checks.
    QSqlDatabase d = db.db();
    QSqlQuery list(d), charge(d), link(d), mark(d), adv(d), log(d);
    list.prepare(QStringLiteral("SELECT * FROM RE_DATA WHERE AreaBook = ? AND Audited = 1 AND Charged = 0 AND Banked = 0 "
                                "ORDER BY CustID, MeterNo, YearMonth, RecNo"));
    charge.prepare(QStringLiteral("INSERT INTO TM_Details (ChargeID, ChargeDate, ChargeUser, BillKind, TollType, CustID, "
                                  "CompCode, LastTotail, DealTotail, PaiedTotail, ThisAdv, ThisMinus, BalanceTotail, "
                                  "CashTotail, RequestID) VALUES (?, ?, 'admin', 0, '001', ?, '00', 0, 12.5, 12.5, 0, 0, "
                                  "0, 12.5, ?)"));
    link.prepare(QStringLiteral("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, Active) VALUES (?, 'W', ?, 12.5, 1)"));
    mark.prepare(QStringLiteral("UPDATE RE_DATA SET Charged = 1, ChargeID = ? WHERE RecNo = ?"));
    adv.prepare(QStringLiteral("UPDATE CM_Files SET Advance = 0 WHERE CustID = ?"));
    log.prepare(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, Amount) "
                               "VALUES (?, 'admin', '00', ?, ?, 'collect', 12.5)"));
    QElapsedTimer t;
    t.start();
    qint64 seq = 9000000000000000LL;
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    for (int b = 0; b * kBook < n; ++b) {
        list.addBindValue(book(QStringLiteral("S"), b * kBook));
        list.exec();
        QList<std::pair<QString, int>> rows;
        while (list.next())
            rows << std::pair{list.value(QStringLiteral("CustID")).toString(), list.value(QStringLiteral("RecNo")).toInt()};
        for (const auto& [cust, recNo] : rows) {
            d.transaction();
            const QString id = QString::number(++seq);
            charge.addBindValue(id);
            charge.addBindValue(now);
            charge.addBindValue(cust);
            charge.addBindValue(QStringLiteral("plain-") + id);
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
    }
    const qint64 plain = t.nsecsElapsed();

    aq::LocalConnection conn(db.location());
    if (TestDb::loginAdmin(conn) != QStringLiteral("0")) {
        std::printf("login failed\n");
        return 1;
    }
    t.restart();
    int posted = 0;
    for (int b = 0; b * kBook < n; ++b) {
        const aq::DataPacket rows =
            conn.callProcedure(QStringLiteral("TM_BatQueryDATA"),
                               {0, QStringLiteral("001"), QString(), book(QStringLiteral("P"), b * kBook),
                                QDate::currentDate().toString(Qt::ISODate), 0, 0,
                                QDate::currentDate().toString(Qt::ISODate), 0, 0})
                .data;
        int cust = -1, rec = -1;
        for (int i = 0; i < rows.fields.size(); ++i) {
            if (rows.fields[i].name.compare(QStringLiteral("CustID"), Qt::CaseInsensitive) == 0)
                cust = i;
            if (rows.fields[i].name.compare(QStringLiteral("RecNo"), Qt::CaseInsensitive) == 0)
                rec = i;
        }
        for (const aq::Row& r : rows.rows) {
            conn.callProcedure(QStringLiteral("TM_RemitDATA"),
                               {QString(), QString(), r.value(cust).toString(), r.value(rec).toString(),
                                QStringLiteral("12.5"), 0, QStringLiteral("12.5"), QStringLiteral("001"),
                                QStringLiteral("批量收费"), QString(), QStringLiteral("run-%1").arg(++posted)});
        }
    }
    const qint64 batch = t.nsecsElapsed();
    const auto violations = aq::test::moneyViolations(db);
    std::printf("%s: %d customers (%d posted): plain SQL %.1f s, batch run %.1f s, ratio %.2f, %.2f ms a customer; "
                "invariants %s\n",
                db.isPostgres() ? "postgres" : "sqlite", n, posted, plain / 1e9, batch / 1e9,
                double(batch) / double(plain), batch / 1e6 / std::max(1, posted),
                violations.isEmpty() ? "hold" : "BROKEN");
    return violations.isEmpty() && posted == n ? 0 : 1;
}
