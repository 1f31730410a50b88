// The customer picker's quick search anywhere in the field over 100 000
// customers, through the whole program (the picker, its dataset, the
// provider layer in-process and over a socket), against a floor that does
// the same database work by plain SQL: the search's statements (on SQLite
// the look-up of the keys in the trigram text index, then the select of
// their rows; on PostgreSQL the trigram-indexed select) prepared once
// before the rounds and then only run and read, as a program written
// straight on the database would. The statements' text is taken once from
// the server's composition of the search, outside the timing, so both sides
// read the same rows the same way. Each round runs the three sides in turn,
// starting with a different one each round; prints the medians, the spread
// (25th to 75th percentile) and the ratios of the medians. Texts of one or
// two characters are read from the table on both sides (no trigram index
// answers them).

#include "bench/support/BenchRounds.h"
#include "bench/support/BenchSetup.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/core/StatementRunner.h"
#include "platform/appserver/db/Database.h"
#include "platform/dataset/ClientDataSet.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>

using aq::test::TestDb;

namespace {

constexpr int kCustomers = 100000;
constexpr int kRounds = 15;

// Names, streets: surname + given name + number, street + number.
const QString kSurnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈");
const QString kGiven = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红鹏飞宇浩凯健俊帆志国建文斌");
const QString kStreets = QStringLiteral("人民中山解放建设和平新华胜利光明东风朝阳文化幸福长江黄河青年团结工业南京北京上海");

void seed(const TestDb& db) {
    const bool pg = db.isPostgres();
    const QString customers =
        pg ? QStringLiteral("INSERT INTO CM_Files (CustID, FullName, Address, Phone, tMobile, CompCode, AreaBook, "
                            "DelFlag, Enabled, CardNo) "
                            "SELECT lpad(i::text, 10, '0'), substr(:s, i % 50 + 1, 1) || substr(:g, i / 50 % 40 + 1, 1) "
                            "|| i, substr(:r, (i % 15) * 2 + 1, 2) || '路' || (i % 700) || '号', '0571' || lpad(i::text, "
                            "8, '0'), '', '00', lpad((i % 40)::text, 2, '0') || '-' || lpad((i % 25)::text, 2, '0'), 0, "
                            "0, '' FROM generate_series(1, :n) i")
           : QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < :n) "
                            "INSERT INTO CM_Files (CustID, FullName, Address, Phone, tMobile, CompCode, AreaBook, "
                            "DelFlag, Enabled, CardNo) "
                            "SELECT printf('%010d', i), substr(:s, i % 50 + 1, 1) || substr(:g, i / 50 % 40 + 1, 1) || i, "
                            "substr(:r, (i % 15) * 2 + 1, 2) || '路' || (i % 700) || '号', '0571' || printf('%08d', i), "
                            "'', '00', printf('%02d-%02d', i % 40, i % 25), 0, 0, '' FROM c");
    db.exec(customers, {{QStringLiteral("s"), kSurnames},
                        {QStringLiteral("g"), kGiven},
                        {QStringLiteral("r"), kStreets},
                        {QStringLiteral("n"), kCustomers}});
    db.exec(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, Cycle, WRKinds, WRRate, "
                           "PRKinds, PRRate, PNumber) SELECT 'M' || CustID, CustID, 'DN15', :d, '1', 'W1', 100, "
                           "'P1', 0, 4 FROM CM_Files"),
            {{QStringLiteral("d"), QDateTime(QDate(2024, 1, 1), QTime(0, 0))}});
    db.exec(QStringLiteral("INSERT INTO RE_Cycle (CycleCode, CycleName, CycleMonth, iMonth, CycleDesc) "
                           "VALUES ('1', '单月', '', 1, '')"));
    // PostgreSQL keeps its own statistics (autovacuum would analyse soon);
    // SQLite plans with the figures its schema step wrote.
    if (pg)
        for (const char* t : {"CM_Files", "CM_Meters", "RE_Cycle"})
            aq::server::runSql(db.db(), QStringLiteral("ANALYZE ") + QString::fromLatin1(t));
}

struct Search {
    const char* name;
    QString boxes[4];
};

/// The floor of a search: its statements as plain SQL, prepared once.
struct Floor {
    QSqlQuery keys;   ///< SQLite's look-up in the text index (unprepared when none)
    QSqlQuery select; ///< the rows
    bool lookUp = false;
};

/// Takes the search's statements from the server's composition (once,
/// untimed) and prepares them on the database directly.
std::unique_ptr<Floor> prepareFloor(const TestDb& db, const aq::Condition& where) {
    const aq::server::Dialect& dialect = aq::server::Dialect::forBackend(db.config().backend);
    const aq::statements::Statement& s =
        aq::server::declaredStatement(aq::pickers::customerStatement(), aq::statements::Kind::Select);
    const QList<aq::FieldDef> columns = aq::server::resultColumns(db.db(), dialect, s);
    QString keysSql;
    QVariantMap keysValues;
    const aq::server::Dialect::KeyLookup lookup = [&](const QString& sql, const QVariantMap& values) {
        keysSql = sql;
        keysValues = values;
        QSqlQuery q = aq::server::runStatement(db.db(), dialect, sql, values);
        QVariantList found;
        while (q.next())
            found << q.value(0);
        return found;
    };
    QVariantMap bound;
    const QString sql = aq::server::composeSelect(dialect, s, aq::RowQuery{where, {}}, columns, bound, lookup);
    auto f = std::make_unique<Floor>(Floor{QSqlQuery(db.db()), QSqlQuery(db.db())});
    auto prepare = [&dialect](QSqlQuery& q, const QString& text, const QVariantMap& values) {
        q.setForwardOnly(true);
        if (!q.prepare(text))
            std::printf("floor: %s\n", qPrintable(q.lastError().text()));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            q.bindValue(u':' + it.key(), dialect.toDb(it.value()));
    };
    f->lookUp = !keysSql.isEmpty();
    if (f->lookUp)
        prepare(f->keys, keysSql, keysValues);
    prepare(f->select, sql, bound);
    return f;
}

/// The floor: one round.
qint64 timeDirect(Floor& f, int& rows) {
    QElapsedTimer t;
    t.start();
    qint64 seen = 0;
    if (f.lookUp) {
        f.keys.exec();
        while (f.keys.next())
            seen += f.keys.value(0).isNull() ? 0 : 1;
    }
    f.select.exec();
    rows = 0;
    const int n = f.select.record().count();
    while (f.select.next()) {
        ++rows;
        for (int i = 0; i < n; ++i)
            seen += f.select.value(i).isNull() ? 0 : 1;
    }
    const qint64 elapsed = t.nsecsElapsed();
    if (seen < 0)
        std::printf("?\n");
    return elapsed;
}

/// The picker's quick search: one round.
qint64 timePicker(aq::TCustQueryDlgFrm& d, const Search& s, int& rows) {
    QLineEdit* boxes[] = {d.dxEdit1, d.dxEdit2, d.dxEdit3, d.dxEdit4};
    for (int i = 0; i < 4; ++i)
        boxes[i]->setText(s.boxes[i]);
    QElapsedTimer t;
    t.start();
    d.ActFast->trigger();
    const qint64 elapsed = t.nsecsElapsed();
    rows = d.cdsDetail->recordCount();
    return elapsed;
}

struct Session {
    aq::CommonVar vars;
    aq::ScriptedMessageSeam msg;
    std::unique_ptr<aq::TMainDM> dm;
};

std::unique_ptr<Session> login(const std::function<std::unique_ptr<aq::ProviderConnection>()>& make,
                               const QString& code, const QString& password) {
    auto s = std::make_unique<Session>();
    s->vars.CurUserCode = code;
    s->vars.CurCompCode = QStringLiteral("00");
    s->vars.CompParentNo = 0;
    s->vars.AppPath = QDir::tempPath() + u'/';
    s->dm = std::make_unique<aq::TMainDM>(s->vars, s->msg,
                                          [make](const aq::ConnectionTarget&) { return make(); });
    s->dm->CB_SY.setConnection(aq::ConnectionBroker::Use::DCOM_SY);
    s->dm->ConnectBroker();
    const QString answer =
        s->dm->callMethod(QStringLiteral("UserLoginCheck"),
                          {code, password, QString(), QString(), QStringLiteral("BENCH-") + code, QString()})
            .toString();
    if (answer != QLatin1String("0"))
        std::printf("login of %s answered %s\n", qPrintable(code), qPrintable(answer));
    s->vars.IsConnected = true;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    aq::bench::offscreenUnlessChosen();
    QApplication app(argc, argv);
    TestDb db;
    seed(db);
    // The socket side's operator is a cashier: the search answers only an
    // operator who holds the right of a window that uses it.
    aq::test::addGroupWith(db, QStringLiteral("benchers"), QStringLiteral("收费"), QStringLiteral("SELECT 5010"));
    aq::test::addGroupedOperator(db, QStringLiteral("bench"), QStringLiteral("00"), QStringLiteral("pw"),
                                 {QStringLiteral("benchers")});
    aq::test::TestServer server(db);
    const auto local = login([&db] { return std::make_unique<aq::LocalConnection>(db.location()); },
                             QString::fromLatin1(TestDb::kAdminCode), QString::fromLatin1(TestDb::kAdminPassword));
    const auto socket = login([&server]() -> std::unique_ptr<aq::ProviderConnection> { return server.connect(); },
                              QStringLiteral("bench"), QStringLiteral("pw"));
    aq::TCustQueryDlgFrm viaLocal(*local->dm, local->msg);
    aq::TCustQueryDlgFrm viaSocket(*socket->dm, socket->msg);

    // Anywhere in the field: the middle or the end of each column.
    const Search searches[] = {
        {"number  \"00012345\"", {QStringLiteral("00012345"), {}, {}, {}}},
        {"name    \"伟20\"", {{}, QStringLiteral("伟20"), {}, {}}},
        {"address \"路12号\"", {{}, {}, QStringLiteral("路12号"), {}}},
        {"phone   \"2345\" (end)", {{}, {}, {}, QStringLiteral("2345")}},
        {"name    \"王伟\" (2 chars)", {{}, QStringLiteral("王伟"), {}, {}}},
    };
    std::printf("backend %s, %d customers, %d rounds, each side in turn; ms: median [25%%-75%%]\n",
                aq::bench::backendName(db), kCustomers, kRounds);
    std::printf("%-26s %6s %24s %32s %32s\n", "search", "rows", "floor (plain SQL)", "picker in-process",
                "picker socket");
    for (const Search& s : searches) {
        const aq::Condition where = aq::pickers::customerQuick(aq::pickers::SearchScope{QStringLiteral("00"), true},
                                                               s.boxes[0], s.boxes[1], s.boxes[2], s.boxes[3]);
        const std::unique_ptr<Floor> floor = prepareFloor(db, where);
        int directRows = 0, localRows = 0, socketRows = 0;
        // A round warms every side once before the timed ones.
        const auto ms = aq::bench::alternateTimed(
            kRounds, {[&] { return timeDirect(*floor, directRows) / 1e6; },
                      [&] { return timePicker(viaLocal, s, localRows) / 1e6; },
                      [&] { return timePicker(viaSocket, s, socketRows) / 1e6; }});
        if (localRows != directRows || socketRows != directRows)
            std::printf("rows differ: direct %d, in-process %d, socket %d\n", directRows, localRows, socketRows);
        const aq::bench::Stats d = aq::bench::stats(ms[0]), l = aq::bench::stats(ms[1]), o = aq::bench::stats(ms[2]);
        std::printf("%-26s %6d %8.2f [%6.2f-%6.2f] %8.2f [%6.2f-%6.2f] x%5.2f %8.2f [%6.2f-%6.2f] x%5.2f\n", s.name,
                    directRows, d.median, d.low, d.high, l.median, l.low, l.high, l.median / d.median, o.median, o.low,
                    o.high, o.median / d.median);
    }
    std::printf("goal: picker in-process <= x1.5, over a socket <= x2 the floor\n");
    return 0;
}
