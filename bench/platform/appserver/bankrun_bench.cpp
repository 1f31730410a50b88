// A bank run of N customers (default 100 000, AQ_BENCH_N), in-process: the
// listing (BK_Out_Sum), one hold per customer (BK_SetBanked), the issued
// run listed again and its file written by the file engine; then the return
// file imported (BK_ImportFiles) and settled (BK_RemitDATA) one customer
// each. Against the same writes as plain SQL: holder row and held row per
// customer, the file from one select; the answer stored, then charge, link,
// row, holder and log per customer. Prints both ratios.

#include "MainFrm/bank/BankFileEngine.h"
#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/MoneyFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

using aq::test::TestDb;

namespace {

// Creates n customers at one bank, each with one audited, uncharged row of 12.5 for the current
// month. Everything goes into a single transaction, because a commit per insert would dominate the
// setup time. The prefix keeps the two groups apart, so later queries can select one with LIKE
// 'P%' or 'S%'.
void fill(const TestDb& db, const QString& prefix, const QString& bank, int n) {
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery cust(d), row(d);
    cust.prepare(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, Advance, BankCode, AccName, Accounts, "
                                "AccKinds) VALUES (?, ?, '00', 0, ?, ?, ?, 0)"));
    row.prepare(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, "
                               "WRTotail, SumTotail) VALUES (?, ?, ?, '00', 1, 0, 0, 12.5, 12.5)"));
    // Year and month as one number: July 2030 gives 2030 * 100 + 7 = 203007. main() builds its own
    // ym the same way, and the two must agree or the listing looks for a month without rows.
    const int ym = QDate::currentDate().year() * 100 + QDate::currentDate().month();
    for (int c = 0; c < n; ++c) {
        // Zero padding to eight digits makes text order equal number order: prefix P and c = 42
        // give P00000042. The same id serves as customer, name and meter number.
        const QString id = prefix + QStringLiteral("%1").arg(c, 8, 10, QLatin1Char('0'));
        // Values bind by position, and each exec() starts the positions again, so these calls must
        // follow the order of the question marks.
        cust.addBindValue(id);
        cust.addBindValue(id);
        cust.addBindValue(bank);
        cust.addBindValue(id);
        cust.addBindValue(QStringLiteral("6222") + id);
        cust.exec();
        row.addBindValue(ym);
        row.addBindValue(id);
        row.addBindValue(id);
        row.exec();
    }
    // The commit comes before ANALYZE so that PostgreSQL plans the measured statements with
    // statistics of the filled tables rather than of empty ones.
    d.commit();
    if (db.isPostgres())
        QSqlQuery(d).exec(QStringLiteral("ANALYZE CM_Files, RE_DATA, BK_History, TM_Details, TM_ChargeRows"));
}

// The file format shared by both sides, so that writing the file costs them the same work: an
// 18-character customer column and a 12-character amount, 30 in all. The bracketed descriptions
// refer to query fields, which is why the plain side names its pairs 用户编号 and 应扣金额.
QList<aq::bank::LayoutRow> layout() {
    aq::bank::LayoutRow cust, amount;
    cust.colSeq = 1;
    cust.colDesc = QStringLiteral("[用户编号]");
    cust.colLength = 18;
    amount.colSeq = 2;
    amount.colDesc = QStringLiteral("[应扣金额]");
    amount.dataType = QStringLiteral("数值型");
    amount.colLength = 12;
    amount.colAlign = QStringLiteral("右对齐");
    amount.spaceFill = QStringLiteral("0");
    return {cust, amount};
}

// Turns a provider packet into the name and value pairs the file engine takes, keeping the column
// order. Names come from the packet's fields and values from the same index in the row.
QList<aq::bank::QueryRow> fileRows(const aq::DataPacket& p) {
    QList<aq::bank::QueryRow> out;
    for (const aq::Row& r : p.rows) {
        aq::bank::QueryRow q;
        for (int f = 0; f < p.fields.size(); ++f)
            q << qMakePair(p.fields[f].name, r.value(f));
        out << q;
    }
    return out;
}

} // namespace

int main() {
    // Qt reads a value that isn't a number as 0, which makes an empty run.
    const int n = qEnvironmentVariableIsSet("AQ_BENCH_N") ? qEnvironmentVariableIntValue("AQ_BENCH_N") : 100000;
    TestDb db;
    QSqlDatabase d = db.db();
    QSqlQuery(d).exec(QStringLiteral("INSERT INTO BK_Banks (RecNo, BankCode, BankName, OtherTotal) VALUES "
                                     "(1, 'BP', 'P', 0), (2, 'BS', 'S', 0)"));
    // Each side needs its own customers, since settling marks their rows as charged and they can't
    // be used twice. Both groups are filled before any timing, so the two sides work on customer
    // and row tables of the same size.
    fill(db, QStringLiteral("P"), QStringLiteral("BP"), n);
    fill(db, QStringLiteral("S"), QStringLiteral("BS"), n);
    const QDate day = QDate::currentDate();
    const QString dayText = day.toString(Qt::ISODate);
    const int ym = day.year() * 100 + day.month();

    // Plain SQL: the same writes without the checks.
    QElapsedTimer t;
    // Customer and RecNo pairs for the plain side, read before the clock starts. RecNo is assigned
    // by the database during fill(), so it has to be looked up.
    QList<std::pair<QString, int>> plainRows;
    {
        QSqlQuery q(d);
        q.exec(QStringLiteral("SELECT CustID, RecNo FROM RE_DATA WHERE CustID LIKE 'S%' ORDER BY CustID"));
        while (q.next())
            plainRows << std::pair{q.value(0).toString(), q.value(1).toInt()};
    }
    t.start();
    QSqlQuery holder(d), held(d);
    holder.prepare(QStringLiteral("INSERT INTO BK_History (CompCode, BankCode, CustID, YearMonth, OutDate, DealTotail, "
                                  "SumTotail, Succeed, HoldRef) VALUES ('00', 'BS', ?, ?, ?, 12.5, 12.5, '0', ?)"));
    held.prepare(QStringLiteral("UPDATE RE_DATA SET Banked = 1, HoldRef = ? WHERE RecNo = ?"));
    // One transaction per customer, to match the procedures, which are also called once per
    // customer. The holder row and the held row share a reference, such as S-S00000042, and the
    // later answer and settle updates find the holder by it.
    for (const auto& [cust, recNo] : plainRows) {
        d.transaction();
        holder.addBindValue(cust);
        holder.addBindValue(ym);
        holder.addBindValue(day.startOfDay());
        holder.addBindValue(QStringLiteral("S-") + cust);
        holder.exec();
        held.addBindValue(QStringLiteral("S-") + cust);
        held.addBindValue(recNo);
        held.exec();
        d.commit();
    }
    {
        QSqlQuery q(d);
        q.exec(QStringLiteral("SELECT CustID, SumTotail FROM BK_History WHERE BankCode = 'BS' ORDER BY CustID"));
        QList<aq::bank::QueryRow> rows;
        // The amount passes through text into aq::Decimal, so the file engine receives a decimal
        // whatever type the driver returned.
        while (q.next())
            rows << aq::bank::QueryRow{qMakePair(QStringLiteral("用户编号"), q.value(0)),
                                       qMakePair(QStringLiteral("应扣金额"),
                                                 QVariant::fromValue(aq::Decimal::fromString(q.value(1).toString())))};
        aq::bank::WriteCollectionFile(rows, layout());
    }
    // Covers the holds and the file together, the same span that procHold measures for the
    // procedures.
    const qint64 plainHold = t.nsecsElapsed();
    t.restart();
    QSqlQuery answer(d), charge(d), link(d), mark(d), settle(d), log(d);
    answer.prepare(QStringLiteral("UPDATE BK_History SET InDate = ?, PaiedTotail = 12.5, BankFlag = '0000' WHERE HoldRef = ?"));
    charge.prepare(QStringLiteral("INSERT INTO TM_Details (ChargeID, ChargeDate, ChargeUser, BillKind, TollType, CustID, "
                                  "CompCode, LastTotail, DealTotail, PaiedTotail, ThisAdv, ThisMinus, BalanceTotail, "
                                  "BankTotail) VALUES (?, ?, 'admin', 0, '002', ?, '00', 0, 12.5, 12.5, 0, 0, 0, 12.5)"));
    link.prepare(QStringLiteral("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, Active) VALUES (?, 'W', ?, 12.5, 1)"));
    mark.prepare(QStringLiteral("UPDATE RE_DATA SET Charged = 1, Banked = 0, ChargeID = ? WHERE RecNo = ?"));
    settle.prepare(QStringLiteral("UPDATE BK_History SET Succeed = '1', ChargeID = ? WHERE HoldRef = ?"));
    log.prepare(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, Amount) "
                               "VALUES (?, 'admin', '00', ?, ?, 'collect', 12.5)"));
    // Incremented before use, so the first charge gets 9000000000000001.
    qint64 seq = 9000000000000000LL;
    // All answers are stored before any customer is settled, in a transaction of their own. The
    // procedure side has the same shape: a full pass of BK_ImportFiles, then a full pass of
    // BK_RemitDATA.
    for (const auto& [cust, recNo] : plainRows) {
        d.transaction();
        answer.addBindValue(day.startOfDay());
        answer.addBindValue(QStringLiteral("S-") + cust);
        answer.exec();
        d.commit();
    }
    // Five writes per customer in one transaction, tied together by the new charge id: the charge,
    // its link to the row, the row marked charged and no longer held, the holder marked as
    // succeeded, and the log entry.
    for (const auto& [cust, recNo] : plainRows) {
        d.transaction();
        const QString id = QString::number(++seq);
        charge.addBindValue(id);
        charge.addBindValue(QDateTime::currentDateTime());
        charge.addBindValue(cust);
        charge.exec();
        link.addBindValue(id);
        link.addBindValue(recNo);
        link.exec();
        mark.addBindValue(id);
        mark.addBindValue(recNo);
        mark.exec();
        settle.addBindValue(id);
        settle.addBindValue(QStringLiteral("S-") + cust);
        settle.exec();
        log.addBindValue(QDateTime::currentDateTime());
        log.addBindValue(cust);
        log.addBindValue(id);
        log.exec();
        d.commit();
    }
    const qint64 plainSettle = t.nsecsElapsed();

    // The procedures, as the wizards call them.
    aq::LocalConnection conn(db.location());
    // Login answers the text "0" on success. It happens before the restart below, so its password
    // hashing isn't counted as hold time.
    if (TestDb::loginAdmin(conn) != QStringLiteral("0")) {
        std::printf("login failed\n");
        return 1;
    }
    t.restart();
    // Both listings use the same arguments except the last, which selects the run already issued
    // instead of the rows still open to be held.
    auto outSum = [&](bool issued) {
        return conn.callProcedure(QStringLiteral("BK_Out_Sum"),
                                  {QStringLiteral("00"), QStringLiteral("BP"), ym, dayText, 0, QStringLiteral("0.00"),
                                   QStringLiteral("True"), QStringLiteral("False"), dayText,
                                   issued ? QStringLiteral("True") : QStringLiteral("False")})
            .data;
    };
    const aq::DataPacket list = outSum(false);
    // Maps customer to RecNo, because BK_SetBanked wants the row number as text. Keys are trimmed
    // so that a padded CustID still matches. This one select counts towards procHold.
    QHash<QString, int> rowOf;
    {
        QSqlQuery q(d);
        q.exec(QStringLiteral("SELECT CustID, RecNo FROM RE_DATA WHERE CustID LIKE 'P%'"));
        while (q.next())
            rowOf.insert(q.value(0).toString().trimmed(), q.value(1).toInt());
    }
    // Columns are passed on by index, so this call depends on the column order of BK_Out_Sum: 0 is
    // the customer, and 5, 6, 7 and 4 go in that order. A customer missing from rowOf would be
    // sent as row 0.
    for (const aq::Row& r : list.rows) {
        const QString cust = r.value(0).toString();
        conn.callProcedure(QStringLiteral("BK_SetBanked"),
                           {QStringLiteral("00"), cust, ym, dayText, r.value(5), r.value(6), r.value(7), r.value(4),
                            QString::number(rowOf.value(cust)), QString(), 1});
    }
    // Listed again only after the holds, since the issued run consists of what they created. These
    // rows also drive the import and settle passes.
    const aq::DataPacket issued = outSum(true);
    aq::bank::WriteCollectionFile(fileRows(issued), layout());
    const qint64 procHold = t.nsecsElapsed();
    t.restart();
    for (const aq::Row& r : issued.rows)
        conn.callProcedure(QStringLiteral("BK_ImportFiles"),
                           {QStringLiteral("00"), r.value(0).toString(), dayText, QStringLiteral("BP"),
                            QStringLiteral("12.50"), dayText, QStringLiteral("0000"), QStringLiteral("成功"),
                            QStringLiteral("admin"), QStringLiteral("1")});
    // The first argument is column 9 of the issued listing, so these rows can't come from the
    // first listing. The amount 12.5 equals what fill() stored and what the import pass reported
    // as paid.
    for (const aq::Row& r : issued.rows)
        conn.callProcedure(QStringLiteral("BK_RemitDATA"),
                           {r.value(9), dayText, QStringLiteral("admin"), QStringLiteral("12.5"), QStringLiteral("1"),
                            QStringLiteral("0000"), QString(), QStringLiteral("True"), QStringLiteral("False")});
    const qint64 procSettle = t.nsecsElapsed();
    // Counted after the clock was read. The loops above don't look at the procedures' results, so
    // this count is what reveals a customer that was refused or skipped along the way.
    const int settled = QSqlQuery(d).exec(QStringLiteral("SELECT 1")) ? [&] {
        QSqlQuery q(d);
        q.exec(QStringLiteral("SELECT COUNT(*) FROM BK_History WHERE BankCode = 'BP' AND Succeed = '1'"));
        return q.next() ? q.value(0).toInt() : 0;
    }() : 0;
    QSqlQuery(d).exec(QStringLiteral("DELETE FROM BK_History WHERE BankCode = 'BS'"));
    // Releases plain-side rows that were held but never charged. After a complete plain run every
    // such row is charged and this changes nothing.
    QSqlQuery(d).exec(QStringLiteral("UPDATE RE_DATA SET Banked = 0 WHERE CustID LIKE 'S%' AND Charged = 0"));
    std::printf("%s: %d customers (%d listed, %d settled): hold + file plain %.1f s, procedures %.1f s, ratio %.2f; "
                "import + settle plain %.1f s, procedures %.1f s, ratio %.2f\n",
                db.isPostgres() ? "postgres" : "sqlite", n, int(list.rows.size()), settled, plainHold / 1e9,
                procHold / 1e9, double(procHold) / double(plainHold), plainSettle / 1e9, procSettle / 1e9,
                double(procSettle) / double(plainSettle));
    // Success means that each of the n customers went all the way through hold, import and
    // settlement; the ratios have no influence on the exit code.
    return settled == n ? 0 : 1;
}
