// Loads 100 000 rows from an SQLite file three ways and prints the ratios:
// straight through QSqlQuery (the floor), into a client dataset through a
// provider connection that turns the query into a data packet, and on into
// the item model with every cell's display text read once. Also prints the
// dataset's memory per row. Run by hand: dataset_bench [rows].

#include "platform/dataset/DataSetModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <limits>

namespace {

long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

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

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
    if (!db.open()) {
        std::fprintf(stderr, "cannot open the bench database\n");
        return 1;
    }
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

    QElapsedTimer t;
    // Each timing is the best of three runs: the machine is shared and noisy.
    qint64 sqlNs = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 3; ++run) {
    // Floor: every value of every row read through QSqlQuery.
    t.start();
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(QString::fromLatin1(kSelect));
        qlonglong sink = 0;
        while (q.next()) {
            for (int c = 0; c < 6; ++c)
                sink += q.value(c).toString().size();
        }
        if (sink == 0)
            std::printf("(empty)\n");
    }
    sqlNs = std::min(sqlNs, t.nsecsElapsed());
    }

    SqliteConnection conn(db);
    // The connection's own share: the query turned into a typed packet.
    qint64 packetNs = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 3; ++run) {
        t.restart();
        const aq::DataPacket p = conn.open(QString(), QVariantMap(), -1, aq::RowQuery());
        packetNs = std::min(packetNs, t.nsecsElapsed());
    }
    const long rssBefore = rssKb();
    aq::ClientDataSet ds;
    ds.setConnection(&conn);
    ds.setStatement(QStringLiteral("bench"));
    ds.addInternalCalcField(QStringLiteral("Selected"), aq::FieldType::Boolean);
    qint64 dsNs = std::numeric_limits<qint64>::max();
    long rssAfter = 0;
    for (int run = 0; run < 3; ++run) {
        ds.close();
        t.restart();
        ds.open();
        dsNs = std::min(dsNs, t.nsecsElapsed());
        if (run == 0)
            rssAfter = rssKb();
    }

    ReadyConnection ready(db);
    ready.ready = conn.open(QString(), QVariantMap(), -1, aq::RowQuery());
    qint64 ownNs = std::numeric_limits<qint64>::max();
    {
        aq::ClientDataSet own;
        own.setConnection(&ready);
        own.setStatement(QStringLiteral("bench"));
        own.addInternalCalcField(QStringLiteral("Selected"), aq::FieldType::Boolean);
        for (int run = 0; run < 3; ++run) {
            own.close();
            t.restart();
            own.open();
            ownNs = std::min(ownNs, t.nsecsElapsed());
        }
    }

    t.restart();
    aq::DataSetModel model(&ds);
    qlonglong chars = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
        for (int c = 0; c < model.columnCount(); ++c)
            chars += model.data(model.index(r, c)).toString().size();
    }
    const qint64 modelNs = t.nsecsElapsed();

    t.restart();
    ds.setFilter(QStringLiteral("Flag = 1 and Amount > 500"));
    ds.setFiltered(true);
    const qint64 filterNs = t.nsecsElapsed();
    t.restart();
    ds.setIndexFieldNames(QStringLiteral("Amount DESC;ID"));
    const qint64 sortNs = t.nsecsElapsed();

    // "Select all" of a list window on the sorted list: every row edited and posted.
    ds.setFiltered(false);
    t.restart();
    ds.disableControls();
    const aq::Field selected = ds.fieldByName(QStringLiteral("Selected"));
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        aq::Field(selected).setValue(true);
        ds.post();
    }
    ds.enableControls();
    const qint64 tickNs = t.nsecsElapsed();

    std::printf("rows                        %d\n", rows);
    std::printf("QSqlQuery read (floor)      %8.1f ms\n", sqlNs / 1e6);
    std::printf("dataset open               %8.1f ms  ratio %.2f\n", dsNs / 1e6, double(dsNs) / double(sqlNs));
    std::printf("  query to typed packet     %8.1f ms  ratio %.2f (the connection's share)\n", packetNs / 1e6,
                double(packetNs) / double(sqlNs));
    std::printf("  packet into the dataset   %8.1f ms  ratio %.2f (the dataset's own share)\n", ownNs / 1e6,
                double(ownNs) / double(sqlNs));
    std::printf("model: every cell's text    %8.1f ms  ratio %.2f (dataset + model %.2f)\n", modelNs / 1e6,
                double(modelNs) / double(sqlNs), double(dsNs + modelNs) / double(sqlNs));
    std::printf("filter (2 terms)            %8.1f ms  ratio %.2f\n", filterNs / 1e6, double(filterNs) / double(sqlNs));
    std::printf("sort (2 keys)               %8.1f ms  ratio %.2f\n", sortNs / 1e6, double(sortNs) / double(sqlNs));
    std::printf("tick every row (sorted)     %8.1f ms  ratio %.2f\n", tickNs / 1e6, double(tickNs) / double(sqlNs));
    std::printf("memory per row              %8.0f bytes (RSS growth over the open)\n",
                double(rssAfter - rssBefore) * 1024.0 / rows);
    return chars > 0 ? 0 : 1;
}
