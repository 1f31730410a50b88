// A batch-charge run over N customers (default 100 000, AQ_BENCH_N) in books
// of 1 000, as the batch charging wizard does it: each book listed by
// TM_BatQueryDATA, then its customers in pages of 200 (SY_RunPage), each
// page's advances read first (OA_GetLastAdvances); a page's row is the
// customer's TM_RemitDATA with the wizard's arguments (toll 001, a request
// id of the run), its VAT look-up (CM_GetCustIsVAT) and the water bill rows
// of the charge (TM_SetInvDatas), with the wizard's log line naming the
// charge, in-process. The floor, on
// customers of its own: the book's select, then the same rows written by
// plain SQL (the charge, its link, the row marked, the advance, the money
// log, the bill row, the log line), one transaction a page of 200 customers
// as the wizard's pages are. Book by book in alternating rounds (the wizard first in one,
// the floor first in the next). Prints both times, the ratio and the time
// per customer.

#include "bench/support/BenchFill.h"
#include "bench/support/BenchSetup.h"
#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/MoneyFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>
#include <functional>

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
        aq::bench::execWith(cust, {id, id, book(prefix, c)});
        aq::bench::execWith(row, {ym, id, id, book(prefix, c)});
    }
    d.commit();
    if (db.isPostgres())
        QSqlQuery(d).exec(QStringLiteral("ANALYZE CM_Files, RE_DATA, TM_Details, TM_ChargeRows, TM_MoneyLog"));
}

} // namespace

int main() {
    const int n = aq::bench::envInt("AQ_BENCH_N", 100000);
    TestDb db;
    fill(db, QStringLiteral("P"), n);
    fill(db, QStringLiteral("S"), n);

    // The floor: the book's select, then what each posting writes, without its checks.
    QSqlDatabase d = db.db();
    QSqlQuery list(d), bill(d), note(d);
    aq::bench::PlainPosting posting(d, true, false);
    list.prepare(QStringLiteral("SELECT * FROM RE_DATA WHERE AreaBook = ? AND Audited = 1 AND Charged = 0 AND Banked = 0 "
                                "ORDER BY CustID, MeterNo, YearMonth, RecNo"));
    bill.prepare(QStringLiteral("INSERT INTO TM_BillDetail (BillNo, BillType, Printed, Added, Canceled, Checked, ChargeID, "
                                "CustID, CompCode, SumTotail, Totail0, ChargeDate, ChargeUser, AreaBook) VALUES (0, 0, 0, "
                                "0, 0, 0, ?, ?, '00', 12.5, 12.5, ?, 'admin', ?)"));
    note.prepare(QStringLiteral("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, slDesc) "
                                "VALUES (0, ?, 'admin', 5003004, 'PC', '', ?)"));
    qint64 seq = 9000000000000000LL;
    const QString now = aq::bench::nowText();
    auto floorBook = [&](int b) {
        const QString code = book(QStringLiteral("S"), b * kBook);
        list.addBindValue(code);
        list.exec();
        QList<std::pair<QString, int>> rows;
        while (list.next())
            rows << std::pair{list.value(QStringLiteral("CustID")).toString(), list.value(QStringLiteral("RecNo")).toInt()};
        // One transaction a page of 200 customers, as the wizard's pages are.
        for (qsizetype k = 0; k < rows.size(); ++k) {
            const auto& [cust, recNo] = rows[k];
            if (k % 200 == 0)
                d.transaction();
            const QString id = QString::number(++seq);
            posting.write(id, now, cust, recNo, QStringLiteral("plain-") + id);
            aq::bench::execWith(bill, {id, cust, now, code});
            aq::bench::execWith(note, {now, QStringLiteral("批量收费,流水号:[%1],用户编号:[%2],实收金额:[12.50]").arg(id, cust)});
            if (k % 200 == 199 || k + 1 == rows.size())
                d.commit();
        }
    };

    aq::LocalConnection conn(db.location());
    if (!aq::bench::loginAdmin(conn))
        return 1;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    int posted = 0;
    auto wizardBook = [&](int b) {
        const aq::DataPacket rows =
            conn.callProcedure(QStringLiteral("TM_BatQueryDATA"), {0, QStringLiteral("001"), QString(),
                                                                  book(QStringLiteral("P"), b * kBook), today, 0, 0,
                                                                  today, 0, 0})
                .data;
        int cust = -1, rec = -1;
        for (int i = 0; i < rows.fields.size(); ++i) {
            if (rows.fields[i].name.compare(QStringLiteral("CustID"), Qt::CaseInsensitive) == 0)
                cust = i;
            if (rows.fields[i].name.compare(QStringLiteral("RecNo"), Qt::CaseInsensitive) == 0)
                rec = i;
        }
        constexpr int kPageRows = 200;
        const aq::Decimal paid = aq::Decimal::fromString(QStringLiteral("12.5"));
        const QVariantMap charge{{QStringLiteral("answerOf"), 0}}, vat{{QStringLiteral("answerOf"), 1}};
        for (qsizetype from = 0; from < rows.rows.size(); from += kPageRows) {
            const QList<aq::Row> page = rows.rows.mid(from, kPageRows);
            QStringList custs;
            for (const aq::Row& r : page)
                custs << r.value(cust).toString().trimmed();
            conn.callProcedure(QStringLiteral("OA_GetLastAdvances"), {custs.join(u';')});
            QVariantList sent;
            for (qsizetype k = 0; k < page.size(); ++k) {
                const QString custId = custs[k];
                sent << QVariantMap{
                    {QStringLiteral("c"),
                     QVariantList{QVariantMap{{QStringLiteral("p"), QStringLiteral("TM_RemitDATA")},
                                              {QStringLiteral("a"),
                                               QVariantList{QString(), QString(), custId, page[k].value(rec).toString(),
                                                            QVariant::fromValue(paid), 0, QVariant::fromValue(paid),
                                                            QStringLiteral("001"), QStringLiteral("批量收费"), QString(),
                                                            QStringLiteral("run-%1").arg(from + k + b * kBook)}}},
                                  QVariantMap{{QStringLiteral("f"), QStringLiteral("CM_GetCustIsVAT")},
                                              {QStringLiteral("a"), QVariantList{custId}}},
                                  QVariantMap{{QStringLiteral("p"), QStringLiteral("TM_SetInvDatas")},
                                              {QStringLiteral("a"), QVariantList{charge, 0, 0, 0, vat}}}}},
                    {QStringLiteral("l"),
                     QVariantList{QStringLiteral("批量收费,流水号:["), charge,
                                  QStringLiteral("],用户编号:[%1],实收金额:[12.50]").arg(custId)}},
                    {QStringLiteral("f"), QStringLiteral("批量收费失败,用户编号:[%1],实收金额:[12.50]").arg(custId)}};
            }
            const aq::CallResult answer = conn.callProcedure(QStringLiteral("SY_RunPage"), {5003004, sent});
            for (const aq::Row& r : answer.data.rows)
                if (r.value(1).toBool())
                    ++posted;
        }
    };

    QElapsedTimer t;
    qint64 plain = 0, batch = 0;
    for (int b = 0; b * kBook < n; ++b) {
        auto timed = [&](qint64& total, const std::function<void(int)>& side) {
            t.restart();
            side(b);
            total += t.nsecsElapsed();
        };
        if (b % 2 == 0) {
            timed(batch, wizardBook);
            timed(plain, floorBook);
        } else {
            timed(plain, floorBook);
            timed(batch, wizardBook);
        }
    }
    const qint64 bills = db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE CustID LIKE 'P%'")).toLongLong();
    const auto violations = aq::test::moneyViolations(db);
    std::printf("%s: %d customers (%d posted, %lld bill rows): floor %.1f s, batch run %.1f s, ratio %.2f, %.2f ms a "
                "customer; invariants %s\n",
                aq::bench::backendName(db), n, posted, bills, plain / 1e9, batch / 1e9,
                double(batch) / double(plain), batch / 1e6 / std::max(1, posted),
                violations.isEmpty() ? "hold" : "BROKEN");
    return violations.isEmpty() && posted == n ? 0 : 1;
}
