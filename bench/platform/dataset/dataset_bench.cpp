// Loads 100 000 rows from an SQLite file three ways and prints the ratios:
// straight through QSqlQuery (the floor), into a client dataset through a
// provider connection that turns the query into a data packet, and on into
// the item model with every cell's display text read once. Several rounds,
// each side in turn (bench/support/BenchRounds.h): medians, spreads and the
// ratios of the medians. Also the dataset's memory per row: the heap in use
// by the open dataset, measured in a fresh process of its own (so memory
// freed before is not counted as reused), against the row's raw bytes (the
// values' own sizes: integers 4, dates 4, flags 1, decimals 8, texts their
// UTF-8 bytes). Goal: a row at most twice its raw bytes.
// Run by hand: dataset_bench [rows].

#include "platform/dataset/DataSetModel.h"

#include <QCoreApplication>
#include <QProcess>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <limits>
#include <malloc.h>

#include "bench/support/BenchRounds.h"

namespace {

const char* const kSelect = "SELECT ID, Code, Name, Amount, Day, Flag FROM Bench ORDER BY ID";

/// The smallest provider connection that serves the bench table, typed as the server types it.
class SqliteConnection : public aq::ProviderConnection {
public:
    explicit SqliteConnection(QSqlDatabase db) : m_db(db) {}
    aq::DataPacket open(const QString&, const QVariantMap&, int, const aq::RowQuery&) override
    {
        using aq::FieldType;
        aq::DataPacket p;
        auto def = [](const char* n, FieldType t, int size = 0) {
            aq::FieldDef f;
            f.name = QString::fromLatin1(n);
            f.type = t;
            f.size = size;
            return f;
        };
        p.fields = {def("ID", FieldType::Integer), def("Code", FieldType::String, 20),
                    def("Name", FieldType::WideString, 50), def("Amount", FieldType::Decimal),
                    def("Day", FieldType::Date), def("Flag", FieldType::Boolean)};
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(QString::fromLatin1(kSelect)))
            throw aq::ServerError(q.lastError().text(), QStringLiteral("db"));
        while (q.next()) {
            p.rows.append(aq::Row{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                                  QVariant::fromValue(aq::Decimal::fromString(q.value(3).toString())),
                                  QDate::fromString(q.value(4).toString(), Qt::ISODate), q.value(5).toInt() != 0});
        }
        return p;
    }
    aq::DataPacket fetchMore(qint64, int) override { return {}; }
    void closeCursor(qint64) override {}
    qint64 execute(const QString&, const QVariantMap&) override { return 0; }
    aq::ApplyResult applyUpdates(const QString&, const aq::Delta&, int) override { return {}; }
    aq::CallResult callProcedure(const QString&, const QVariantList&) override { return {}; }
    QVariant callFunction(const QString&, const QVariantList&) override { return {}; }
    QVariant callMethod(const QString&, const QVariantList&, QVariantList*) override { return {}; }

private:
    QSqlDatabase m_db;
};

/// Answers with a packet built beforehand: what remains is the dataset's own work.
class ReadyConnection : public SqliteConnection {
public:
    using SqliteConnection::SqliteConnection;
    aq::DataPacket ready;
    aq::DataPacket open(const QString&, const QVariantMap&, int, const aq::RowQuery&) override { return ready; }
};

} // namespace

/// Bytes of heap in use (glibc's own count: blocks handed out, not pages),
/// the large blocks glibc maps on their own included.
size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

QSqlDatabase openBenchDb(const QString& file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(file);
    if (!db.open()) {
        std::fprintf(stderr, "cannot open the bench database\n");
        std::exit(1);
    }
    return db;
}

/// The child process: the heap of one dataset opened on the file, per row.
int measureMemory(const QString& file, int rows)
{
    QSqlDatabase db = openBenchDb(file);
    SqliteConnection conn(db);
    auto* ds = new aq::ClientDataSet;
    ds->setConnection(&conn);
    ds->setStatement(QStringLiteral("bench"));
    ds->addInternalCalcField(QStringLiteral("Selected"), aq::FieldType::Boolean);
    // The connection's first query prepares SQLite's own caches: not the dataset's.
    { const aq::DataPacket warm = conn.open(QString(), QVariantMap(), -1, aq::RowQuery()); }
    const size_t before = heapInUse();
    ds->open();
    const size_t after = heapInUse();
    std::printf("%.1f\n", double(after - before) / rows);
    return ds->recordCount() == rows ? 0 : 1;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 3 && qstrcmp(argv[1], "--memory") == 0)
        return measureMemory(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.db"));
    QSqlDatabase db = openBenchDb(file);
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE Bench (ID INTEGER PRIMARY KEY, Code TEXT, Name TEXT, Amount NUMERIC, Day TEXT, Flag INTEGER)"));
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO Bench VALUES (?, ?, ?, ?, ?, ?)"));
        for (int i = 1; i <= rows; ++i) {
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("用户%1 水务路%2号").arg(i).arg(i % 977));
            q.addBindValue(QStringLiteral("%1.%2").arg(i % 100000).arg(i % 10000, 4, 10, QLatin1Char('0')));
            q.addBindValue(QDate(2024, 1, 1).addDays(i % 365).toString(Qt::ISODate));
            q.addBindValue(i % 2);
            q.exec();
        }
        db.commit();
    }
    // The raw bytes of a row: integer 4, code and name their UTF-8 bytes, decimal 8, date 4, flag 1.
    double rawPerRow = 0;
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT AVG(4 + length(CAST(Code AS BLOB)) + length(CAST(Name AS BLOB)) + 8 + 4 + 1) FROM Bench"));
        if (q.next())
            rawPerRow = q.value(0).toDouble();
    }

    constexpr int kRounds = 5;
    SqliteConnection conn(db);
    ReadyConnection ready(db);
    ready.ready = conn.open(QString(), QVariantMap(), -1, aq::RowQuery());
    aq::ClientDataSet ds;
    ds.setConnection(&conn);
    ds.setStatement(QStringLiteral("bench"));
    ds.addInternalCalcField(QStringLiteral("Selected"), aq::FieldType::Boolean);
    aq::ClientDataSet own;
    own.setConnection(&ready);
    own.setStatement(QStringLiteral("bench"));
    own.addInternalCalcField(QStringLiteral("Selected"), aq::FieldType::Boolean);
    qlonglong sink = 0;
    std::printf("rows %d, %d rounds, each side in turn\n", rows, kRounds);
    const std::vector<aq::bench::Stats> st = aq::bench::compare(
        kRounds,
        {{"QSqlQuery read (floor)",
          [&] {
              // Floor: every value of every row read through QSqlQuery.
              QSqlQuery q(db);
              q.setForwardOnly(true);
              q.exec(QString::fromLatin1(kSelect));
              while (q.next())
                  for (int c = 0; c < 6; ++c)
                      sink += q.value(c).toString().size();
          }},
         {"dataset open",
          [&] {
              ds.close();
              ds.open();
              sink += ds.recordCount();
          }},
         {"  query to typed packet",
          [&] { sink += conn.open(QString(), QVariantMap(), -1, aq::RowQuery()).rows.size(); }},
         {"  packet into the dataset",
          [&] {
              own.close();
              own.open();
              sink += own.recordCount();
          }}});
    const double floorMs = st[0].median;
    aq::DataSetModel model(&ds);
    qlonglong chars = 0;
    const std::vector<double> modelTimes = aq::bench::alternate(kRounds, {{"model", [&] {
        for (int r = 0; r < model.rowCount(); ++r) {
            for (int c = 0; c < model.columnCount(); ++c)
                chars += model.data(model.index(r, c)).toString().size();
        }
    }}})[0];
    aq::bench::printLine("model: every cell's text", aq::bench::stats(modelTimes), floorMs);

    // Sorting every row (no filter), then filtering, each a few rounds.
    int flip = 0;
    const std::vector<std::vector<double>> sortFilter = aq::bench::alternate(
        kRounds, {{"sort", [&] { ds.setIndexFieldNames(++flip % 2 ? QStringLiteral("Amount DESC;ID") : QStringLiteral("Name;ID")); }},
                  {"filter", [&] {
                       ds.setFilter(flip % 2 ? QStringLiteral("Flag = 1 and Amount > 500") : QStringLiteral("Flag = 0 and Amount > 400"));
                       ds.setFiltered(true);
                       sink += ds.recordCount();
                       ds.setFiltered(false);
                   }}});
    aq::bench::printLine("sort every row (2 keys)", aq::bench::stats(sortFilter[0]), floorMs);
    aq::bench::printLine("filter (2 terms), then unfiltered", aq::bench::stats(sortFilter[1]), floorMs);

    // Locate the last row by its text code and a middle row by its number (each
    // a full walk of the sorted rows); lookups through the dataset's key index,
    // rebuilt after a change (a tick), then asked for 1000 codes.
    const int selectedField = ds.fieldIndex(QStringLiteral("Selected"));
    const QString lastCode = QStringLiteral("%1").arg(rows, 7, 10, QLatin1Char('0'));
    const std::vector<std::vector<double>> finds = aq::bench::alternate(
        kRounds, {{"locate", [&] {
                       sink += ds.locate(QStringLiteral("Code"), {lastCode}) ? 1 : 0;
                       sink += ds.locate(QStringLiteral("ID"), {rows / 2}) ? 1 : 0;
                   }},
                  {"lookup", [&] {
                       ds.setValueAt(0, selectedField, ++flip % 2 == 0);
                       for (int i = 1; i <= 1000; ++i) {
                           const QString code = QStringLiteral("%1").arg(i * (rows / 1000), 7, 10, QLatin1Char('0'));
                           sink += ds.lookup(QStringLiteral("Code"), {code}, QStringLiteral("Name")).toString().size();
                       }
                   }}});
    aq::bench::printLine("locate by code, by number", aq::bench::stats(finds[0]), floorMs);
    aq::bench::printLine("lookup: index after a tick, 1000 codes", aq::bench::stats(finds[1]), floorMs);

    // "Select all" of a list window on the sorted list: every row edited and
    // posted (ticked, then unticked in the next round).
    const aq::Field selected = ds.fieldByName(QStringLiteral("Selected"));
    bool tick = false;
    const std::vector<double> tickTimes = aq::bench::alternate(kRounds, {{"tick", [&] {
        tick = !tick;
        ds.disableControls();
        for (ds.first(); !ds.eof(); ds.next()) {
            ds.edit();
            aq::Field(selected).setValue(tick);
            ds.post();
        }
        ds.enableControls();
    }}})[0];
    aq::bench::printLine("tick every row (sorted)", aq::bench::stats(tickTimes), floorMs);

    // Memory in a fresh process.
    db.close();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), file, QString::number(rows)});
    child.waitForFinished(600000);
    const double perRow = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().toDouble();
    std::printf("memory per row              %8.0f bytes of heap in the open dataset (fresh process); raw %.0f bytes, "
                "ratio %.2f (goal <= 2)\n",
                perRow, rawPerRow, rawPerRow > 0 ? perRow / rawPerRow : 0.0);
    return chars > 0 && sink > 0 ? 0 : 1;
}
