// Sanitation fees, N meters (default 100 000, AQ_BENCH_N):
// 1. initialising a month through CH_IniWSDatas in-process, one call (one
//    transaction) per meter as the initialise dialog does, against the same
//    inserts as plain SQL, one transaction per row;
// 2. writing the standards file of N lines (GBK, TAB, CR LF) against writing
//    the same bytes.
// Prints both ratios.

#include "bench/support/BenchSetup.h"
#include "MainFrm/charges/WSStandardFile.h"
#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/MoneyFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using aq::test::TestDb;

namespace {

// Loads n customers with one meter each in a single transaction and returns the meter numbers. A
// meter number is the customer id plus "01", so customer "01-0017" owns meter "01-001701"; since
// the numbers are built here, nothing has to be read back.
QStringList fill(const TestDb& db, const QString& book, int n) {
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery file(d), meter(d);
    file.prepare(QStringLiteral("INSERT INTO CM_Files (CustID, CustName, FullName, Address, Phone, AreaBook, SubArea, "
                                "CompCode, Advance, Enabled, DelFlag) VALUES (?, '用户', '用户', '中山路1号', '123', ?, "
                                "'S1', '00', 0, 0, 0)"));
    // The last two values, 0.8 and 5, are the sanitation prices; the plain insert in main repeats
    // them as constants and must change with them.
    meter.prepare(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                                 "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, IsDefault, CurrState, "
                                 "ProductNo, Sources, LevelCode, MeterName, WSPrice1, WSPrice2) VALUES (?, ?, 'DN15', "
                                 "'S1', ?, '', '1', '01', 100, '01', 100, 3, 0, 0, 1, '1', '', '', '', '', 0.8, 5)"));
    QStringList out;
    // A null QTime with a valid date gives midnight.
    const QDateTime fix(QDate(2020, 1, 1), QTime());
    for (int c = 0; c < n; ++c) {
        const QString id = book + QString::number(c);
        file.addBindValue(id);
        file.addBindValue(book);
        file.exec();
        meter.addBindValue(id + QStringLiteral("01"));
        meter.addBindValue(id);
        meter.addBindValue(fix);
        meter.exec();
        out << id + QStringLiteral("01");
    }
    d.commit();
    if (db.isPostgres())
        QSqlQuery(d).exec(QStringLiteral("ANALYZE CM_Meters"));
    return out;
}

} // namespace

int main() {
    const int n = aq::bench::envInt("AQ_BENCH_N", 100000);
    TestDb db;
    db.exec(QStringLiteral("UPDATE SY_Params SET sTotalScale = 2"));
    // Both books are loaded before either side is timed, so the plain run and the procedure run
    // meet equally large customer and meter tables.
    const QStringList plainMeters = fill(db, QStringLiteral("01-001"), n);
    const QStringList meters = fill(db, QStringLiteral("01-002"), n);
    const int ym = QDate::currentDate().year() * 100 + QDate::currentDate().month();

    // Plain SQL: the row each call writes, one transaction per row.
    QSqlDatabase d = db.db();
    QSqlQuery ins(d);
    // The amounts follow from the prices set in fill: 0 at 0.8 gives 0, 1 at 5 gives 5, and the
    // total is 0 + 5 = 5. They are literals, so this side does no calculation and no lookup of the
    // meter.
    ins.prepare(QStringLiteral("INSERT INTO CH_WSTotail (MeterNo, CustID, AreaBook, SubArea, CustName, CustAddr, "
                               "CustPhone, YearMonth, WSTon1, WSPrice1, WSTotail1, WSTon2, WSPrice2, WSTotail2, WSTotail, "
                               "WSLFTotail, CreateDate, CreateUser, Audited, Charged, CompCode, Banked, SettleKind) VALUES "
                               "(?, ?, '01-001', 'S1', '用户', '中山路1号', '123', ?, 0, 0.8, 0, 1, 5, 5, 5, 0, ?, "
                               "'admin', 0, 0, '00', 0, 0)"));
    QElapsedTimer t;
    t.start();
    for (const QString& m : plainMeters) {
        // A transaction for each row makes this side pay as many commits as there are meters,
        // which keeps it comparable with one procedure call per meter.
        d.transaction();
        ins.addBindValue(m);
        // Dropping the last two characters turns the meter number back into its customer id:
        // "01-001701" becomes "01-0017".
        ins.addBindValue(m.chopped(2));
        ins.addBindValue(ym);
        ins.addBindValue(QDateTime::currentDateTime());
        ins.exec();
        d.commit();
    }
    const qint64 plain = t.nsecsElapsed();

    aq::LocalConnection conn(db.location());
    // Connection and login are finished before the timer restarts, so only the calls are measured.
    if (!aq::bench::loginAdmin(conn))
        return 1;
    t.restart();
    // The results of the calls are not looked at; a meter that got no row shows up in the count
    // below, which then falls short of n.
    for (const QString& m : meters)
        conn.callProcedure(QStringLiteral("CH_IniWSDatas"), {m, ym, QStringLiteral("admin")});
    const qint64 init = t.nsecsElapsed();
    // Meter numbers begin with their book, so the pattern counts the procedure's rows and leaves
    // out the plain ones of book 01-001.
    const int done =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM CH_WSTotail WHERE MeterNo LIKE '01-002%'")).toInt();

    // The file: the preview rows as the export query gives them.
    QList<QVariantMap> rows;
    rows.reserve(n);
    // The rows are made up in memory before the timer starts, so neither a query nor their
    // construction enters the export time. Numbers are padded with zeros: c = 42 gives customer
    // "00000042" and meter "0000000042".
    for (int c = 0; c < n; ++c)
        rows << QVariantMap{{QStringLiteral("CustID"), QStringLiteral("%1").arg(c, 8, 10, QLatin1Char('0'))},
                            {QStringLiteral("MeterNo"), QStringLiteral("00%1").arg(c, 8, 10, QLatin1Char('0'))},
                            {QStringLiteral("CustName"), QStringLiteral("用户%1").arg(c)},
                            {QStringLiteral("Address"), QStringLiteral("中山路%1号").arg(c)},
                            {QStringLiteral("WRName"), QStringLiteral("居民生活用水")},
                            {QStringLiteral("WRPrice"), QStringLiteral("2.8000")},
                            {QStringLiteral("WSPrice1"), QStringLiteral("0.80000")},
                            {QStringLiteral("WSPrice2"), QStringLiteral("5.0000")}};
    QTemporaryDir dir;
    t.restart();
    // The export time covers turning the rows into preview rows, building the bytes and writing
    // them; the second timing covers the writing alone. The ratio therefore shows what the
    // formatting adds.
    const QByteArray bytes = aq::wsfile::exportFile(aq::wsfile::defaultColumns(), aq::wsfile::previewRows(rows));
    {
        // The inner block closes the file before the clock is read, so flushing Qt's buffer is
        // counted. The second write is scoped the same way.
        QFile f(dir.filePath(QStringLiteral("a.txt")));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    const qint64 exported = t.nsecsElapsed();
    t.restart();
    {
        // A separate name makes this write create a new file too, instead of truncating the first
        // one.
        QFile f(dir.filePath(QStringLiteral("b.txt")));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    const qint64 written = t.nsecsElapsed();

    // The money invariants are checked over the whole database, once both sides have written their
    // rows.
    const auto violations = aq::test::moneyViolations(db);
    std::printf("%s: %d meters: plain inserts %.1f s, CH_IniWSDatas %.1f s, ratio %.2f; %d rows; invariants %s\n",
                aq::bench::backendName(db), n, plain / 1e9, init / 1e9, double(init) / double(plain), done,
                violations.isEmpty() ? "hold" : "BROKEN");
    std::printf("export: %d lines, %lld bytes: file %.3f s, same bytes written %.3f s, ratio %.1f\n", n,
                qlonglong(bytes.size()), exported / 1e9, written / 1e9, double(exported) / double(written));
    // Only the row count and the invariants decide the exit code; the two ratios and the exported
    // file do not.
    return violations.isEmpty() && done == n ? 0 : 1;
}
