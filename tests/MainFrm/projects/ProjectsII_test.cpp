// Projects II on the server: step numbers, the picker's list, material
// consumption and the project payment, on both backends.

#include "ProjectsFixture.h"
#include "MainFrm/Common/AppSettings.h"
#include "platform/report/ReportPrinter.h"
#include "tests/platform/report/ReportTestUtil.h"
#include "MainFrm/pickers/UsersQueryDlgFrm.h"
#include "MainFrm/projects/AppendixPanel.h"
#include "MainFrm/projects/PR_05DlgFrm.h"
#include "MainFrm/projects/PR_PricedDlgFrm.h"
#include "MainFrm/projects/PR_ProjectsFrm.h"
#include "MainFrm/projects/PR_StepFrm.h"
#include "MainFrm/projects/PR_QueryDlgFrm.h"
#include "MainFrm/projects/PR_StepDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QComboBox>
#include <QTabWidget>
#include <QTest>
#include <QDateEdit>
#include <QLineEdit>
#include <QSqlQuery>
#include "tests/support/MoneyFixture.h"

#include <barrier>
#include <thread>

namespace aq::test {
namespace {

// Adds what payments need on top of the project fixture: an open accounting period, and helpers
// for a project that owes money and for the long argument list of spPR_Charging.
class ProjectsII : public Projects {
protected:
    void SetUp() override {
        Projects::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // inserts below would run against a database that is not there.
        if (IsSkipped())
            return;
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        // Companies 00 and 02 get an open period. 01 is left out, and the refusal test counts on
        // that for its project P3.
        for (const char* company : {"00", "02"}) {
            // The month runs from its first to its last day: for February 2026 the end is 1 March
            // less one day, 28 February, and YearMonth is 202602.
            const QVariantMap v{{QStringLiteral("c"), QString::fromLatin1(company)},
                                {QStringLiteral("y"), first.year()},
                                {QStringLiteral("ym"), first.year() * 100 + first.month()},
                                {QStringLiteral("b"), first.startOfDay()},
                                {QStringLiteral("e"), first.addMonths(1).addDays(-1).startOfDay()}};
            // Removes the periods the database came with, so that each of the two companies has
            // exactly one.
            db.query(QStringLiteral("DELETE FROM SY_MonthCheck WHERE CompCode = :c"), {{QStringLiteral("c"), v.value(QStringLiteral("c"))}});
            db.query(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, "
                                    "IsStart, IsCheck, BackDesc) VALUES (:c, :y, :ym, :b, :e, 1, 0, '')"),
                     v);
        }
    }
    /// A project of the company that owes `deal` with `paid` paid.
    void owing(const QString& number, const char* deal, const char* paid,
               const QString& company = QStringLiteral("00")) {
        addProject(number, company, QStringLiteral("客户") + number);
        // addProject sets no amounts, so they are written here. What is still owed is DealTotail
        // less PaidTotail: "1000" and "400" leave 600.
        db.query(QStringLiteral("UPDATE PR_Projects SET DealTotail = :d, PaidTotail = :p, CustID = 'C9' "
                                "WHERE ProjectsNo = :n"),
                 {{QStringLiteral("d"), money(deal)}, {QStringLiteral("p"), money(paid)}, {QStringLiteral("n"), number}});
    }
    static QVariantList charge(const QString& project, const QVariant& paid, int payKind = 0,
                               const QString& request = QString(), const QString& note = QString()) {
        // Nineteen values matched by position: 2 is the payment kind, 4 the project, 11 and 12 the
        // amount, 13 the note and 18 the name of the calling dialog. A value added in the middle
        // shifts the rest.
        QVariantList a{QStringLiteral("2026-01-01"), QStringLiteral("x"), payKind, 0, project, 1,
                       QStringLiteral("C9"), QStringLiteral("名"), QStringLiteral("址"), 0, 0, paid, paid, note,
                       QStringLiteral("False"), 0, QString(), QStringLiteral("00"), QStringLiteral("PR_05DlgFrm")};
        // The request id is an optional twentieth value. Two calls without one count as two
        // payments, which the two cashiers test depends on.
        if (!request.isEmpty())
            a << request;
        return a;
    }
    // Runs the SQL and formats its value with two decimals through Decimal, so that a backend
    // returning 1000 and one returning 1000.00 compare equal.
    QString money(const QString& sql) { return Decimal::fromString(scalar(sql).toString()).toString(2); }
    // The member above hides the free function of the same name inside this class. This overload
    // brings it back for plain literals, so money("50") is an amount while a QString is taken as
    // SQL.
    static QVariant money(const char* t) { return aq::test::money(t); }
};

TEST_F(ProjectsII, ChargingPostsThePaymentWithItsChargeAndBill) {
    // 1000 agreed and 400 paid leave 600, which the payment below settles in full.
    owing(QStringLiteral("P1"), "1000", "400");
    OperatorSession li(db, QStringLiteral("li"));
    ASSERT_EQ(li.call(QStringLiteral("spPR_Charging"), charge(QStringLiteral("P1"), QStringLiteral("600"), 0,
                                                              QString(), QStringLiteral("一,二,三\n"))),
              QString())
        << li.lastMessage().toStdString();
    EXPECT_EQ(money(QStringLiteral("SELECT PaidTotail FROM PR_Projects WHERE ProjectsNo = 'P1'")), "1000.00");
    const auto row = db.query(QStringLiteral("SELECT ChargeID, PayedTotail, DealTotail, PaiedTotail, CashTotail, "
                                             "ChargeUser, ChargeDesc FROM PR_Charging WHERE ProjectsNo = 'P1'"));
    ASSERT_EQ(row.size(), 1);
    // The id is trimmed, since it goes into the two queries below as text and a fixed-width column
    // may pad it with blanks.
    const QString id = row[0][0].toString().trimmed();
    EXPECT_EQ(id.size(), 16);
    // The row keeps the position before the payment: 400 already paid and 600 open, then 600
    // taken, and 600 in cash because payment kind 0 is used.
    EXPECT_EQ(Decimal::fromString(row[0][1].toString()).toString(2), "400.00");
    EXPECT_EQ(Decimal::fromString(row[0][2].toString()).toString(2), "600.00");
    EXPECT_EQ(Decimal::fromString(row[0][3].toString()).toString(2), "600.00");
    EXPECT_EQ(Decimal::fromString(row[0][4].toString()).toString(2), "600.00");
    // No argument of the call names li, so the user on the row can only come from the session.
    EXPECT_EQ(row[0][5].toString().trimmed(), "li");
    EXPECT_EQ(row[0][6].toString(), QStringLiteral("一,二,三\n")); // the note as typed
    // The payment's detail and its bill of type 6 are found by the charge id, which shows that the
    // three rows were posted as one payment.
    EXPECT_EQ(money(QStringLiteral("SELECT PaiedTotail FROM TM_Details WHERE ChargeID = '") + id + u'\''), "600.00");
    EXPECT_EQ(money(QStringLiteral("SELECT SumTotail FROM TM_BillDetail WHERE BillType = 6 AND ChargeID = '") + id +
                    u'\''),
              "600.00");
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

TEST_F(ProjectsII, ChargingRefusesWhatItMustNotPost) {
    owing(QStringLiteral("P1"), "1000", "400");
    // P3 belongs to company 01, which has no open period. zhang is an operator of 01, so the
    // period is what refuses the payment and not the right to the company.
    owing(QStringLiteral("P3"), "100", "0", QStringLiteral("01"));
    OperatorSession li(db, QStringLiteral("li"));
    OperatorSession zhang(db, QStringLiteral("zhang"));
    // `who` lets one table try both operators. The expected codes separate an amount that is
    // invalid in itself ("args"), a refusal by the payment's own rules ("proc") and a company the
    // operator may not act for ("auth"). 600.01 is one cent above the 600 still owed.
    struct Case {
        const char* what;
        OperatorSession* who;
        QString project;
        QVariant paid;
        const char* code;
    } cases[] = {
        {"zero", &li, QStringLiteral("P1"), QStringLiteral("0"), "args"},
        {"negative", &li, QStringLiteral("P1"), QStringLiteral("-5"), "args"},
        {"above the receivable", &li, QStringLiteral("P1"), QStringLiteral("600.01"), "proc"},
        {"unknown project", &li, QStringLiteral("NONE"), QStringLiteral("1"), "proc"},
        {"another company's project", &zhang, QStringLiteral("P1"), QStringLiteral("1"), "auth"},
        {"a company without an open period", &zhang, QStringLiteral("P3"), QStringLiteral("1"), "proc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.who->call(QStringLiteral("spPR_Charging"), charge(c.project, c.paid)), QString::fromLatin1(c.code))
            << c.who->lastMessage().toStdString();
    }
    // A closed period refuses too.
    db.query(QStringLiteral("UPDATE SY_MonthCheck SET IsCheck = 1 WHERE CompCode = '00'"));
    // 10 is well within the 600 owed and li may act for the company, so the closed period is the
    // one reason left to refuse it.
    EXPECT_EQ(li.call(QStringLiteral("spPR_Charging"), charge(QStringLiteral("P1"), QStringLiteral("10"))), "proc");
    // Checked after seven refused calls: none may leave a payment row, a detail row or a changed
    // paid amount behind.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Charging")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details")).toInt(), 0);
    EXPECT_EQ(money(QStringLiteral("SELECT PaidTotail FROM PR_Projects WHERE ProjectsNo = 'P1'")), "400.00");
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

TEST_F(ProjectsII, OnePaymentSentTwicePostsOnce) {
    owing(QStringLiteral("P1"), "1000", "0");
    OperatorSession li(db, QStringLiteral("li"));
    // Payment kind 1 is a transfer. The same list is sent twice, so the request id is the same
    // too.
    const QVariantList a = charge(QStringLiteral("P1"), QStringLiteral("300"), 1, QStringLiteral("req-1"));
    ASSERT_EQ(li.call(QStringLiteral("spPR_Charging"), a), QString());
    // The repeat has to succeed rather than be refused: a client that lost the first answer must
    // not read an error for a payment that was posted.
    ASSERT_EQ(li.call(QStringLiteral("spPR_Charging"), a), QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Charging")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details")).toInt(), 1);
    EXPECT_EQ(money(QStringLiteral("SELECT PaidTotail FROM PR_Projects WHERE ProjectsNo = 'P1'")), "300.00");
    EXPECT_EQ(money(QStringLiteral("SELECT CashTotail FROM PR_Charging")), "0.00"); // a transfer has no cash
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

// One payment resent from two sessions (a lost answer, a second click on
// another workstation) posts once: both are answered the same charge, the
// project is paid once, with one payment row and one bill. On PostgreSQL
// the two meet at the project's lock.
TEST_F(ProjectsII, OnePaymentResentFromTwoSessionsPostsOnce) {
    // Company 02 is one that both liu and zhang may act for, so either could post this payment.
    owing(QStringLiteral("P1"), "1000", "0", QStringLiteral("02"));
    const QVariantList a = charge(QStringLiteral("P1"), money("50"), 0, QStringLiteral("req-2"));
    // Each call of send writes its own slot, so the two threads share no element and need no lock.
    QString ids[2];
    const auto send = [&](int i, const QString& user) {
        // The session is opened inside the function, so on PostgreSQL each thread creates and uses
        // its own connection.
        OperatorSession s(db, user);
        try {
            ids[i] = s.connection().callProcedure(QStringLiteral("spPR_Charging"), a).data.rows.value(0).value(0).toString();
        } catch (const ServerError& e) {
            // The exclamation mark turns an error into a text that is no charge id. The exception
            // is caught here because one leaving a thread would end the whole program.
            ids[i] = QStringLiteral("!") + e.message();
        }
    };
    // Only PostgreSQL gets the true collision; SQLite runs the two sends one after the other,
    // which still checks that the second is recognised as a repeat.
    if (db.testDb().isPostgres()) {
        QSqlDatabase d = db.testDb().db();
        ASSERT_TRUE(d.transaction());
        // The test locks the project's row first, so both threads have to stop at it. Without the
        // lock one could finish before the other begins, and nothing would collide.
        QSqlQuery(d).exec(QStringLiteral("SELECT PaidTotail FROM PR_Projects WHERE ProjectsNo = 'P1' FOR UPDATE"));
        std::thread x(send, 0, QStringLiteral("liu"));
        std::thread y(send, 1, QStringLiteral("zhang"));
        // Waits until both sessions are queued at the lock; the commit then releases them
        // together. The commit has to come before the joins, or the threads would wait for the
        // lock and the test for the threads.
        waitForLockWaiters(db.testDb(), 2);
        d.commit();
        x.join();
        y.join();
    } else {
        send(0, QStringLiteral("liu"));
        send(1, QStringLiteral("zhang"));
    }
    // A charge id has 16 characters. This is checked first because two equal error texts would
    // pass the comparison that follows.
    EXPECT_EQ(ids[0].size(), 16) << ids[0].toStdString();
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Charging")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE BillType = 6")).toInt(), 1);
    EXPECT_EQ(money(QStringLiteral("SELECT PaidTotail FROM PR_Projects WHERE ProjectsNo = 'P1'")), "50.00");
    // The same request id for another project is refused, not answered.
    owing(QStringLiteral("P2"), "1000", "0", QStringLiteral("02"));
    // P2 exists, belongs to the same company and owes enough for 50, so the reused req-2 is what
    // gets the call refused.
    OperatorSession liu(db, QStringLiteral("liu"));
    EXPECT_EQ(liu.call(QStringLiteral("spPR_Charging"), charge(QStringLiteral("P2"), money("50"), 0, QStringLiteral("req-2"))),
              QStringLiteral("proc"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Charging")).toInt(), 1);
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

TEST_F(ProjectsII, TwoCashiersChargingOneProjectBothLand) {
    owing(QStringLiteral("P1"), "1000", "0", QStringLiteral("02"));
    // SQLite runs two rounds and PostgreSQL five. Even five rounds add up to 500, below the 1000
    // owed, so no payment can be refused for being too high.
    const int rounds = qEnvironmentVariable("AQ_TEST_DB") == QLatin1String("postgres") ? 5 : 2;
    // Holds each cashier at the start of a round until the other arrives, so that the two payments
    // of a round are sent at about the same time.
    std::barrier sync(2);
    QStringList results[2];
    const auto cashier = [&](int i, const QString& user) {
        // Each thread logs in on its own connection and appends to its own result list, so nothing
        // but the barrier and the fixture's database is shared.
        OperatorSession s(db, user);
        for (int round = 0; round < rounds; ++round) {
            sync.arrive_and_wait();
            // Sent without a request id, so the equal amounts are separate payments and not
            // repeats of one.
            results[i] << s.call(QStringLiteral("spPR_Charging"), charge(QStringLiteral("P1"), QStringLiteral("50")));
        }
    };
    std::thread a(cashier, 0, QStringLiteral("liu"));
    std::thread b(cashier, 1, QStringLiteral("zhang"));
    a.join();
    b.join();
    for (const QStringList& r : results)
        for (const QString& code : r)
            EXPECT_EQ(code, QString());
    // Two payments of 50 in each round make 100: 500 after five rounds and 200 after two. A lost
    // update of PaidTotail would leave less.
    EXPECT_EQ(money(QStringLiteral("SELECT PaidTotail FROM PR_Projects WHERE ProjectsNo = 'P1'")),
              Decimal(int64_t(100 * rounds)).toString(2));
    // Each payment needs an id of its own: ten after five rounds, four after two. DISTINCT would
    // expose an id that was given out twice.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT ChargeID) FROM PR_Charging")).toInt(), 2 * rounds);
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

TEST_F(ProjectsII, StepNumbersAreHandedOutOncePerKindAndDay) {
    OperatorSession li(db, QStringLiteral("li"));
    // The day is passed as a fixed argument, so the expected numbers do not depend on when the
    // test runs.
    const QVariantList a{QStringLiteral("li"), QStringLiteral("2026-12-17")};
    QStringList got;
    // PR_GetAuditNo is called twice to see its counter go from 0001 to 0002. Each of the other
    // kinds still starts at 0001, which shows that the kinds do not share a counter.
    for (const char* f : {"PR_GetAuditNo", "PR_GetAuditNo", "PR_GetProspectNo", "PR_GetInstalleNo", "PR_GetCheckNo",
                          "PR_GetBudgetNo", "PR_GetBalanceNo"})
        got << li.connection().callFunction(QString::fromLatin1(f), a).toString();
    EXPECT_EQ(got, (QStringList{"SP202612170001", "SP202612170002", "KC202612170001", "PG202612170001",
                                "YQ202612170001", "YS202612170001", "JS202612170001"}));
}

TEST_F(ProjectsII, PickerListsTheCompanysProjectsAndConsumptionSumsTheStockBills) {
    addProject(QStringLiteral("A1"), QStringLiteral("00"), QStringLiteral("张三"));
    addProject(QStringLiteral("A2"), QStringLiteral("00"), QStringLiteral("李四"));
    addProject(QStringLiteral("B1"), QStringLiteral("02"), QStringLiteral("张五"));
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    OperatorSession li(db, QStringLiteral("li"));
    // The name filter 张 fits A1 and B1, and the company 00 fits A1 and A2. Just A1 passes both, so
    // dropping either filter would change the row count.
    const DataPacket all = li.connection().callProcedure(
        QStringLiteral("PR_ProjectsQuery"),
        {QStringLiteral("00"), day, day, QStringLiteral("张"), QString(), QStringLiteral("li"),
         QStringLiteral("CM_FilesMngDlgFrm"), 1}).data;
    ASSERT_EQ(all.rows.size(), 1);
    // The column is looked up by name without regard to case, so neither its position nor its
    // spelling matters; -1 means it was not found.
    int number = -1;
    for (int i = 0; i < all.fields.size(); ++i)
        if (all.fields[i].name.compare(QLatin1String("ProjectsNo"), Qt::CaseInsensitive) == 0)
            number = i;
    ASSERT_GE(number, 0);
    EXPECT_EQ(all.rows[0][number].toString().trimmed(), "A1");
    OperatorSession liu(db, QStringLiteral("liu"));
    // liu asks for company 00 and names li as the user. The refusal shows that the session's
    // operator decides, not the name in the arguments.
    EXPECT_EQ(liu.call(QStringLiteral("PR_ProjectsQuery"),
                      {QStringLiteral("00"), day, day, QString(), QString(), QStringLiteral("li"),
                       QStringLiteral("PR_04DlgFrm"), 0}),
              "auth");

    // Out 3 at 3.333 and 2 at 1.5, 1 of the first taken back.
    run("INSERT INTO PR_Materials (MaterialNo, MaterialName, MaterialType, MaterialUnit) VALUES ('M1', '管', 7, '米')");
    // The bills are entered with Audited 0 and set to 1 further down, once their lines exist. CK2
    // stays at 0, so its 9 pieces must not count.
    run("INSERT INTO CK_OutBillMaster (OutBillNo, OutBillType, ProjectsNo, Audited) VALUES ('CK1', '002', 'A1', 0)");
    run("INSERT INTO CK_OutBillMaster (OutBillNo, OutBillType, ProjectsNo, Audited) VALUES ('CK2', '002', 'A1', 0)");
    run("INSERT INTO CK_OutBillDetails (OutBillNo, MaterialNo, MaterialName, MaterialPrice, Quantity) "
        "VALUES ('CK1', 'M1', '管', 3.333, 3)");
    run("INSERT INTO CK_OutBillDetails (OutBillNo, MaterialNo, MaterialName, MaterialPrice, Quantity) "
        "VALUES ('CK1', 'M2', '阀', 1.5, 2)");
    run("INSERT INTO CK_OutBillDetails (OutBillNo, MaterialNo, MaterialName, MaterialPrice, Quantity) "
        "VALUES ('CK2', 'M1', '管', 3.333, 9)");
    run("INSERT INTO CK_InBillMaster (InBillNo, InBillType, ProjectsNo, Audited) VALUES ('RK1', '002', 'A1', 0)");
    run("INSERT INTO CK_InBillDetails (InBillNo, MaterialNo, MaterialName, MaterialPrice, Quantity) "
        "VALUES ('RK1', 'M1', '管', 3.333, 1)");
    run("UPDATE CK_OutBillMaster SET Audited = 1 WHERE OutBillNo = 'CK1'");
    run("UPDATE CK_InBillMaster SET Audited = 1 WHERE InBillNo = 'RK1'");
    const DataPacket sum = li.connection().callProcedure(QStringLiteral("PR_MaterialSum"), {QStringLiteral("A1")}).data;
    ASSERT_EQ(sum.fields.size(), 8);
    const QStringList names{"MaterialNo", "MaterialName", "MaterialType", "MaterialSpecification",
                            "MaterialUnit", "MaterialPrice", "Quantity", "Totail"};
    // The order of the columns is checked because the values below are read by index.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sum.fields[i].name, names[i]);
    ASSERT_EQ(sum.rows.size(), 2);
    EXPECT_EQ(sum.rows[0][0].toString(), "M1");
    // The type 7 was entered with the material itself and not on a bill line, so the sum has to
    // look it up in PR_Materials.
    EXPECT_EQ(sum.rows[0][2].toInt(), 7);
    // 3 out less 1 back is 2. The 9 of the unaudited CK2 would make it 11.
    EXPECT_EQ(sum.rows[0][6].value<Decimal>().toString(2), "2.00");
    EXPECT_EQ(sum.rows[0][7].value<Decimal>().toString(2), "6.67"); // 10.00 out less 3.33 back
    // M2 was not returned, so its sum is simply 2 times 1.5.
    EXPECT_EQ(sum.rows[1][7].value<Decimal>().toString(2), "3.00");
    EXPECT_EQ(liu.call(QStringLiteral("PR_MaterialSum"), {QStringLiteral("A1")}), "auth");
}

TEST_F(ProjectsII, PickerShowsTheProjectsAndAnswersThePickedRow) {
    addProject(QStringLiteral("A1"), QStringLiteral("00"), QStringLiteral("张三"));
    addProject(QStringLiteral("A2"), QStringLiteral("00"), QStringLiteral("李四"));
    // The picker sends the object name of the widget that opened it as its seventh argument, so
    // this plain widget stands for the files dialog.
    QWidget editor;
    editor.setObjectName(QStringLiteral("CM_FilesMngDlgFrm"));
    QVariantList sent;
    // The seam calls this in place of running the dialog. The picker is therefore not shown by Qt,
    // and FormShow is called by hand to load the list before a row is chosen.
    msg.setDialogHandler([&sent](QDialog& d) {
        auto* picker = dynamic_cast<TPR_QueryDlgFrm*>(&d);
        if (!picker)
            return int(QDialog::Rejected);
        sent = picker->queryArgs();
        picker->FormShow();
        // Record numbers count from 1, so 2 is the second project, A2.
        picker->cdsDetail->setRecNo(2);
        return int(QDialog::Accepted);
    });
    // The handler accepts the picker, so a row must come back; an empty optional would mean that
    // nothing was picked.
    const std::optional<QVariantMap> row = TPR_QueryDlgFrm::pick(*dm, msg, &editor);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->value(QStringLiteral("ProjectsNo")).toString().trimmed(), "A2");
    EXPECT_EQ(row->value(QStringLiteral("CustName")).toString().trimmed(), QStringLiteral("李四"));
    EXPECT_EQ(sent.value(6).toString(), "CM_FilesMngDlgFrm");
    EXPECT_EQ(sent.value(7).toInt(), 1);

    // Opened by the budget dialog it sends its name and 0; a double click
    // on an empty list keeps it open.
    TPR_QueryDlgFrm budget(*dm, msg, QStringLiteral("PR_04DlgFrm"));
    EXPECT_EQ(budget.queryArgs().value(7).toInt(), 0);
    budget.dxEdit1->setText(QStringLiteral("无此人"));
    budget.actQueryExecute();
    EXPECT_EQ(budget.cdsDetail->recordCount(), 0);
    budget.dxDBGrid1DblClick();
    // result() is still at its initial 0, so the double click did not accept the dialog.
    EXPECT_EQ(budget.result(), 0);
}

// Every project picker the seam shows picks the project of that number.
void pickerPicks(ScriptedMessageSeam& msg, const QString& number) {
    // The handler stays installed after this function returns, so it holds its own copy of the
    // number. Tests remove it with an empty handler once the project is picked.
    msg.setDialogHandler([number](QDialog& d) {
        auto* picker = dynamic_cast<TPR_QueryDlgFrm*>(&d);
        if (!picker)
            return int(QDialog::Rejected);
        // An early start date brings in projects dated before today, such as one of 4 March 2026;
        // it has to be set before FormShow runs the query.
        picker->dxDateEdit1->setDate(QDate(2000, 1, 1));
        picker->FormShow();
        const int f = picker->cdsDetail->fieldIndex(QStringLiteral("ProjectsNo"));
        // Rows are counted from 0 but record numbers from 1, hence r + 1. If no row has the
        // number, the picker is accepted on whichever row is current, so the project has to exist.
        for (int r = 0; r < picker->cdsDetail->recordCount(); ++r)
            if (picker->cdsDetail->valueAt(r, f).toString().trimmed() == number)
                picker->cdsDetail->setRecNo(r + 1);
        return int(QDialog::Accepted);
    });
}

TEST_F(ProjectsII, ASurveyStartsWithItsDefaultsAndCopiesTheApplication) {
    addProject(QStringLiteral("S1"), QStringLiteral("00"), QStringLiteral("王五"));
    // Gives the application a value for each field the survey is expected to copy, with numbers
    // that differ from the defaults of a new survey.
    run("UPDATE PR_Projects SET WRCode = 'W1', Number = 6, Diameter = 20, CustType = 1, DayTon = 2.5 "
        "WHERE ProjectsNo = 'S1'");
    TPR_03DlgFrm d(*dm, msg);
    d.EditMode = QStringLiteral("A");
    showSettled(&d);
    ClientDataSet& r = *d.FDataSet;
    EXPECT_TRUE(r.fieldByName(QStringLiteral("ProspectNo")).asString().startsWith(QStringLiteral("KC")));
    // Checked before a project is picked, so these are the defaults of the new record and not
    // copied values.
    for (const char* f : {"MeterNumber", "FloorNumber"})
        EXPECT_EQ(r.fieldByName(QString::fromLatin1(f)).value().toInt(), 1) << f;
    EXPECT_EQ(r.fieldByName(QStringLiteral("MaterialSize")).asDecimal(), Decimal(int64_t(1)));
    EXPECT_FALSE(r.fieldByName(QStringLiteral("IsTemp")).value().toBool());
    pickerPicks(msg, QStringLiteral("S1"));
    d.dxDBButtonEdit1ButtonClick();
    msg.setDialogHandler({});
    // Each of these values goes into two fields of the survey, the plain one and the one ending in
    // 1, so both names are checked.
    for (const char* f : {"WRCode", "WRCode1"})
        EXPECT_EQ(r.fieldByName(QString::fromLatin1(f)).asString().trimmed(), "W1") << f;
    for (const char* f : {"Number", "Number1"})
        EXPECT_EQ(r.fieldByName(QString::fromLatin1(f)).value().toInt(), 6) << f;
    for (const char* f : {"Diameter", "Diameter1"})
        EXPECT_EQ(r.fieldByName(QString::fromLatin1(f)).value().toInt(), 20) << f;
    for (const char* f : {"CustType", "CustType1"})
        EXPECT_EQ(r.fieldByName(QString::fromLatin1(f)).value().toInt(), 1) << f;
    d.CheckBox1->setChecked(false);
    d.actPostExecute();
    // The seam collects the messages shown; an empty list means that the record was stored without
    // complaint.
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    // The company and customer name come from the project, and the record is not yet submitted,
    // which the second half of the test changes.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Prospecting WHERE ProjectsNo = 'S1' AND CompCode = '00' "
                                    "AND CustName = '王五' AND IsSubmit = 0"))
                  .toInt(),
              1);

    // A submitted record is not changed.
    run("UPDATE PR_Prospecting SET IsSubmit = 1");
    TPR_03DlgFrm m(*dm, msg);
    m.EditMode = QStringLiteral("M");
    // One survey is stored at this point, so the query without a condition gives its record
    // number.
    m.KeyWhere = QStringLiteral("RecNo = ") + scalar(QStringLiteral("SELECT RecNo FROM PR_Prospecting")).toString();
    showSettled(&m);
    // `controls` finds an editor by its field name. The text goes into the editor as a user would
    // type it, and the count of 0 below shows that it did not reach the table.
    qobject_cast<QLineEdit*>(m.controls.value(QStringLiteral("ProspectDesc")))->setText(QStringLiteral("改"));
    m.actPostExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Prospecting WHERE ProspectDesc = '改'")).toInt(), 0);
}

// The step dialogs: the project typed by its number and looked up on Enter
// (an unknown one, or another company's, refused and nothing copied), its
// attachments listed (added in steps 3, 6 and 7, only viewed in step 2), and
// the approval showing the application read only.
TEST_F(ProjectsII, StepDialogsLookUpTheProjectAndShowItsAttachments) {
    addProject(QStringLiteral("A1"), QStringLiteral("00"), QStringLiteral("钱九"));
    // X2 exists but belongs to company 02, while the dialog's operator is logged in under 00. It
    // must be refused with the same message as a number that does not exist.
    addProject(QStringLiteral("X2"), QStringLiteral("02"), QStringLiteral("外司"));
    run("UPDATE PR_Projects SET Phone = '88001234', WRCode = 'W1' WHERE ProjectsNo = 'A1'");
    run("INSERT INTO PR_Appendixs (ProjectNo, AppendixName, AppendixType, AppendixFileName, AppendixID) "
        "VALUES ('A1', '申请表', '1', 'a.pdf', 'F1')");
    struct Case {
        int step;
        bool adds;
    };
    for (const Case& c : {Case{2, false}, Case{3, true}, Case{6, true}, Case{7, true}}) {
        SCOPED_TRACE(c.step);
        TPR_StepDlgFrm d(*dm, msg, c.step);
        d.EditMode = QStringLiteral("A");
        showSettled(&d);
        // Key events and focus need an active window; the check on focusWidget below depends on it
        // too.
        d.activateWindow();
        ASSERT_NE(d.edProject, nullptr);
        // Types with real key events, since the lookup hangs on the Enter key. The field is
        // cleared first because the loop reuses it, and the focus change is processed before the
        // first key.
        const auto type = [&](const QString& number) {
            d.edProject->clear();
            d.edProject->setFocus();
            QCoreApplication::processEvents();
            QTest::keyClicks(d.edProject, number);
            QTest::keyClick(d.edProject, Qt::Key_Return);
        };
        for (const char* refused : {"NONE", "X2"}) {
            // The seam keeps collecting messages, so they are cleared before each try to compare
            // with exactly one.
            msg.clear();
            type(QString::fromLatin1(refused));
            EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("未找到编号为：%1的工程资料，请核对后重新输入!")
                                                   .arg(QString::fromLatin1(refused))});
            EXPECT_TRUE(d.FDataSet->fieldByName(QStringLiteral("ProjectsNo")).asString().trimmed().isEmpty());
            // The cursor stays in the number field, so the user can correct the number at once.
            EXPECT_EQ(d.focusWidget(), d.edProject);
        }
        msg.clear();
        type(QStringLiteral("A1"));
        EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
        EXPECT_EQ(d.FDataSet->fieldByName(QStringLiteral("ProjectsNo")).asString().trimmed(), QStringLiteral("A1"));
        EXPECT_EQ(d.FDataSet->fieldByName(QStringLiteral("CustName")).asString().trimmed(), QStringLiteral("钱九"));
        // The attachments of the project.
        ASSERT_TRUE(d.attachments->grid->dataSet()->isActive());
        // One attachment was stored for A1, under the project number that was just looked up.
        EXPECT_EQ(d.attachments->grid->dataSet()->recordCount(), 1);
        EXPECT_TRUE(d.attachments->ActView->isVisible());
        // Adding is the one action that differs between the steps; changing and deleting stay
        // hidden in all four.
        EXPECT_EQ(d.attachments->actNewA->isVisible(), c.adds);
        EXPECT_FALSE(d.attachments->ActEditA->isVisible());
        EXPECT_FALSE(d.attachments->actDelA->isVisible());
        // The approval shows the application, read only.
        EXPECT_EQ(d.application != nullptr, c.step == 2);
        // The panel exists in step 2 alone, so its boxes may not be read in the other steps.
        if (d.application) {
            EXPECT_EQ(d.applicationBoxes.value(QStringLiteral("CustName"))->text(), QStringLiteral("钱九"));
            EXPECT_EQ(d.applicationBoxes.value(QStringLiteral("Phone"))->text(), QStringLiteral("88001234"));
            // The project stores the code W1; the panel shows the name of that kind, 居民.
            EXPECT_EQ(d.applicationBoxes.value(QStringLiteral("WRCode"))->text(), QStringLiteral("居民"));
            EXPECT_TRUE(d.applicationBoxes.value(QStringLiteral("CustName"))->isReadOnly());
        }
    }
}

// The survey's 用水性质 is one of the company's water-use kinds.
TEST_F(ProjectsII, TheSurveysWaterUseKindIsChosenFromTheKinds) {
    TPR_03DlgFrm d(*dm, msg);
    d.EditMode = QStringLiteral("A");
    showSettled(&d);
    auto* kind = qobject_cast<QComboBox*>(d.controls.value(QStringLiteral("WRCode1")));
    ASSERT_NE(kind, nullptr);
    // findData gives the position of a code, or -1 when it is not in the list. W1 was seeded for
    // company 00, the one logged in, and W2 for 01.
    EXPECT_GE(kind->findData(QStringLiteral("W1")), 0);
    EXPECT_LT(kind->findData(QStringLiteral("W2")), 0); // another company's kind
    kind->setCurrentIndex(kind->findData(QStringLiteral("W1")));
    // Choosing in the box changes the control; storeControls carries it into the record, which is
    // what the next line reads.
    d.storeControls();
    EXPECT_EQ(d.FDataSet->fieldByName(QStringLiteral("WRCode1")).asString().trimmed(), QStringLiteral("W1"));
}

TEST_F(ProjectsII, AcceptanceFallsBackToTheApplicationDateAndStoresItsStaff) {
    // The creation date is set far from the usual login date, so the check below can tell which of
    // the two was taken.
    addProject(QStringLiteral("K1"), QStringLiteral("00"), QStringLiteral("赵六"), QDate(2026, 3, 4));
    TPR_07DlgFrm d(*dm, msg);
    d.EditMode = QStringLiteral("A");
    showSettled(&d);
    pickerPicks(msg, QStringLiteral("K1"));
    d.dxDBButtonEdit1ButtonClick();
    ClientDataSet& r = *d.FDataSet;
    // No installation record was entered for K1, so the start falls back to the project's creation
    // date and the end to the login date.
    EXPECT_EQ(r.fieldByName(QStringLiteral("InstallBeginDate")).value().toDateTime().date(), QDate(2026, 3, 4));
    EXPECT_EQ(r.fieldByName(QStringLiteral("InstallEndDate")).value().toDateTime().date(), vars.LoginDate);
    answerDialogs(msg, [&](QDialog& picker) {
        // A cast to a reference throws if another dialog turns up, so the test cannot quietly fill
        // in the wrong one.
        auto& p = dynamic_cast<TUsersQueryDlgFrm&>(picker);
        EXPECT_EQ(p.MultiPick, 1);
        // The picker is answered by setting its result fields directly. Codes and names are two
        // lists in the same order, and the dialog joins each with semicolons.
        p.PickedUserCodes = {QStringLiteral("li"), QStringLiteral("zhang"), QStringLiteral("liu")};
        p.PickedUserNames = {QStringLiteral("李工"), QStringLiteral("张工"), QStringLiteral("刘工")};
        p.done(QDialog::Accepted);
    });
    d.SpeedButton2Click();
    msg.setDialogHandler({});
    EXPECT_EQ(r.fieldByName(QStringLiteral("CheckUser")).asString(), QStringLiteral("li;zhang;liu"));
    EXPECT_EQ(r.fieldByName(QStringLiteral("CheckUserName")).asString(), QStringLiteral("李工;张工;刘工"));
}

TEST_F(ProjectsII, AnApprovalCanRecordARefusal) {
    addProject(QStringLiteral("R1"), QStringLiteral("00"), QStringLiteral("孙七"));
    TPR_02DlgFrm d(*dm, msg);
    d.EditMode = QStringLiteral("A");
    showSettled(&d);
    ClientDataSet& r = *d.FDataSet;
    // A new approval starts as agreed, with the login user as the auditor, so the refusal below
    // has to be a deliberate change.
    EXPECT_TRUE(r.fieldByName(QStringLiteral("IsAgree")).value().toBool());
    EXPECT_EQ(r.fieldByName(QStringLiteral("AuditUser")).asString().trimmed(), "admin");
    pickerPicks(msg, QStringLiteral("R1"));
    d.dxDBButtonEdit1ButtonClick();
    msg.setDialogHandler({});
    auto* agree = qobject_cast<QComboBox*>(d.controls.value(QStringLiteral("IsAgree")));
    ASSERT_TRUE(agree && agree->isEnabled());
    // The stored value is checked further down as IsAgree = 0, which differs from the default and
    // so must have come from this box.
    agree->setCurrentIndex(0); // 不同意
    d.CheckBox1->setChecked(false);
    d.actPostExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Auditing WHERE ProjectsNo = 'R1' AND IsAgree = 0 "
                                    "AND CompCode = '00'"))
                  .toInt(),
              1);
}

TEST_F(ProjectsII, TheChargingDialogProposesTheReceivableAndPostsOnlyOnYes) {
    // 600 of the 1000 is still open, and the dialog has to propose that amount by itself.
    owing(QStringLiteral("P1"), "1000", "400");
    TPR_05DlgFrm d(*dm, msg);
    d.EditMode = QStringLiteral("A");
    showSettled(&d);
    d.CheckBox1->setChecked(false);
    pickerPicks(msg, QStringLiteral("P1"));
    d.dxDBButtonEdit1ButtonClick();
    msg.setDialogHandler({});
    ClientDataSet& r = *d.FDataSet;
    // Reads an amount of the record with two decimals, so the checks do not depend on how many
    // digits the field holds.
    const auto amount = [&](const char* f) { return r.fieldByName(QString::fromLatin1(f)).asDecimal().toString(2); };
    EXPECT_EQ(amount("PayedTotail"), "400.00");
    EXPECT_EQ(amount("DealTotail"), "600.00");
    EXPECT_EQ(amount("PaiedTotail"), "600.00");
    EXPECT_EQ(amount("CashTotail"), "600.00");
    // A transfer has no cash part, whichever changes last.
    d.cbPayKind->setCurrentIndex(1);
    // Switching to the transfer empties the cash part, and switching back fills it with the amount
    // paid again, so the user need not type it twice.
    EXPECT_EQ(amount("CashTotail"), "0.00");
    d.cbPayKind->setCurrentIndex(0);
    EXPECT_EQ(amount("CashTotail"), "600.00");

    // Printing without bill numbers is refused before any question.
    d.cbPrint->setChecked(true);
    d.actPostExecute();
    // Comparing the whole list shows that this message was the only one: had the dialog asked its
    // question as well, there would be a second text.
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("请设置工程发票号码!")});
    d.cbPrint->setChecked(false);
    msg.clear();
    // 0 is refused; "否" sends nothing and keeps the dialog open.
    d.edtPaied->setText(QStringLiteral("0"));
    d.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("本次实收金额不能等于0!")));
    d.edtPaied->setText(QStringLiteral("600"));
    d.edtDesc->setText(QStringLiteral("甲,乙,丙"));
    // A queued answer is used by the question that follows, so it has to be queued before the
    // action runs.
    msg.queueAnswer(MsgAnswer::No);
    d.actPostExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Charging")).toInt(), 0);
    EXPECT_EQ(d.result(), 0);
    msg.queueAnswer(MsgAnswer::Yes);
    d.actPostExecute();
    // A charge id shows that the payment was posted; the log entry further down is looked up with
    // it, so the test stops here without one.
    ASSERT_FALSE(d.LastChargeID.isEmpty()) << msg.texts().join(u'|').toStdString();
    // Nineteen values as in charge() and the request id as the twentieth, so the dialog always
    // sends what makes a repeat recognisable.
    EXPECT_EQ(d.LastSent.size(), 20);
    EXPECT_EQ(d.LastSent.value(13).toString(), QStringLiteral("甲,乙,丙")); // the note unchanged
    EXPECT_EQ(d.LastSent.value(18).toString(), "PR_05DlgFrm");
    EXPECT_EQ(scalar(QStringLiteral("SELECT ChargeDesc FROM PR_Charging")).toString(), QStringLiteral("甲,乙,丙"));
    EXPECT_EQ(money(QStringLiteral("SELECT PaidTotail FROM PR_Projects WHERE ProjectsNo = 'P1'")), "1000.00");
    // The log text is compared in full, including the charge id and the amount with two decimals.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slDesc = :t"),
                     {{QStringLiteral("t"), QStringLiteral("工程收费处理成功,流水号:[") + d.LastChargeID +
                                                QStringLiteral("],本次实收金额：[600.00]")}})
                  .toInt(),
              1);

    // The payment opened again (modify) and confirmed posts nothing.
    TPR_05DlgFrm m(*dm, msg);
    m.EditMode = QStringLiteral("M");
    // There is one payment at this point, so the query needs no condition.
    m.KeyWhere = QStringLiteral("RecNo = ") + scalar(QStringLiteral("SELECT RecNo FROM PR_Charging")).toString();
    showSettled(&m);
    m.actPostExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Charging")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details")).toInt(), 1);
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

void tick(ClientDataSet& ds, const QString& key, const QStringList& which) {
    // Sets the mark on each row to true or false, so marks from an earlier pick are removed too.
    // Codes are trimmed before the comparison.
    const int f = ds.fieldIndex(key);
    const int sel = ds.fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < ds.recordCount(); ++r)
        ds.setValueAt(r, sel, which.contains(ds.valueAt(r, f).toString().trimmed()));
}

// Adds the price lists that budgets and settlements draw on: two cost items, one material and the
// project B1 they are written for.
class Priced : public ProjectsII {
protected:
    void SetUp() override {
        ProjectsII::SetUp();
        if (IsSkipped())
            return;
        // The cost items are 100 and 50, so a budget that takes both must total 150.
        run("INSERT INTO PR_ChargeType (TypeCode, TypeName, DeTotail, TypeDesc) VALUES ('F1', '人工费', 100, '')");
        run("INSERT INTO PR_ChargeType (TypeCode, TypeName, DeTotail, TypeDesc) VALUES ('F2', '管理费', 50, '')");
        run("INSERT INTO PR_Materials (MaterialNo, MaterialName, MaterialType, MaterialPrice, MenPrice) "
            "VALUES ('M1', '管', 3, 3.333, 2)");
        addProject(QStringLiteral("B1"), QStringLiteral("00"), QStringLiteral("周八"));
    }
    // Every charge or material picker ticks these codes and is confirmed.
    void pickersTick(const QStringList& codes) {
        // The codes are copied into the handler, which is called after this function has returned.
        // A project picker is rejected by it, so open has to be called with its own handler before
        // or after.
        msg.setDialogHandler([codes](QDialog& d) {
            if (auto* c = dynamic_cast<TPR_SelectChargDlgFrm*>(&d)) {
                tick(*c->cdsDetail, QStringLiteral("TypeCode"), codes);
                return int(QDialog::Accepted);
            }
            if (auto* m = dynamic_cast<TPR_MaterialsQueryDlgFrm*>(&d)) {
                tick(*m->cdsDetail, QStringLiteral("MaterialNo"), codes);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
    }
    // Opens the dialog of step 4 (budget) or 8 (settlement) for a new record and picks the project
    // through its button. An empty project leaves the dialog without one, as a user finds it at
    // first.
    std::unique_ptr<TPR_PricedDlgFrm> open(int step, const QString& project) {
        auto d = std::make_unique<TPR_PricedDlgFrm>(*dm, msg, step);
        d->EditMode = QStringLiteral("A");
        showSettled(d.get());
        if (!project.isEmpty()) {
            pickerPicks(msg, project);
            d->dxDBButtonEdit1ButtonClick();
            // Removed so that the pickers a test opens next are not answered by the project
            // handler.
            msg.setDialogHandler({});
        }
        return d;
    }
};

TEST_F(Priced, ABudgetPricesItsLinesAndTotalsItsCostItems) {
    // No line before the project is chosen.
    auto none = open(4, QString());
    pickersTick({QStringLiteral("F1")});
    // The picker is set to confirm F1, so an empty list afterwards shows that the dialog refused
    // before taking any line.
    none->dxDBGrid1TypeNoButtonClick();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请先选择工程编号!")));
    EXPECT_EQ(none->cdsDetail->recordCount(), 0);
    msg.clear();

    auto d = open(4, QStringLiteral("B1"));
    EXPECT_TRUE(d->FDataSet->fieldByName(QStringLiteral("BudgetNo")).asString().startsWith(QStringLiteral("YS")));
    pickersTick({QStringLiteral("F1"), QStringLiteral("F2")});
    d->dxDBGrid1TypeNoButtonClick();
    pickersTick({QStringLiteral("F1")});
    d->dxDBGrid1TypeNoButtonClick(); // the same type again: still one line
    // F1 was ticked in both picks and F2 in the first, so two lines are right and three would mean
    // a doubled F1.
    EXPECT_EQ(d->cdsDetail->recordCount(), 2);
    pickersTick({QStringLiteral("M1")});
    d->dxDBGrid2MaterialNoButtonClick();
    msg.setDialogHandler({});
    ClientDataSet& m = *d->cdsDetail2;
    ASSERT_EQ(m.recordCount(), 1);
    // The new line starts with quantity 1 at the price 3.333. Four decimals are printed to show
    // that this total was not cut to cents.
    EXPECT_EQ(m.fieldByName(QStringLiteral("MaterialTotail")).asDecimal().toString(4), "3.3330");
    m.edit();
    // The total is read before post, so it has to be recalculated as the quantity changes: 3.333
    // times 2.5 is 8.3325, shown as 8.33.
    m.fieldByName(QStringLiteral("Quantity")).setValue(QVariant::fromValue(Decimal::fromString(QStringLiteral("2.5"))));
    EXPECT_EQ(m.fieldByName(QStringLiteral("MaterialTotail")).asDecimal().toString(2), "8.33");
    m.post();
    d->BitBtn1Click();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    // 100 and 50 from the cost items. The material's 8.33 is not part of this total and is checked
    // on its own line.
    EXPECT_EQ(money(QStringLiteral("SELECT BudgetTotail FROM PR_BudgetMain WHERE ProjectsNo = 'B1'")), "150.00");
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_BudgetCharges WHERE ProjectsNo = 'B1'")).toInt(), 2);
    EXPECT_EQ(money(QStringLiteral("SELECT SumTotail FROM PR_BudgetDetails WHERE MaterialNo = 'M1'")), "8.33");
}

// The material picker lists the material types as a tree: a type lists its
// materials, the root the first materials of every type.
TEST_F(Priced, TheMaterialPickerListsMaterialsByType) {
    // The tables are emptied so that the counts and lists below hold nothing but what this test
    // inserts.
    run("DELETE FROM PR_MaterialType");
    run("INSERT INTO PR_MaterialType (ParentID, TypeName, TypeDesc) VALUES (0, '全部材料', '')");
    // Each type's record number is read right after its insert, while it is the highest one,
    // because the children and the materials need it.
    const int root = scalar(QStringLiteral("SELECT MAX(RecNo) FROM PR_MaterialType")).toInt();
    db.query(QStringLiteral("INSERT INTO PR_MaterialType (ParentID, TypeName, TypeDesc) VALUES (:p, '管材', '')"),
             {{QStringLiteral("p"), root}});
    const int pipes = scalar(QStringLiteral("SELECT MAX(RecNo) FROM PR_MaterialType")).toInt();
    db.query(QStringLiteral("INSERT INTO PR_MaterialType (ParentID, TypeName, TypeDesc) VALUES (:p, '阀门', '')"),
             {{QStringLiteral("p"), root}});
    const int valves = scalar(QStringLiteral("SELECT MAX(RecNo) FROM PR_MaterialType")).toInt();
    run("DELETE FROM PR_Materials");
    for (const auto& [no, type] : {std::pair{"P1", pipes}, std::pair{"P2", pipes}, std::pair{"V1", valves}})
        db.query(QStringLiteral("INSERT INTO PR_Materials (MaterialNo, MaterialName, MaterialType, MaterialPrice, "
                                "MenPrice) VALUES (:n, :n, :t, 1, 1)"),
                 {{QStringLiteral("n"), QString::fromLatin1(no)}, {QStringLiteral("t"), type}});
    TPR_MaterialsQueryDlgFrm picker(*dm, msg);
    picker.actQueryExecute();
    showSettled(&picker);
    ASSERT_TRUE(picker.cdsTypes->isActive());
    // The root and its two types.
    EXPECT_EQ(picker.cdsTypes->recordCount(), 3);
    struct Case {
        int type;
        QStringList materials;
    };
    // The materials are stored under the two types and none under the root, so the root's list of
    // three shows that it gathers from the types below it.
    for (const Case& c : {Case{pipes, {QStringLiteral("P1"), QStringLiteral("P2")}}, Case{valves, {QStringLiteral("V1")}},
                          Case{root, {QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("V1")}}}) {
        SCOPED_TRACE(c.type);
        // Moves the tree's data to the type; the click handler then fills the material list for
        // it. Without the move the list would belong to another type, so the test stops if locate
        // fails.
        ASSERT_TRUE(picker.cdsTypes->locate(QStringLiteral("RecNo"), {c.type}));
        picker.dxDBTreeMasterClick();
        QStringList listed;
        for (int r = 0; r < picker.cdsDetail->recordCount(); ++r)
            listed << picker.cdsDetail->valueAt(r, picker.cdsDetail->fieldIndex(QStringLiteral("MaterialNo")))
                          .toString()
                          .trimmed();
        // The lists are compared in order, so the picker has to return materials sorted by number
        // here.
        EXPECT_EQ(listed, c.materials);
    }
}

TEST_F(Priced, ARefusedLineLeavesNeitherMasterNorLines) {
    auto d = open(4, QStringLiteral("B1"));
    pickersTick({QStringLiteral("F1")});
    d->dxDBGrid1TypeNoButtonClick();
    msg.setDialogHandler({});
    // A second line of the same cost item is refused by the server: the
    // whole budget stays unsaved.
    d->cdsDetail->append();
    // The key fields are copied from the master, so that the repeated cost item is the one thing
    // wrong with this line.
    for (const char* f : {"BudgetNo", "ProjectsNo", "CompCode"})
        d->cdsDetail->fieldByName(QString::fromLatin1(f)).setValue(d->FDataSet->fieldByName(QString::fromLatin1(f)).value());
    d->cdsDetail->fieldByName(QStringLiteral("TypeNo")).setValue(QStringLiteral("F1"));
    d->cdsDetail->post();
    d->BitBtn1Click();
    EXPECT_FALSE(msg.texts().isEmpty());
    // The first F1 line and the master were valid in themselves. Finding neither shows that master
    // and lines are saved together or not at all.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_BudgetMain")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_BudgetCharges")).toInt(), 0);
}

TEST_F(Priced, ASettlementIsFilledFromConsumptionOrTheBudget) {
    // Two budgets with the same cost item: the newest one's amount.
    for (const char* no : {"YS1", "YS2"})
        db.query(QStringLiteral("INSERT INTO PR_BudgetMain (BudgetNo, ProjectsNo, CompCode, IsSubmit, IsCompleted) "
                                "VALUES (:n, 'B1', '00', 0, 0)"),
                 {{QStringLiteral("n"), QString::fromLatin1(no)}});
    // The amounts 70 and 90 tell the two budgets apart; 90 in the settlement shows that YS2 was
    // read, and one line shows that they were not added up.
    run("INSERT INTO PR_BudgetCharges (BudgetNo, ProjectsNo, CompCode, TypeNo, TypeName, SumTotail) "
        "VALUES ('YS1', 'B1', '00', 'F1', '人工费', 70)");
    run("INSERT INTO PR_BudgetCharges (BudgetNo, ProjectsNo, CompCode, TypeNo, TypeName, SumTotail) "
        "VALUES ('YS2', 'B1', '00', 'F1', '人工费', 90)");
    // 3 times 3.333 is 9.999, but the line holds 10, so the check below can tell a copied amount
    // from a recalculated one only when all digits are shown.
    run("INSERT INTO PR_BudgetDetails (BudgetNo, ProjectsNo, CompCode, MaterialNo, MaterialName, MaterialPrice, "
        "Quantity, MaterialTotail, SumTotail, MaterialDesc) VALUES ('YS2', 'B1', '00', 'M1', '管', 3.333, 3, 10, 10, "
        "'预算说明')");
    {
        // No stock bill exists yet, so cost items and materials both come from the budget, the
        // material with its description.
        auto d = open(8, QStringLiteral("B1"));
        ASSERT_EQ(d->cdsDetail->recordCount(), 1);
        EXPECT_EQ(d->cdsDetail->fieldByName(QStringLiteral("SumTotail")).asDecimal().toString(2), "90.00");
        ASSERT_EQ(d->cdsDetail2->recordCount(), 1);
        EXPECT_EQ(d->cdsDetail2->fieldByName(QStringLiteral("MaterialDesc")).asString(), QStringLiteral("预算说明"));
        EXPECT_EQ(d->cdsDetail2->fieldByName(QStringLiteral("SumTotail")).asDecimal().toString(2), "10.00");
    }
    // With consumption the settlement takes it, descriptions empty.
    run("INSERT INTO CK_OutBillMaster (OutBillNo, OutBillType, ProjectsNo, Audited) VALUES ('CK1', '002', 'B1', 0)");
    run("INSERT INTO CK_OutBillDetails (OutBillNo, MaterialNo, MaterialName, MaterialPrice, Quantity) "
        "VALUES ('CK1', 'M1', '管', 3.333, 2)");
    // The bill is audited after its line has been entered; from here on B1 has consumption to
    // settle.
    run("UPDATE CK_OutBillMaster SET Audited = 1");
    auto d = open(8, QStringLiteral("B1"));
    ASSERT_EQ(d->cdsDetail2->recordCount(), 1);
    // 2 pieces at 3.333 make 6.666, rounded to 6.67. The budget's 10.00 is no longer used.
    EXPECT_EQ(d->cdsDetail2->fieldByName(QStringLiteral("SumTotail")).asDecimal().toString(2), "6.67");
    EXPECT_EQ(d->cdsDetail2->fieldByName(QStringLiteral("MaterialDesc")).asString(), QString());
    d->BitBtn1Click();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    // The cost item still comes from the newest budget at 90. The material's 6.67 is not added to
    // this total.
    EXPECT_EQ(money(QStringLiteral("SELECT BalanceTotail FROM PR_BalanceMain WHERE ProjectsNo = 'B1'")), "90.00");
}

QStringList listed(const ClientDataSet& ds) {
    QStringList out;
    // A search that has not been run gives an empty list, the same as one that found nothing.
    if (!ds.isActive())
        return out;
    const int f = ds.fieldIndex(QStringLiteral("ProjectsNo"));
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, f).toString().trimmed();
    return out;
}

TEST_F(ProjectsII, TheArchiveSearchesByStateAndShowsThePagesTheRightsAllow) {
    addProject(QStringLiteral("A1"), QStringLiteral("00"), QStringLiteral("张三"));
    addProject(QStringLiteral("B1"), QStringLiteral("02"), QStringLiteral("李四"));
    // The states are chosen against each other: 10 is the value behind the second entry of the
    // state box, and 1 is that entry's position. A search by position would find B1 instead of A1.
    run("UPDATE PR_Projects SET pStates = 10 WHERE ProjectsNo = 'A1'");
    run("UPDATE PR_Projects SET pStates = 1 WHERE ProjectsNo = 'B1'");
    run("INSERT INTO PR_BudgetCharges (BudgetNo, ProjectsNo, CompCode, TypeNo, TypeName, SumTotail) "
        "VALUES ('YS1', 'A1', '00', 'F1', '人工费', 70)");
    {
        TPR_ProjectsFrm w(*dm, msg);
        showSettled(&w);
        EXPECT_TRUE(w.RzPageControl1->isTabVisible(10)); // 收费记录
        w.ActFastExecute(); // the head company: the tree's month, every company
        EXPECT_EQ(listed(*w.cdsDetail), (QStringList{"A1", "B1"}));
        // The second state ("申报中", 10) is searched by its value, not its position.
        w.cbState->setCurrentIndex(1);
        EXPECT_EQ(w.cbState->currentData().toInt(), 10);
        w.ActFastExecute();
        ASSERT_EQ(listed(*w.cdsDetail), QStringList{"A1"});
        w.RzPageControl1->setCurrentIndex(3); // 预算费用明细
        // The page follows the current project, A1, which has the one budget cost line inserted
        // above.
        EXPECT_EQ(w.pages[3]->recordCount(), 1);
        EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    }
    // An operator without 6015 has no payments page; attachments, budget
    // materials and consumption stay.
    run("DELETE FROM SY_GroupFunc WHERE sgfGroupCode = 'pr' AND sgfFunCode = 6015");
    // The module stays connected as admin; only the rights it holds are replaced by liu's list,
    // read after the deletion above.
    dm->loadRights(dm->connection().callProcedure(QStringLiteral("SY_GetUserFuncList"), {QStringLiteral("liu")}).data);
    {
        TPR_ProjectsFrm w(*dm, msg);
        showSettled(&w);
        EXPECT_FALSE(w.RzPageControl1->isTabVisible(10));
        for (int page : {0, 4, 9})
            EXPECT_TRUE(w.RzPageControl1->isTabVisible(page)) << page;
    }
    // A branch sees its own projects only.
    dm->vars().CompParentNo = 1;
    dm->vars().CurCompCode = QStringLiteral("02");
    TPR_ProjectsFrm w(*dm, msg);
    showSettled(&w);
    w.ActFastExecute();
    EXPECT_EQ(listed(*w.cdsDetail), QStringList{"B1"});
}

TEST_F(ProjectsII, EveryStepListOpensItsRecordDialog) {
    // The dialogs are entered into the step definitions by these three calls, so they have to come
    // before the checks.
    registerStepDialogs();
    registerChargingDialog();
    registerPricedDialogs();
    for (int step = 2; step <= 8; ++step)
        EXPECT_TRUE(ProjectStepDef::of(step).hasDialog()) << step;
    // The budget and the settlement have lines below their master record and use a separate kind
    // of dialog, so that entry is checked on its own.
    EXPECT_TRUE(ProjectStepDef::of(4).mdDialog && ProjectStepDef::of(8).mdDialog);
}

TEST_F(ProjectsII, ThePaymentsBillPrintsWithItsNumberAndTheAmountInCapitals) {
    owing(QStringLiteral("P1"), "1000", "400");
    const QString pdf = dir.path() + QStringLiteral("/project-bill.pdf");
    // Replaces the module's printer with one that writes a PDF file, so that the printed text can
    // be read back.
    dm->reportPrinter = std::make_shared<report::QtReportPrinter>(pdf);
    CommonVar& v = dm->vars();
    // A range of 7001 to 7999 with 7001 as the next number. It is saved before the dialog is
    // created, as the dialog refuses to print without bill numbers.
    v.OTInvBegin = 7001, v.OTInvCurr = 7001, v.OTInvEnd = 7999;
    AppSettings(v).SaveInvNoSet();
    TPR_05DlgFrm d(*dm, msg);
    d.EditMode = QStringLiteral("A");
    showSettled(&d);
    d.CheckBox1->setChecked(false);
    pickerPicks(msg, QStringLiteral("P1"));
    d.dxDBButtonEdit1ButtonClick();
    msg.setDialogHandler({});
    // The test does not tick the box itself, so it has to be on already in a new payment.
    ASSERT_TRUE(d.cbPrint->isChecked());
    msg.queueAnswer(MsgAnswer::Yes);
    d.actPostExecute();
    ASSERT_FALSE(d.LastChargeID.isEmpty()) << msg.texts().join(u'|').toStdString();
    const auto bill = db.query(QStringLiteral("SELECT Printed, BillNo FROM TM_BillDetail WHERE ChargeID = :c"),
                               {{QStringLiteral("c"), d.LastChargeID}});
    ASSERT_EQ(bill.size(), 1);
    // Printed is set and the bill carries 7001, the current number of the range.
    EXPECT_EQ(bill.first(), (QVariantList{1, 7001}));
    const auto pages = report::test::pdfPageTexts(pdf);
    ASSERT_FALSE(pages.isEmpty());
    const QString text = pages.first().join(u'\n');
    // 600 is the amount still owed, and 陆佰元整 is that amount written in capitals.
    for (const char* expected : {"工程收费票据", "陆佰元整"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

} // namespace
} // namespace aq::test
