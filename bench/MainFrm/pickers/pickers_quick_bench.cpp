// The customer picker's quick search over 100 000 customers, through the
// whole program (the picker, its dataset, the provider layer in-process and
// over a socket), against the database's own indexed select of the same
// rows: the statement the server composes for the search, prepared and run
// directly on the database. Prints the medians and their ratios; also what
// the same search costs when it cannot use an index (a match anywhere).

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
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>

using aq::test::TestDb;

namespace {

constexpr int kCustomers = 100000;
constexpr int kRuns = 15;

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

qint64 median(QList<qint64> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

/// The statement the server composes for the picker's search, run directly.
qint64 timeDirect(const TestDb& db, const aq::Condition& where, int& rows) {
    const aq::server::Dialect& dialect = aq::server::Dialect::forBackend(db.config().backend);
    const aq::statements::Statement& s =
        aq::server::declaredStatement(aq::pickers::customerStatement(), aq::statements::Kind::Select);
    const QList<aq::FieldDef> columns = aq::server::resultColumns(db.db(), dialect, s);
    QVariantMap bound;
    const QString sql = aq::server::composeSelect(dialect, s, aq::RowQuery{where, {}}, columns, bound);
    QList<qint64> times;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        QSqlQuery q = aq::server::runStatement(db.db(), dialect, sql, bound);
        rows = 0;
        const int n = q.record().count();
        qint64 seen = 0;
        while (q.next()) {
            ++rows;
            for (int i = 0; i < n; ++i)
                seen += q.value(i).isNull() ? 0 : 1;
        }
        times << t.nsecsElapsed();
        if (seen < 0)
            std::printf("?\n");
    }
    return median(times);
}

qint64 timePicker(aq::TCustQueryDlgFrm& d, const Search& s, int& rows) {
    QList<qint64> times;
    QLineEdit* boxes[] = {d.dxEdit1, d.dxEdit2, d.dxEdit3, d.dxEdit4};
    for (int i = 0; i < 4; ++i)
        boxes[i]->setText(s.boxes[i]);
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        d.ActFast->trigger();
        times << t.nsecsElapsed();
        rows = d.cdsDetail->recordCount();
    }
    return median(times);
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestDb db;
    seed(db);
    db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suComanyCode, suStates, "
                           "suChangePSWSelf, suCompanyLists) VALUES ('bench', 'bench', :p, '00', 0, 1, '')"),
            {{QStringLiteral("p"), aq::server::hashPassword(QStringLiteral("pw"), true)}});
    aq::test::TestServer server(db);
    const auto local = login([&db] { return std::make_unique<aq::LocalConnection>(db.location()); },
                             QString::fromLatin1(TestDb::kAdminCode), QString::fromLatin1(TestDb::kAdminPassword));
    const auto socket = login([&server]() -> std::unique_ptr<aq::ProviderConnection> { return server.connect(); },
                              QStringLiteral("bench"), QStringLiteral("pw"));
    aq::TCustQueryDlgFrm viaLocal(*local->dm, local->msg);
    aq::TCustQueryDlgFrm viaSocket(*socket->dm, socket->msg);

    const Search searches[] = {
        {"number  \"000001234\"", {QStringLiteral("000001234"), {}, {}, {}}},
        {"name    \"王伟\"", {{}, QStringLiteral("王伟"), {}, {}}},
        {"name    \"张明1\"", {{}, QStringLiteral("张明1"), {}, {}}},
        {"address \"人民路12\"", {{}, {}, QStringLiteral("人民路12"), {}}},
        {"phone   \"057100012\"", {{}, {}, {}, QStringLiteral("057100012")}},
    };
    std::printf("backend %s, %d customers, median of %d runs\n", db.isPostgres() ? "postgres" : "sqlite",
                kCustomers, kRuns);
    std::printf("%-24s %6s %12s %22s %22s\n", "search", "rows", "indexed ms", "picker in-process", "picker socket");
    for (const Search& s : searches) {
        const aq::Condition where = aq::pickers::customerQuick(aq::pickers::SearchScope{QStringLiteral("00"), true},
                                                               s.boxes[0], s.boxes[1], s.boxes[2], s.boxes[3]);
        int directRows = 0, localRows = 0, socketRows = 0;
        const qint64 direct = timeDirect(db, where, directRows);
        const qint64 inProcess = timePicker(viaLocal, s, localRows);
        const qint64 overSocket = timePicker(viaSocket, s, socketRows);
        if (localRows != directRows || socketRows != directRows)
            std::printf("rows differ: direct %d, in-process %d, socket %d\n", directRows, localRows, socketRows);
        std::printf("%-24s %6d %12.2f %10.2f ms x%6.2f %10.2f ms x%6.2f\n", s.name, directRows, direct / 1e6,
                    inProcess / 1e6, double(inProcess) / direct, overSocket / 1e6, double(overSocket) / direct);
    }
    // What the index buys: the name search matching anywhere (a scan).
    int scanRows = 0, indexedRows = 0;
    const aq::Condition anywhere = aq::pickers::containsText(QStringLiteral("FullName"), QStringLiteral("王伟"));
    const aq::Condition beginning = aq::pickers::startsWithText(QStringLiteral("FullName"), QStringLiteral("王伟"));
    const qint64 scan = timeDirect(db, anywhere, scanRows);
    const qint64 indexed = timeDirect(db, beginning, indexedRows);
    std::printf("name \"王伟\" anywhere (scan): %.2f ms, %d rows; x%.1f the indexed beginning (%d rows)\n", scan / 1e6,
                scanRows, double(scan) / indexed, indexedRows);
    return 0;
}
