#pragma once
// Rows the database benchmarks lay down alike before they time anything,
// written by plain SQL in one transaction: customers with one issued
// reading row each, the (customer, row) pairs to post or compute, and
// log lines for the readers' benchmarks. Also the one-line binding of a
// prepared statement that the benchmarks' floors repeat, and the floor of a
// charge posting.

#include "tests/support/TestDb.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <utility>

namespace aq::bench {

/// Binds `values` in order to the prepared `query` and runs it.
inline bool execWith(QSqlQuery& query, std::initializer_list<QVariant> values) {
    for (const QVariant& v : values)
        query.addBindValue(v);
    return query.exec();
}

/// Now as the money log and the charges store it.
inline QString nowText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

/// `n` customers `prefix`0, `prefix`1 ... of company 00 without advance, and
/// one audited, uncharged reading row each (meter and customer the same
/// code). `rowColumns` and `rowValues` name and give the row's other columns;
/// `rowBound` are the values of their placeholders, the same for every row.
/// On PostgreSQL the tables in `analyze` are analysed afterwards.
inline void fillCustomerRows(const test::TestDb& db, const QString& prefix, int n, const QString& rowColumns,
                             const QString& rowValues, std::initializer_list<QVariant> rowBound,
                             const QString& analyze) {
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery cust(d), row(d);
    cust.prepare(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, Advance) VALUES (?, ?, '00', 0)"));
    row.prepare(QStringLiteral("INSERT INTO RE_DATA (MeterNo, CustID, CompCode, Audited, Charged, Banked, %1) "
                               "VALUES (?, ?, '00', 1, 0, 0, %2)")
                    .arg(rowColumns, rowValues));
    for (int c = 0; c < n; ++c) {
        const QString id = prefix + QString::number(c);
        execWith(cust, {id, id});
        row.addBindValue(id);
        row.addBindValue(id);
        for (const QVariant& v : rowBound)
            row.addBindValue(v);
        row.exec();
    }
    d.commit();
    if (db.isPostgres())
        QSqlQuery(d).exec(QStringLiteral("ANALYZE ") + analyze);
}

/// The (customer, row number) of every reading row of the customers whose
/// code starts with `prefix`, in the order of the rows.
inline QList<std::pair<QString, int>> customerRows(const test::TestDb& db, const QString& prefix) {
    QList<std::pair<QString, int>> out;
    QSqlQuery q(db.db());
    q.prepare(QStringLiteral("SELECT CustID, RecNo FROM RE_DATA WHERE CustID LIKE ? ORDER BY RecNo"));
    q.addBindValue(prefix + u'%');
    q.exec();
    while (q.next())
        out << std::pair{q.value(0).toString(), q.value(1).toInt()};
    return out;
}

/// `n` log lines of function 1001 ("进入窗口:用户档案 0" ...), eight columns
/// each, for the benchmarks that read many rows.
inline void fillLogs(const test::TestDb& db, int n) {
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery q(d);
    q.prepare(QStringLiteral("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, "
                             "slDesc) VALUES (0, ?, 'admin', 1001, 'PC', '10.0.0.1', ?)"));
    const QString now = nowText();
    for (int i = 0; i < n; ++i)
        execWith(q, {now, QStringLiteral("进入窗口:用户档案 %1").arg(i)});
    d.commit();
}

/// What posting a charge of 12.50 for one water row writes, as plain SQL
/// without the posting's reads and checks: the charge, its link to the row,
/// the row marked charged, the customer's advance and the money log line.
/// `requestIds`: the charge carries the caller's request id; `vatShare`:
/// the row keeps its VAT share, as the counter's postings do.
struct PlainPosting {
    PlainPosting(QSqlDatabase d, bool requestIds, bool vatShare)
        : charge(d), link(d), mark(d), adv(d), log(d), m_requestIds(requestIds) {
        charge.prepare(QStringLiteral("INSERT INTO TM_Details (ChargeID, ChargeDate, ChargeUser, BillKind, TollType, "
                                      "CustID, CompCode, LastTotail, DealTotail, PaiedTotail, ThisAdv, ThisMinus, "
                                      "BalanceTotail, CashTotail%1) VALUES (?, ?, 'admin', 0, '001', ?, '00', 0, 12.5, "
                                      "12.5, 0, 0, 0, 12.5%2)")
                           .arg(requestIds ? QStringLiteral(", RequestID") : QString(),
                                requestIds ? QStringLiteral(", ?") : QString()));
        link.prepare(QStringLiteral("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, Active) "
                                    "VALUES (?, 'W', ?, 12.5, 1)"));
        mark.prepare(QStringLiteral("UPDATE RE_DATA SET Charged = 1, ChargeID = ?%1 WHERE RecNo = ?")
                         .arg(vatShare ? QStringLiteral(", VATTotail = 12.5") : QString()));
        adv.prepare(QStringLiteral("UPDATE CM_Files SET Advance = 0 WHERE CustID = ?"));
        log.prepare(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, "
                                   "Amount) VALUES (?, 'admin', '00', ?, ?, 'collect', 12.5)"));
    }

    /// Writes charge `id` of customer `cust` for row `recNo` at `now`
    /// (`requestId` when the charges carry one).
    void write(const QString& id, const QString& now, const QString& cust, int recNo, const QString& requestId = {}) {
        if (m_requestIds)
            execWith(charge, {id, now, cust, requestId});
        else
            execWith(charge, {id, now, cust});
        execWith(link, {id, recNo});
        execWith(mark, {id, recNo});
        execWith(adv, {cust});
        execWith(log, {now, cust, id});
    }

    QSqlQuery charge, link, mark, adv, log;

private:
    bool m_requestIds;
};

} // namespace aq::bench
