#pragma once
// A real application server in the test's own process on a fresh database
// of the test support (aq::test::TestDb: SQLite, or PostgreSQL when
// AQ_TEST_DB is "postgres"), with a small fixture on top: two more
// companies, an operator of one of them with a reader's group, areas and
// books. Connections made by factory() speak to the server's provider layer
// exactly as the program's in-process connection does.

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/ConnectionBroker.h"
#include "MainFrm/LookupCache.h"
#include "platform/dataset/ClientDataSet.h"
#include "MainFrm/MainDM.h"
#include "platform/appserver/ServerError.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/core/ProviderService.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/db/Dialect.h"
#include "platform/appserver/procedures/Registry.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestStatements.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <memory>

namespace aq::test {

inline const QString kAdminPassword = QString::fromLatin1(TestDb::kAdminPassword);
inline const QString kUserPassword = QStringLiteral("zhang-pw");

/// Points the data module's broker at the system connection, connects it and
/// logs in as admin; the server's answer ("0" when the login is taken).
inline QString connectAsAdmin(TMainDM& dm) {
    dm.CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
    dm.ConnectBroker();
    return dm
        .callMethod(QStringLiteral("UserLoginCheck"),
                    {QStringLiteral("admin"), kAdminPassword, QString(), QString(), QString(), QString()})
        .toString();
}

/// Logs the administrator in and gives the session its rights, as the
/// program's session start does; answers the login's result ("0": logged in).
inline QString startAdminSession(TMainDM& dm, CommonVar& vars) {
    const QString answer = connectAsAdmin(dm);
    if (answer != QLatin1String("0"))
        return answer;
    vars.IsConnected = true;
    dm.loadRights(dm.connection().callProcedure(QStringLiteral("SY_GetUserFuncList"), {vars.CurUserCode}).data);
    return answer;
}

/// Writes the cache files the login writes for the session's operator and company.
inline bool writeLoginCaches(TMainDM& dm, const CommonVar& vars) {
    const LookupCache cache(vars.AppPath, vars.CurUserCode);
    if (!cache.ensureFolder())
        return false;
    ClientDataSet scratch;
    scratch.setConnection(&dm.connection());
    for (const CacheStatement& s : LookupCache::loginStatements(vars.CurCompCode, vars.CurUserCode, vars.CompParentNo == 0))
        cache.write(dm, scratch, s);
    return true;
}

/// The administrator's session as a window expects it after a login: rights,
/// the parameters read again, the cache files written.
inline QString startAdminSessionWithCaches(TMainDM& dm, CommonVar& vars) {
    const QString answer = startAdminSession(dm, vars);
    if (answer != QLatin1String("0"))
        return answer;
    dm.SY_Params->close();
    dm.SY_Params->open();
    return writeLoginCaches(dm, vars) ? answer : QStringLiteral("cache");
}

class TestServerConnection : public ProviderConnection {
public:
    TestServerConnection(const server::DbConfig& config, const server::ServerSettings& settings,
                         const server::Registry& registry)
        : m_name(server::uniqueConnectionName(QStringLiteral("aq-test"))) {
        QSqlDatabase db = server::openDatabase(config, settings, m_name);
        m_service = std::make_unique<server::ProviderService>(
            db, server::Dialect::forBackend(config.backend), settings, registry,
            server::PeerInfo{QString(), QStringLiteral("test")});
    }
    ~TestServerConnection() override {
        m_service.reset();
        server::closeDatabase(m_name);
    }
    DataPacket open(const QString& statement, const QVariantMap& params, int n, const RowQuery& query) override {
        DataPacket p = guarded([&] { return m_service->open(statement, params, n, query); });
        return n < 0 ? fetchRest(*this, std::move(p)) : p;
    }
    DataPacket fetchMore(qint64 c, int n) override {
        return guarded([&] { return m_service->fetchMore(c, n); });
    }
    void closeCursor(qint64 c) override {
        guarded([&] { m_service->closeCursor(c); });
    }
    qint64 execute(const QString& statement, const QVariantMap& params) override {
        return guarded([&] { return m_service->execute(statement, params); });
    }
    ApplyResult applyUpdates(const QString& p, const Delta& d, int maxErrors) override {
        return guarded([&] { return m_service->applyUpdates(p, d, maxErrors); });
    }
    CallResult callProcedure(const QString& name, const QVariantList& args) override {
        return guarded([&] { return m_service->callProcedure(name, args); });
    }
    QVariant callFunction(const QString& name, const QVariantList& args) override {
        return guarded([&] { return m_service->callFunction(name, args); });
    }
    QVariant callMethod(const QString& name, const QVariantList& args, QVariantList* outputs) override {
        return guarded([&] { return m_service->callMethod(name, args, outputs); });
    }

private:
    template <typename F> auto guarded(F&& f) -> decltype(f()) {
        try {
            return f();
        } catch (const server::Error& e) {
            if (e.code() == QStringLiteral("session"))
                throw ConnectionLost(e.message());
            throw ServerError(e.message(), e.code());
        }
    }
    QString m_name;
    std::unique_ptr<server::ProviderService> m_service;
};

class ServerTestDb {
public:
    ServerTestDb() {
        declareTestStatements();
        settings.maxLoginFailures = 3;
        registry = server::Registry::standard();
        if (qEnvironmentVariable("AQ_TEST_DB") == QLatin1String("postgres") &&
            qEnvironmentVariableIsEmpty("AQ_TEST_PG")) {
            skipped = true;
            return;
        }
        m_db = std::make_unique<TestDb>();
        config = m_db->config();
        seed();
    }

    ConnectionFactory factory() {
        return [this](const ConnectionTarget&) -> std::unique_ptr<ProviderConnection> {
            return std::make_unique<TestServerConnection>(config, settings, registry);
        };
    }

    /// Runs a statement on the database directly (fixtures and checks).
    QList<QVariantList> query(const QString& sql, const QVariantMap& params = {}) {
        QList<QVariantList> rows;
        QSqlQuery q = m_db->exec(sql, params);
        while (q.isSelect() && q.next()) {
            QVariantList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i);
            rows << r;
        }
        return rows;
    }
    /// Runs a statement that cannot be prepared (DDL).
    void execDirect(const QString& sql) { server::runSql(m_db->db(), sql); }
    /// The rows of a statement that cannot be prepared (EXPLAIN), run as it stands.
    QList<QVariantList> queryDirect(const QString& sql) {
        QList<QVariantList> rows;
        QSqlQuery q = server::runSql(m_db->db(), sql);
        while (q.isSelect() && q.next()) {
            QVariantList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i);
            rows << r;
        }
        return rows;
    }
    /// Leaves the head company "00" one open period: the month of `day`,
    /// from its first to its last day (the rows the seed gave it go).
    void openMonthOf(const QDate& day) {
        const QDate first(day.year(), day.month(), 1);
        query(QStringLiteral("DELETE FROM SY_MonthCheck WHERE CompCode = '00'"));
        query(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, "
                             "IsCheck, BackDesc) VALUES ('00', :y, :ym, :b, :e, 1, 0, '')"),
              {{QStringLiteral("y"), first.year()},
               {QStringLiteral("ym"), first.year() * 100 + first.month()},
               {QStringLiteral("b"), first.startOfDay()},
               {QStringLiteral("e"), first.addMonths(1).addDays(-1).startOfDay()}});
    }
    /// The test's own connection to the database.
    QSqlDatabase database() const { return m_db->db(); }
    /// The database itself (a socket server or a program may serve it too).
    const TestDb& testDb() const { return *m_db; }

    server::DbConfig config;
    server::ServerSettings settings;
    server::Registry registry;
    bool skipped = false;

private:
    void seed() {
        auto run = [this](const QString& sql, const QVariantMap& p = {}) { m_db->exec(sql, p); };
        run(QStringLiteral(
            "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
            "VALUES (1, '01', '城东分公司', '城东', 0)"));
        run(QStringLiteral(
            "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
            "VALUES (1, '02', '城西分公司', '城西', 0)"));
        run(QStringLiteral(
                "INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                "suChangePSWSelf, suCompanyLists) VALUES ('zhang', '张三', :p, '', '01', 0, 1, '02')"),
            {{QStringLiteral("p"), server::hashPassword(kUserPassword, true)}});
        run(QStringLiteral(
            "INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
            "VALUES ('rd', '抄表组', '1', '抄表', '')"));
        run(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                           "VALUES ('zhang', 'rd', '张三', '抄表组')"));
        for (int code : {10, 20, 1005, 1010})
            run(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', :c)"),
                {{QStringLiteral("c"), code}});
        run(QStringLiteral(
            "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('01', '东区', '', '01')"));
        run(QStringLiteral(
            "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('02', '西区', '', '02')"));
        run(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) "
                           "VALUES ('01', '01', '东一册', '', 'zhang')"));
        run(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) "
                           "VALUES ('02', '01', '西一册', '', '')"));
        const int period = QDate::currentDate().year() * 100 + QDate::currentDate().month();
        for (const char* c : {"01", "02"})
            run(QStringLiteral(
                    "INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
                    "VALUES (:c, :y, :ym, 1, 0, '')"),
                {{QStringLiteral("c"), QString::fromLatin1(c)},
                 {QStringLiteral("y"), period / 100},
                 {QStringLiteral("ym"),
                  QString::fromLatin1(c) == QLatin1String("02") ? period - 1 : period}});
    }

    std::unique_ptr<TestDb> m_db;
};

} // namespace aq::test
