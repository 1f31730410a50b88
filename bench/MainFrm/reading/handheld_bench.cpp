// The handheld round over N meters (default 10 000, AQ_BENCH_N): building
// the task file against a plain shapelib write of the same texts, and
// storing an uploaded file's readings through RE_DatasUpload (one
// transaction, every row through the reading rules) against a plain batched
// insert of the same values in one transaction. AQ_TEST_DB and AQ_TEST_PG
// choose the backend as for the tests. Prints the ratios.

#include "MainFrm/reading/HandheldTaskFile.h"
#include "bench/support/BenchRounds.h"
#include "bench/support/BenchSetup.h"
#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/TestDb.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <shapefil.h>

using aq::test::TestDb;
using namespace aq;

namespace {

// Builds one set of input and gives it to a plain writer and to the program's own path, so that
// each pair of timings covers the same work. The first half of main passes the made-up tasks to
// plainWrite and to writeTaskFile. The second half fills the database with its own customers,
// meters and reading rows, reads the rows back, and turns them into fresh readings each time
// either side runs. The values come from the loop index alone, so runs of the same size write the
// same task file.
QList<handheld::Task> tasks(int n) {
    QList<handheld::Task> out;
    for (int i = 0; i < n; ++i) {
        handheld::Task t;
        t.recNo = i + 1;
        // Padded to eight digits, so i = 42 gives M00000042. The upload half makes its own numbers
        // without padding.
        t.meterNo = QStringLiteral("M%1").arg(i, 8, 10, QLatin1Char('0'));
        t.custId = QStringLiteral("C%1").arg(i);
        t.fullName = QStringLiteral("用户%1").arg(i);
        t.address = QStringLiteral("东城区幸福路%1号").arg(i);
        t.phone = QStringLiteral("5550000");
        t.wrName = QStringLiteral("居民");
        t.caliberCode = QStringLiteral("DN15");
        t.avgTon = Decimal::fromString(QStringLiteral("12.5"));
        // Runs from 1000 to 1499 and then repeats, so the text is four characters wide for every
        // task.
        t.lastTon = Decimal(1000 + i % 500);
        t.wrPrice = Decimal::fromString(QStringLiteral("2.35"));
        t.maxTon = Decimal(9999);
        t.lastDate = QDate(2026, 1, 1);
        t.thisDate = QDate(2026, 2, 1);
        t.recordNo = QString::number(i);
        out << t;
    }
    return out;
}

// The plain side: the same thirty values per record as text, written by
// shapelib straight into a new table of the same layout.
void plainWrite(const QString& path, const QList<handheld::Task>& ts) {
    // Each round starts without the file of the round before, so creating the table is part of
    // what is timed.
    QFile::remove(path);
    DBFHandle h = DBFCreate(QFile::encodeName(path).constData());
    // The layout comes from the same column list as the task file. A column of type C becomes a
    // string field; of the others, those with decimals become doubles and the rest integers.
    for (const handheld::Column& c : handheld::taskColumns())
        DBFAddField(h, c.name, c.type == 'C' ? FTString : (c.decimals ? FTDouble : FTInteger), c.width,
                    c.decimals);
    int row = 0;
    for (const handheld::Task& t : ts) {
        // The texts stand in the order of taskColumns(), because the loop below uses the array
        // index as the field number. A column added or moved there needs the same change here.
        // Only the meter, customer, name, address, last reading and the two record numbers come
        // from the task; the other texts are constants, which keeps number formatting out of the
        // floor.
        const QByteArray texts[] = {"2026.02.01",
                                    t.meterNo.toLatin1(),
                                    t.custId.toLatin1(),
                                    t.fullName.toUtf8(),
                                    t.address.toUtf8(),
                                    "5550000",
                                    "W",
                                    "DN15",
                                    "0",
                                    "12",
                                    t.lastTon.toString().toLatin1(),
                                    t.lastTon.toString().toLatin1(),
                                    "0",
                                    "2.3500",
                                    "0.0000",
                                    "0.0000",
                                    "0",
                                    "0",
                                    "0",
                                    "9999",
                                    "0",
                                    "0",
                                    "2026.01.01",
                                    "0",
                                    "0",
                                    "0",
                                    "2026.02.01",
                                    QByteArray::number(t.recNo),
                                    "",
                                    t.recordNo.toLatin1()};
        // The text goes into the record as it is, even for numeric fields, so shapelib formats no
        // numbers. The cast is there because the library's parameter is not const. The count 30
        // must match both the array and the columns.
        for (int f = 0; f < 30; ++f)
            DBFWriteAttributeDirectly(h, row, f, const_cast<char*>(texts[f].constData()));
        // shapelib appends a record only when the row equals the current record count, so rows
        // have to be written in ascending order without gaps.
        ++row;
    }
    // Closing writes out the last record and the header, so it belongs to the timed work.
    DBFClose(h);
}

} // namespace

int main() {
    const int n = aq::bench::envInt("AQ_BENCH_N", 10000);
    QTemporaryDir dir;
    const QString tmpl = dir.filePath(QStringLiteral("recordda.dbf"));
    // Made once before the rounds, so the cost of the template is not charged to writeTaskFile.
    handheld::createTemplate(tmpl);
    const QList<handheld::Task> ts = tasks(n);
    std::printf("task file, %d meters\n", n);
    bench::compare(
        5, {{"plain shapelib write", [&] { plainWrite(dir.filePath(QStringLiteral("plain.dbf")), ts); }},
            {"task file (writeTaskFile)",
             [&] { handheld::writeTaskFile(tmpl, dir.filePath(QStringLiteral("task.dbf")), ts); }}});

    // The upload: N reading rows of an open period.
    TestDb db;
    // Year and month as one number: March 2026 gives 2026 * 100 + 3 = 202603, and ym / 100 below
    // gives back 2026.
    const int ym = QDate::currentDate().year() * 100 + QDate::currentDate().month();
    QSqlDatabase d = db.db();
    // Removes a row the test database may already hold for this month, so that the insert below
    // leaves exactly one, with the values the upload needs.
    QSqlQuery(d).exec(
        QStringLiteral("DELETE FROM SY_MonthCheck WHERE CompCode = '00' AND YearMonth = %1").arg(ym));
    // One transaction around all the seeding. Without it, each of the 3 * n inserts would be
    // committed on its own, which is very slow on SQLite.
    d.transaction();
    QSqlQuery(d).exec(
        QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
                       "VALUES ('00', %1, %2, 1, 0, '')")
            .arg(ym / 100)
            .arg(ym));
    // Prepared once and run n times. Values are bound by position, so the order of the
    // addBindValue calls in the loop must follow the question marks.
    QSqlQuery cust(d), meter(d), row(d);
    cust.prepare(
        QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, Advance) VALUES (?, ?, '00', 0)"));
    meter.prepare(QStringLiteral(
        "INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
        "WRKinds, WRRate, PRKinds, PRRate, Sources, LevelCode, MeterName, PNumber, ReMove, IsBig, "
        "CurrState, ProductNo) VALUES (?, ?, 'DN15', 'S1', '2020-01-01', '', '1', 'W1', 100, '', 0, "
        "'', '', '', 1, 0, 0, '00', '')"));
    // Last and current reading both start at 100 with Recorded at 0, which matches the lastQty of
    // 100 that the uploaded readings carry. RecNo is not set here and is read back later.
    row.prepare(QStringLiteral(
        "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Multiple, MaxTon, LastTon, "
        "ThisTon, REState, WRCode, WRRatio, WRPrice, Audited, Charged, Banked, Recorded) "
        "VALUES (?, ?, ?, '00', 1, 9999, 100, 100, '00', 'W1', 100, 2.5, 0, 0, 0, 0)"));
    for (int i = 0; i < n; ++i) {
        const QString c = QStringLiteral("C%1").arg(i), m = QStringLiteral("M%1").arg(i);
        cust.addBindValue(c);
        cust.addBindValue(c);
        if (!cust.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(cust.lastError().text()));
            return 1;
        }
        meter.addBindValue(m);
        meter.addBindValue(c);
        if (!meter.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(meter.lastError().text()));
            return 1;
        }
        row.addBindValue(ym);
        row.addBindValue(m);
        row.addBindValue(c);
        if (!row.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(row.lastError().text()));
            return 1;
        }
    }
    // Committed before the upload connection is used, since another database connection could not
    // see uncommitted rows.
    d.commit();
    // Holds just the six values the plain side stores, with no key or index, so the floor is the
    // bare cost of inserting.
    QSqlQuery(d).exec(
        QStringLiteral("CREATE TABLE BenchPlain (MeterNo VARCHAR(18), RecNo INTEGER, ThisDate VARCHAR(10), "
                       "LastTon INTEGER, ThisTon INTEGER, REState VARCHAR(20))"));
    QList<std::pair<QString, int>> rows;
    QSqlQuery q(d);
    // The readings must name the RecNo the database holds for each row, so the pairs are fetched
    // once here, outside the timing.
    q.exec(QStringLiteral("SELECT MeterNo, RecNo FROM RE_DATA ORDER BY RecNo"));
    while (q.next())
        rows << std::pair{q.value(0).toString().trimmed(), q.value(1).toInt()};
    LocalConnection conn(db.location());
    TestDb::loginAdmin(conn);
    int round = 0;
    // Both sides call this inside their timed part, so building the list costs them the same. They
    // also share the round counter, which goes up with every call: the first call gives a current
    // reading of 101, the second 102. An upload therefore never repeats the values of an earlier
    // one.
    const auto readings = [&] {
        QList<handheld::Reading> out;
        ++round;
        for (const auto& [m, rec] : rows) {
            handheld::Reading r;
            r.meterId = m;
            r.irecNo = QString::number(rec);
            r.flag = QStringLiteral("1");
            r.states = QStringLiteral("0");
            r.lastQty = QStringLiteral("100");
            r.currQty = QString::number(100 + round);
            r.thisDate = r.recordedOn = QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"));
            out << r;
        }
        return out;
    };
    // Stops before timing if the table holds more or fewer rows than were seeded, or if the select
    // failed, because the ratio would then describe a different amount of work.
    if (rows.size() != n) {
        std::fprintf(stderr, "the reading rows were not made (%lld of %d)\n", qlonglong(rows.size()), n);
        return 1;
    }
    std::printf("upload, %d readings (%s)\n", n, db.isPostgres() ? "PostgreSQL" : "SQLite");
    bench::compare(3, {{"plain batched insert",
                        [&] {
                            const QList<handheld::Reading> rs = readings();
                            d.transaction();
                            // Emptied inside the same transaction, so the table holds n rows after
                            // each round instead of growing. From the second round on, the time
                            // includes deleting the previous rows.
                            QSqlQuery(d).exec(QStringLiteral("DELETE FROM BenchPlain"));
                            QSqlQuery ins(d);
                            ins.prepare(QStringLiteral("INSERT INTO BenchPlain VALUES (?, ?, ?, ?, ?, ?)"));
                            for (const handheld::Reading& r : rs) {
                                ins.addBindValue(r.meterId);
                                // The reading carries its numbers as text, as an uploaded file
                                // does, so the plain side also pays for converting them.
                                ins.addBindValue(r.irecNo.toInt());
                                ins.addBindValue(r.thisDate);
                                ins.addBindValue(r.lastQty.toInt());
                                ins.addBindValue(r.currQty.toInt());
                                ins.addBindValue(QStringLiteral("00"));
                                ins.exec();
                            }
                            // The commit is inside the timing, so the cost of making the rows
                            // durable is counted.
                            d.commit();
                        }},
                       {"RE_DatasUpload", [&] {
                            // All readings travel as one text in a single call, so the time covers
                            // composing that text as well as the procedure.
                            conn.callProcedure(QStringLiteral("RE_DatasUpload"),
                                               {handheld::uploadText(readings())});
                        }}});
    return 0;
}
