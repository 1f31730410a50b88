/*
 * Builds the state the project tests share and gives them short ways to change and read it. SetUp
 * fills `vars`, seeds the tables through `db`, creates `dm` on the same database, logs it in and
 * last writes the login caches, which take the logged-in module. Tests then add nodes, projects
 * and step records by direct SQL, act through `dm` or through an OperatorSession with its own
 * connection, and read the outcome back with scalar, status or logLines. A skipped database ends
 * SetUp early with `dm` null, so code that runs after SetUp has to check for that.
 */
#pragma once
// The fixture of the project tests: an in-process server on a fresh database
// (SQLite, or PostgreSQL with AQ_TEST_DB=postgres) with one flow of two
// nodes (the application, then the approval), three more operators in a
// project group, the lookups the application dialog offers and the login's
// cache files, and a data module logged in as admin (head company "00").
//
// Operators: admin (head company), li (company "00"), zhang (company "01",
// also "02"), liu (company "02"); li, zhang and liu hold the project codes.

#include "../ServerTestDb.h"
#include "../WindowTestSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "platform/appserver/core/Password.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDate>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace aq::test {

// seed stores the hash of this password for li, liu and zhang, and OperatorSession sends it for
// each code other than admin, so the two have to stay in step.
inline const QString kProjectPassword = QStringLiteral("pr-pass-1");

/// A session of another operator on its own connection to the same server.
class OperatorSession {
public:
    // The connection takes the configuration, settings and registry of the given database, so it
    // reaches the same data as the fixture's own session.
    OperatorSession(ServerTestDb& db, const QString& code)
        : m_conn(std::make_unique<TestServerConnection>(db.config, db.settings, db.registry)) {
        const QString answer =
            m_conn
                ->callMethod(QStringLiteral("UserLoginCheck"),
                             {code, code == QLatin1String("admin") ? kAdminPassword : kProjectPassword,
                              QString(), QString(), QString(), QString()},
                             nullptr)
                .toString();
        // The answer "0" means the login was accepted. A refusal is recorded without stopping the
        // test, so the calls that follow would then run on a session that is not logged in.
        EXPECT_EQ(answer, QStringLiteral("0")) << code.toStdString();
    }
    /// Runs a procedure; the refusal's code ("auth", "proc", ...) or "" when it ran.
    QString call(const QString& name, const QVariantList& args) {
        // A ServerError becomes its code, and an error without a code becomes "error", so a
        // refusal cannot be mistaken for the empty string of success. Other exceptions pass
        // through to the test.
        try {
            m_conn->callProcedure(name, args);
            return QString();
        } catch (const ServerError& e) {
            // Set on a refusal and not cleared by a later success, so read it right after the call
            // that failed.
            m_last = e.message();
            return e.code().isEmpty() ? QStringLiteral("error") : e.code();
        }
    }
    // For calls whose rows or return value matter; here a ServerError reaches the caller instead
    // of being turned into a code.
    ProviderConnection& connection() { return *m_conn; }
    const QString& lastMessage() const { return m_last; }

private:
    std::unique_ptr<TestServerConnection> m_conn;
    QString m_last;
};

class Projects : public ::testing::Test {
protected:
    // Has to match the FlowID 1 written out in defineNodes, and relies on the one flow that seed
    // inserts getting that number on a fresh database.
    static constexpr int kFlow = 1;

    void SetUp() override {
        // GTEST_SKIP returns from this function, so nothing below runs and dm stays null. A
        // derived SetUp continues after the call and has to ask IsSkipped itself.
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        // Points QStandardPaths at Qt's test locations, so that a run does not write into the
        // user's real settings folders.
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(dir.isValid());
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        vars.CurUserName = QStringLiteral("管理员");
        vars.CurCompCode = QStringLiteral("00");
        vars.CompParentNo = 0;
        vars.LoginDate = QDate::currentDate();
        // Year and month as one number: December 2026 gives 202612.
        vars.CurrPeriod = vars.LoginDate.year() * 100 + vars.LoginDate.month();
        vars.ShowSidePanel = true;
        // Seeding comes before the login and the caches, so both work on the seeded rows.
        seed();
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        ASSERT_EQ(startAdminSession(*dm, vars), QStringLiteral("0"));
        writeCache();
    }

    // The SQL literals hold Chinese text, so they are decoded as UTF-8; Latin-1 would garble them.
    void run(const char* sql, const QVariantMap& p = {}) { db.query(QString::fromUtf8(sql), p); }
    // The first column of the first row, or an invalid QVariant when there is none. Its toInt() is
    // then 0, so a row that does not exist reads the same as a stored 0.
    QVariant scalar(const QString& sql, const QVariantMap& p = {}) {
        const auto rows = db.query(sql, p);
        return rows.isEmpty() || rows[0].isEmpty() ? QVariant() : rows[0][0];
    }

    void seed() {
        const QString hash = server::hashPassword(kProjectPassword, true);
        // Only li and liu are inserted here. zhang is expected in the database already and just
        // gets the known password by the UPDATE below.
        const std::tuple<const char*, const char16_t*, const char*, const char*> users[] = {
            {"li", u"李工", "00", ""}, {"liu", u"刘工", "02", ""}};
        for (const auto& [code, name, company, list] : users)
            db.query(QStringLiteral(
                         "INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                         "suStates, suChangePSWSelf, suCompanyLists) VALUES (:c, :n, :p, '', :co, 0, 1, :l)"),
                     {{QStringLiteral("c"), QString::fromLatin1(code)},
                      {QStringLiteral("n"), QString::fromUtf16(name)},
                      {QStringLiteral("p"), hash},
                      {QStringLiteral("co"), QString::fromLatin1(company)},
                      {QStringLiteral("l"), QString::fromLatin1(list)}});
        run("UPDATE SY_Users SET suPassword = :p WHERE suUserCode = 'zhang'", {{QStringLiteral("p"), hash}});
        run("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
            "VALUES ('pr', '工程组', '1', '工程', '')");
        for (const char* u : {"li", "zhang", "liu"})
            db.query(QStringLiteral(
                         "INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                         "VALUES (:u, 'pr', :u, '工程组')"),
                     {{QStringLiteral("u"), QString::fromLatin1(u)}});
        // c = 0 grants the step itself and 1 to 5 grant numbered codes below it: step 6011 gives
        // 6011 and 6011001 to 6011005. Eight steps make 48 rows.
        for (int step = 6011; step <= 6018; ++step)
            for (int c = 0; c <= 5; ++c)
                db.query(
                    QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('pr', :c)"),
                    {{QStringLiteral("c"), c == 0 ? step : step * 1000 + c}});
        run("INSERT INTO PR_Flows (FlowName, FlowDesc, Enabled) VALUES ('居民报装', '', 1)");
        run("INSERT INTO PR_AuditType (AuditType, AuditDesc, Enabled) VALUES ('一般审批', '', 1)");
        run("INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter) VALUES (1, 'DN15', '15mm', "
            "15)");
        run("INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter) VALUES (2, 'DN20', '20mm', "
            "20)");
        run("INSERT INTO TM_Toll (TollCode, TollKinds, Isused) VALUES ('01', '现金', 1)");
        run("INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (1, 'B1', '工商银行')");
        // One water-use kind for company 00 and one for 01, so a list that ignores the company
        // shows a kind too many.
        run("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W1', '居民', 2)");
        run("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('01', 'W2', '工业', 3)");
        run("INSERT INTO CM_SubArea (AreaCode, AreaName, AreaDesc, CompanyCode, CompCode) "
            "VALUES ('S1', '东苑', '', '00', '00')");
        run("INSERT INTO CM_SubArea (AreaCode, AreaName, AreaDesc, CompanyCode, CompCode) "
            "VALUES ('S2', '西苑', '', '01', '01')");
    }

    /// The flow's nodes: the application (form 1) and the approval (form 2),
    /// with their participants and whether all must complete or return.
    void defineNodes(const QString& applicants, bool allComplete, bool allBack,
                     const QString& approvers = QStringLiteral("admin;zhang")) {
        // Clearing the table first lets a test call this again to replace the nodes rather than
        // add to them.
        run("DELETE FROM PR_Nodes");
        // All four states follow from `base`: entry is base, complete base + 1, tasking base + 2
        // and back base + 3. The application gets 10 to 13 and the approval 20 to 23. The same
        // user codes go into both user list columns.
        const auto node = [this](const QString& name, int form, const QString& users, bool allDone,
                                 bool allReturn, int base) {
            db.query(QStringLiteral("INSERT INTO PR_Nodes (FlowID, NodeName, NodeType, CompleteState, "
                                    "TaskUserList, TaskingState, "
                                    "NodeDesc, BackState, CompleteTaskType, BackTaskType, AuditType, "
                                    "TaskUserLists, ComeinState) "
                                    "VALUES (1, :n, :f, :cs, :u, :ts, '', :bs, :ct, :bt, 1, :u, :in)"),
                     {{QStringLiteral("n"), name},
                      {QStringLiteral("f"), form},
                      {QStringLiteral("cs"), base + 1},
                      {QStringLiteral("u"), users},
                      {QStringLiteral("ts"), base + 2},
                      {QStringLiteral("bs"), base + 3},
                      {QStringLiteral("ct"), allDone ? 1 : 0},
                      {QStringLiteral("bt"), allReturn ? 1 : 0},
                      {QStringLiteral("in"), base}});
        };
        node(QStringLiteral("申报"), 1, applicants, allComplete, allBack, 10);
        // The approval is always written with both flags off; allComplete and allBack reach the
        // application alone.
        node(QStringLiteral("审批"), 2, approvers, false, false, 20);
    }

    /// A project (application) of a company, dated `day` (default: today).
    qint64 addProject(const QString& number, const QString& company, const QString& name,
                      const QDate& day = QDate::currentDate()) {
        // The project starts in state 0, neither submitted nor completed. Its record number is
        // read back by project number, so a number may be used once per test.
        db.query(QStringLiteral(
                     "INSERT INTO PR_Projects (ProjectsNo, CreateDate, CreateUser, ProjectType, CompCode, "
                     "CustName, CustAddr, pStates, IsSubmit, IsCompleted) "
                     "VALUES (:p, :d, 'admin', 1, :c, :n, '地址', 0, 0, 0)"),
                 {{QStringLiteral("p"), number},
                  {QStringLiteral("d"), day.startOfDay()},
                  {QStringLiteral("c"), company},
                  {QStringLiteral("n"), name}});
        return scalar(QStringLiteral("SELECT RecNo FROM PR_Projects WHERE ProjectsNo = :p"),
                      {{QStringLiteral("p"), number}})
            .toLongLong();
    }
    /// A record of a later step (table) for the project.
    qint64 addStepRecord(const QString& table, const QString& number, const QString& company,
                         const QDate& day = QDate::currentDate()) {
        // A table name cannot be a bound parameter, so it is joined into the SQL text. The table
        // needs the step columns listed here.
        db.query(QStringLiteral("INSERT INTO ") + table +
                     QStringLiteral(
                         " (ProjectsNo, CreateDate, CreateUser, ProjectType, CompCode, CustName, IsSubmit, "
                         "IsCompleted) VALUES (:p, :d, 'admin', 1, :c, '客户', 0, 0)"),
                 {{QStringLiteral("p"), number},
                  {QStringLiteral("d"), day.startOfDay()},
                  {QStringLiteral("c"), company}});
        // The highest record number is the row just added as long as no other session inserts into
        // this table meanwhile.
        return scalar(QStringLiteral("SELECT MAX(RecNo) FROM ") + table).toLongLong();
    }
    /// IsSubmit, IsCompleted of a step record and the project's state.
    struct Status {
        bool submitted;
        bool completed;
        int state;
    };
    // The flags come from the step table and the state from PR_Projects, found by number. A step
    // record that is not there gives two false flags, and an unknown project gives state 0, the
    // same as a new one.
    Status status(const QString& table, qint64 recNo, const QString& number) {
        const auto r = db.query(QStringLiteral("SELECT IsSubmit, IsCompleted FROM ") + table +
                                    QStringLiteral(" WHERE RecNo = :r"),
                                {{QStringLiteral("r"), recNo}});
        const int state = scalar(QStringLiteral("SELECT pStates FROM PR_Projects WHERE ProjectsNo = :p"),
                                 {{QStringLiteral("p"), number}})
                              .toInt();
        if (r.isEmpty())
            return {false, false, state};
        return {r[0][0].toInt() != 0, r[0][1].toInt() != 0, state};
    }
    static QVariantList engineArgs(qint64 recNo, const QString& number, const char* form) {
        return {recNo,
                number,
                QString::fromLatin1(form),
                kFlow,
                QStringLiteral("x"),
                QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))};
    }

    void writeCache() { ASSERT_TRUE(writeLoginCaches(*dm, vars)); }
    int logLines(const QString& prefix) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE :p"),
                      {{QStringLiteral("p"), prefix + u'%'}})
            .toInt();
    }

    // Members are destroyed in reverse order, so dm goes before the seam, the variables and the
    // database it was built on. Keep dm last.
    ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
};

} // namespace aq::test
