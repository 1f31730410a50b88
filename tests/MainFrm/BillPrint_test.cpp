// Bill printing against an in-process server (SQLite and PostgreSQL): the
// number each kind takes from the operator's counters, the template each
// kind prints with, what a failed print or a refused number leaves behind,
// reprints, two cashiers printing at the same time, and the printed page
// and the viewer of the bill dialog.
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/BillPrintLogic.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/TM_PrintComDlgFrm.h"
#include "MainFrm/MainDM.h"
#include "ServerTestDb.h"
#include "platform/common/AppPaths.h"
#include "platform/common/IniFile.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportPrinter.h"
#include "tests/platform/report/ReportTestUtil.h"

#include <QCoreApplication>
#include <algorithm>
#include <QDir>
#include <QLabel>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace aq;
using test::ServerTestDb;

namespace {

const QString kCashPassword = QStringLiteral("cash-pw");

/// Two cashiers of company 01 who may print bills.
void addCashiers(ServerTestDb& db)
{
    db.query(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                            "VALUES ('sf', '收费组', '1', '收费', '')"));
    db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', 5003004)"));
    for (const auto& [code, name] : {std::pair{"cash1", "收费员甲"}, std::pair{"cash2", "收费员乙"}}) {
        db.query(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                                "suStates, suChangePSWSelf, suCompanyLists) VALUES (:c, :n, :p, '', '01', 0, 1, '')"),
                 {{QStringLiteral("c"), QString::fromLatin1(code)},
                  {QStringLiteral("n"), QString::fromUtf8(name)},
                  {QStringLiteral("p"), server::hashPassword(kCashPassword, true)}});
        db.query(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                                "VALUES (:c, 'sf', :n, '收费组')"),
                 {{QStringLiteral("c"), QString::fromLatin1(code)}, {QStringLiteral("n"), QString::fromUtf8(name)}});
    }
}

/// A bill row; its RecNo.
int addBill(ServerTestDb& db, const QString& charge, int type, const QString& amount, int billNo = 0,
            const QString& cashier = QStringLiteral("cash1"), const QString& company = QStringLiteral("01"))
{
    db.query(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, BillNo, CompCode, SumTotail, ATotail9, "
                            "ChargeDate, ChargeUser, ChargeUser2, CustID, CustName, CustAddress, AreaBook, WRCode, "
                            "WRTon, WRPrice, WRTotail) VALUES (:c, :t, :n, :co, :a, 0, :d, :u, 'zhang', 'C000123', "
                            "'王小二', '东风路8号', '01-01', '01', 12, 2.5, 30)"),
             {{QStringLiteral("c"), charge},
              {QStringLiteral("t"), type},
              {QStringLiteral("n"), billNo},
              {QStringLiteral("co"), company},
              {QStringLiteral("a"), amount},
              {QStringLiteral("d"), QDateTime(QDate(2024, 3, 5), QTime(9, 30))},
              {QStringLiteral("u"), cashier}});
    return db.query(QStringLiteral("SELECT MAX(RecNo) FROM TM_BillDetail")).first().first().toInt();
}

/// One workstation with a logged-in cashier and the bill rules on a dataset
/// of its own; its printer records the papers and fails when told to.
struct Session {
    Session(ServerTestDb& db, const QString& code, const QString& password)
    {
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = code;
        vars.CurUserName = code;
        vars.CurCompCode = QStringLiteral("01");
        vars.CompParentNo = code == QLatin1String("admin") ? 0 : 1;
        vars.LoginDate = QDate(2024, 3, 5);
        vars.CurIP = QStringLiteral("10.0.0.1");
        vars.CurPCName = QStringLiteral("PC-") + code;
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        dm->CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
        dm->ConnectBroker();
        loggedIn = dm->callMethod(QStringLiteral("UserLoginCheck"),
                                  {code, password, vars.CurIP, QStringLiteral("02-00-00-00-00-0") + code.right(1),
                                   vars.CurPCName, QString()})
                       .toString() == QLatin1String("0");
        vars.IsConnected = true;
        bills = std::make_unique<ClientDataSet>();
        bills->setStatement(QStringLiteral("TM_BillDetail"));
        settings = std::make_unique<AppSettings>(vars);
        logic = std::make_unique<BillPrintLogic>(*dm, *bills, *settings);
        logic->setPrinter([this](const TemplateRow& row) {
            const int recNo = bills->fieldByName(QStringLiteral("RecNo")).asInteger();
            if (failOn.contains(recNo))
                return false;
            papers << std::pair{recNo, int(bills->fieldByName(QStringLiteral("BillNo")).asInteger())};
            titles << row.title;
            return true;
        });
    }
    /// The operator's counters and invoice codes, stored as the settings.
    void counters(int wr, int wrBill, int pr, int ws, int ot, int end = 0)
    {
        vars.WRInvBegin = wr, vars.WRInvCurr = wr, vars.WRInvEnd = end ? end : wr + 999;
        vars.WRBillBegin = wrBill, vars.WRBillCurr = wrBill, vars.WRBillEnd = wrBill + 999;
        vars.PRInvBegin = pr, vars.PRInvCurr = pr, vars.PRInvEnd = pr + 999;
        vars.WSInvBegin = ws, vars.WSInvCurr = ws, vars.WSInvEnd = ws + 999;
        vars.OTInvBegin = ot, vars.OTInvCurr = ot, vars.OTInvEnd = ot + 999;
        vars.CurWRInvCode = QStringLiteral("WR-CODE");
        vars.CurPRInvCode = QStringLiteral("PR-CODE");
        settings->SaveInvNoSet();
    }
    int stored(const char* key) const
    {
        return IniFile(vars.AppPath + AppSettings::fileName()).readInteger(vars.CurUserCode, QString::fromLatin1(key), -1);
    }

    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
    std::unique_ptr<ClientDataSet> bills;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<BillPrintLogic> logic;
    bool loggedIn = false;
    QSet<int> failOn;
    QList<std::pair<int, int>> papers; ///< RecNo, number on the paper
    QStringList titles;
};

class BillPrinting : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        addCashiers(db);
        s = std::make_unique<Session>(db, QStringLiteral("cash1"), kCashPassword);
        ASSERT_TRUE(s->loggedIn);
        s->counters(1001, 2001, 3001, 4001, 5001);
    }
    int bill(const QString& charge, int type, const QString& amount = QStringLiteral("12.5"), int billNo = 0)
    {
        return addBill(db, charge, type, amount, billNo);
    }
    /// BillNo, Printed, String8, Added of a bill row.
    QVariantList state(int recNo)
    {
        const auto r = db.query(QStringLiteral("SELECT BillNo, Printed, String8, Added FROM TM_BillDetail WHERE RecNo = :r"),
                                {{QStringLiteral("r"), recNo}});
        if (r.isEmpty())
            return {};
        return {r[0][0].toInt(), r[0][1].toInt(), r[0][2].toString(), r[0][3].toInt()};
    }
    QStringList logs()
    {
        QStringList out;
        for (const auto& r : db.query(QStringLiteral("SELECT slFunCode, slDesc FROM SY_Logs WHERE slFunCode IN (0, 5003004) "
                                                     "ORDER BY slLogID")))
            out << r[0].toString() + u' ' + r[1].toString();
        return out;
    }

    ServerTestDb db;
    std::unique_ptr<Session> s;
};

// Without bill-number management (the demo set-up) a counter never set does
// not stop printing: the system numbers the bill with the next free number
// of the company, kind and invoice code, and the counter stays. A counter
// that is set numbers as always (a used-up range is told); with management
// on the counter is required.
TEST_F(BillPrinting, WithoutNumberManagementTheSystemNumbersTheBills)
{
    struct Case {
        const char* name;
        bool managed;
        int current, end;
        int number; ///< 0: not printed
        int counterAfter;
    };
    const Case cases[] = {
        {"not managed, counter unset", false, 0, 0, 1, 0},
        {"not managed, counter used up", false, 1101, 1100, 0, 1101},
        {"not managed, counter unset again", false, 0, 0, 2, 0},
        {"not managed, counter set", false, 1001, 1100, 1001, 1002},
        {"managed, counter set", true, 1005, 1100, 1005, 1006},
        {"managed, counter unset", true, 0, 0, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.query(QStringLiteral("UPDATE SY_Params SET TM_InvMng = :m"), {{QStringLiteral("m"), c.managed ? 1 : 0}});
        s->dm->SY_Params->close();
        s->vars.WRInvBegin = c.current ? 1001 : 0;
        s->vars.WRInvCurr = c.current;
        s->vars.WRInvEnd = c.end;
        s->settings->SaveInvNoSet();
        const QString charge = QStringLiteral("NM%1").arg(++n);
        const int r = bill(charge, 0);
        s->papers.clear();
        s->msg.clear();
        ASSERT_TRUE(s->logic->PrintBillRows(charge, QString()));
        EXPECT_EQ(s->papers.size(), c.number ? 1 : 0) << s->msg.texts().join(u'|').toStdString();
        if (c.number) {
            EXPECT_EQ(s->papers.value(0).second, c.number);
        }
        EXPECT_EQ(state(r).value(0).toInt(), c.number);
        EXPECT_EQ(state(r).value(1).toInt(), c.number ? 1 : 0);
        EXPECT_EQ(s->vars.WRInvCurr, c.counterAfter);
    }
    EXPECT_TRUE(logs().contains(QStringLiteral("5003004 打印水费发票,流水号:[NM1],票号:[1],金额:[12.5]")))
        << logs().join(u'|').toStdString();
}

TEST_F(BillPrinting, EachKindTakesItsNumberFromItsCounter)
{
    struct Row {
        int type;
        const char* amount;
        int number;  ///< recorded number
        int printed; ///< recorded as printed
        const char* code;
    };
    // One charge with a bill of every kind, and one whose amounts are nil.
    const Row rows[] = {
        {0, "12.5", 1001, 1, "WR-CODE"}, {1, "3", 2001, 1, "WR-CODE"}, {2, "40", 0, 0, ""},
        {3, "50", 0, 1, ""},             {4, "6", 3001, 1, "PR-CODE"}, {5, "7", 4001, 1, ""},
        {6, "8", 5001, 1, ""},           {7, "9", 5002, 1, ""},        {0, "0", 0, 0, ""},
    };
    QList<int> recNos;
    for (const Row& r : rows)
        recNos << bill(QStringLiteral("CH1"), r.type, QString::fromLatin1(r.amount));
    ASSERT_TRUE(s->logic->PrintBillRows(QStringLiteral(" CH1 "), QString()));
    for (int i = 0; i < recNos.size(); ++i) {
        SCOPED_TRACE(i);
        const QVariantList st = state(recNos[i]);
        EXPECT_EQ(st.value(0).toInt(), rows[i].number);
        EXPECT_EQ(st.value(1).toInt(), rows[i].printed);
        EXPECT_EQ(st.value(2).toString(), QString::fromLatin1(rows[i].code));
    }
    // Kinds 6 and 7 share a stock; the advance receipt moves no counter.
    EXPECT_EQ((QList<int>{s->vars.WRInvCurr, s->vars.WRBillCurr, s->vars.PRInvCurr, s->vars.WSInvCurr, s->vars.OTInvCurr}),
              (QList<int>{1002, 2002, 3002, 4002, 5003}));
    EXPECT_EQ(s->stored("cWRInvNo"), 1002);
    EXPECT_EQ(s->stored("cOTInvNo"), 5003);
    EXPECT_EQ(s->stored("iWRCount"), 999) << "left in 1001-2000 from 1002";
    EXPECT_EQ(s->titles, (QStringList{QStringLiteral("水费发票"), QStringLiteral("水费收据"), QStringLiteral("预付款收据"),
                                       QStringLiteral("行政事业票据"), QStringLiteral("公用事业票据"),
                                       QStringLiteral("工程收费票据"), QStringLiteral("其它收费票据")}));
    const QStringList l = logs();
    ASSERT_EQ(l.size(), 7);
    EXPECT_EQ(l[0], QStringLiteral("5003004 打印水费发票,流水号:[CH1],票号:[1001],金额:[12.5]"));
    EXPECT_EQ(l[2], QStringLiteral("5003004 打印预付款收据,流水号:[CH1],金额:[50]"));
    EXPECT_EQ(l[6], QStringLiteral("5003004 打印其它收费票据,流水号:[CH1],票号:[5002],金额:[9]"));
    // A charge without bills to print is logged.
    ASSERT_TRUE(s->logic->PrintBillRows(QStringLiteral("NONE"), QString()));
    EXPECT_EQ(logs().last(), QStringLiteral("0 打印时流水号:[NONE]的发票信息为空"));
}

TEST_F(BillPrinting, EachKindPrintsWithItsOwnTemplate)
{
    const int receipt = bill(QStringLiteral("CH1"), 1);
    const int invoice = bill(QStringLiteral("CH2"), 0);
    QList<int> ids;
    s->logic->setPrinter([&](const TemplateRow& row) {
        ids << row.id;
        s->titles << row.title;
        return true;
    });
    s->logic->PrintBillRows(QStringLiteral("CH1"), QString());
    s->logic->PrintBillRows(QStringLiteral("CH2"), QString());
    EXPECT_EQ(s->titles, (QStringList{QStringLiteral("水费收据"), QStringLiteral("水费发票")}));
    ASSERT_EQ(ids.size(), 2);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(state(receipt).value(0).toInt(), 2001);
    EXPECT_EQ(state(invoice).value(0).toInt(), 1001);
}

TEST_F(BillPrinting, ABillThatDidNotPrintIsNotRecordedAndKeepsTheNumberFree)
{
    const int first = bill(QStringLiteral("CH1"), 0);
    const int second = bill(QStringLiteral("CH1"), 0);
    const int third = bill(QStringLiteral("CH1"), 4);
    s->failOn = {second};
    s->logic->PrintBillRows(QStringLiteral("CH1"), QString());
    EXPECT_EQ(state(first).mid(0, 2), (QVariantList{1001, 1}));
    EXPECT_EQ(state(second).mid(0, 2), (QVariantList{0, 0})) << "nothing it did not print is marked";
    EXPECT_EQ(state(third).mid(0, 2), (QVariantList{3001, 1}));
    EXPECT_EQ(s->vars.WRInvCurr, 1002);
    EXPECT_EQ(logs().size(), 2);
    // Printed later, it takes the number the failure left.
    s->failOn.clear();
    s->logic->PrintBillRows(QString(), QString::number(second));
    EXPECT_EQ(state(second).mid(0, 2), (QVariantList{1002, 1}));

    // A kind whose template is gone prints nothing and records nothing.
    db.query(QStringLiteral("DELETE FROM SY_Reports WHERE RepTitle = '其它收费票据'"));
    const int other = bill(QStringLiteral("CH2"), 7);
    s->msg.clear();
    s->logic->PrintBillRows(QStringLiteral("CH2"), QString());
    EXPECT_TRUE(s->msg.sawText(QStringLiteral(" 未定义票据打印样式! ")));
    EXPECT_EQ(state(other).mid(0, 2), (QVariantList{0, 0}));
    EXPECT_EQ(s->vars.OTInvCurr, 5001);
}

TEST_F(BillPrinting, TheNumberIsTheBillsOnTheServerBeforeThePaperPrints)
{
    const int first = bill(QStringLiteral("CH1"), 0);
    const int second = bill(QStringLiteral("CH1"), 4);
    QList<QVariantList> atPrint;
    s->logic->setPrinter([&](const TemplateRow&) {
        const int recNo = s->bills->fieldByName(QStringLiteral("RecNo")).asInteger();
        atPrint << state(recNo).mid(0, 3);
        return recNo != second;
    });
    s->logic->PrintBillRows(QStringLiteral("CH1"), QString());
    // Reserved with its invoice code, not yet printed, while the paper prints.
    EXPECT_EQ(atPrint, (QList<QVariantList>{{1001, 0, QStringLiteral("WR-CODE")}, {3001, 0, QStringLiteral("PR-CODE")}}));
    EXPECT_EQ(state(first).mid(0, 2), (QVariantList{1001, 1}));
    // The paper that failed gave its number back.
    EXPECT_EQ(state(second).mid(0, 2), (QVariantList{0, 0}));
    EXPECT_EQ(s->vars.PRInvCurr, 3001);

    // A print cut short after the reservation leaves the number on its bill:
    // it prints with it next time and the counter moves past it.
    db.query(QStringLiteral("UPDATE TM_BillDetail SET BillNo = 3001 WHERE RecNo = :r"), {{QStringLiteral("r"), second}});
    s->logic->setPrinter([&](const TemplateRow&) {
        s->papers << std::pair{int(s->bills->fieldByName(QStringLiteral("RecNo")).asInteger()),
                               int(s->bills->fieldByName(QStringLiteral("BillNo")).asInteger())};
        return true;
    });
    s->logic->PrintBillRows(QStringLiteral("CH1"), QString());
    EXPECT_EQ(s->papers, (QList<std::pair<int, int>>{{second, 3001}}));
    EXPECT_EQ(state(second).mid(0, 2), (QVariantList{3001, 1}));
    EXPECT_EQ(s->vars.PRInvCurr, 3002);
}

TEST_F(BillPrinting, ANumberThatCannotBeUsedStopsTheBillBeforeItPrints)
{
    // Another bill of the company, kind and invoice code holds 1001.
    const int held = bill(QStringLiteral("OLD"), 0);
    db.query(QStringLiteral("UPDATE TM_BillDetail SET Printed = 1, BillNo = 1001, String8 = 'WR-CODE' WHERE RecNo = :r"),
             {{QStringLiteral("r"), held}});
    const int fresh = bill(QStringLiteral("CH1"), 0);
    s->logic->PrintBillRows(QStringLiteral("CH1"), QString());
    EXPECT_TRUE(s->msg.sawText(QStringLiteral("票号[1001]已被流水号[OLD]的票据使用,请核对票号设置!")));
    EXPECT_TRUE(s->papers.isEmpty());
    EXPECT_EQ(state(fresh).mid(0, 2), (QVariantList{0, 0}));
    EXPECT_EQ(s->vars.WRInvCurr, 1001);

    // The end of the operator's range.
    s->counters(1001, 2001, 3001, 4001, 5001, 1001);
    s->vars.WRInvCurr = 1002;
    s->msg.clear();
    s->logic->PrintBillRows(QStringLiteral("CH1"), QString());
    EXPECT_TRUE(s->msg.sawText(QStringLiteral("水费发票的票号已用完(1001-1001),请重新登记票号!")));
    EXPECT_TRUE(s->papers.isEmpty());
}

TEST_F(BillPrinting, ABillNumberedAlreadyPrintsAndIsRecordedWithItsOwnNumber)
{
    const int own = bill(QStringLiteral("CH1"), 0, QStringLiteral("5"), 777);
    s->logic->PrintBillRows(QStringLiteral("CH1"), QString());
    EXPECT_EQ(s->papers, (QList<std::pair<int, int>>{{own, 777}}));
    EXPECT_EQ(state(own).mid(0, 2), (QVariantList{777, 1}));
    EXPECT_EQ(s->vars.WRInvCurr, 1001) << "the counter was not used";
}

TEST_F(BillPrinting, AReprintKeepsTheNumberAndIsMarked)
{
    const int water = bill(QStringLiteral("CH1"), 0);
    const int project = bill(QStringLiteral("CH1"), 6);
    s->logic->PrintBillRows(QStringLiteral("CH1"), QString());
    ASSERT_EQ(state(water).mid(0, 2), (QVariantList{1001, 1}));
    // A reprint that did not print marks nothing.
    s->failOn = {water};
    s->logic->RePrintBillRow(QString::number(water));
    EXPECT_EQ(state(water).value(3).toInt(), 0);
    s->failOn.clear();
    const int logsBefore = int(logs().size());
    for (int r : {water, project})
        s->logic->RePrintBillRow(QString::number(r));
    EXPECT_EQ(state(water), (QVariantList{1001, 1, QStringLiteral("WR-CODE"), 1}));
    EXPECT_EQ(state(project), (QVariantList{5001, 1, QString(), 1}));
    EXPECT_EQ(s->papers.mid(2), (QList<std::pair<int, int>>{{water, 1001}, {project, 5001}}));
    EXPECT_EQ(s->vars.WRInvCurr, 1002) << "reprints move no counter";
    // The log names the bill's own number, not the counter's.
    EXPECT_EQ(logs().mid(logsBefore),
              (QStringList{QStringLiteral("5003004 打印水费发票,流水号:[CH1],票号:[1001],金额:[12.5]"),
                           QStringLiteral("5003004 打印工程收费票据,流水号:[CH1],票号:[5001],金额:[12.5]")}));
}

// ---- two cashiers at once ----

/// Prints every charge of a cashier in a thread of its own (its own
/// connection and workstation), all starting together.
class Cashier : public QThread {
public:
    Cashier(ServerTestDb& db, QString code, QStringList charges, std::array<int, 5> start, QSemaphore& go,
            QSemaphore& ready)
        : m_db(db), m_code(std::move(code)), m_charges(std::move(charges)), m_start(start), m_go(go), m_ready(ready)
    {
    }
    QList<std::pair<int, int>> papers;
    bool loggedIn = false;
    std::array<int, 5> end{};

protected:
    void run() override
    {
        Session s(m_db, m_code, kCashPassword);
        loggedIn = s.loggedIn;
        s.counters(m_start[0], m_start[1], m_start[2], m_start[3], m_start[4]);
        m_ready.release();
        m_go.acquire();
        for (const QString& charge : m_charges)
            s.logic->PrintBillRows(charge, QString());
        papers = s.papers;
        end = {s.vars.WRInvCurr, s.vars.WRBillCurr, s.vars.PRInvCurr, s.vars.WSInvCurr, s.vars.OTInvCurr};
    }

private:
    ServerTestDb& m_db;
    QString m_code;
    QStringList m_charges;
    std::array<int, 5> m_start;
    QSemaphore& m_go;
    QSemaphore& m_ready;
};

class TwoCashiers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        addCashiers(db);
    }
    /// Charges of a cashier, each with a water invoice, an administrative
    /// bill and a project bill.
    QStringList charges(const QString& cashier, int count)
    {
        QStringList out;
        for (int i = 1; i <= count; ++i) {
            const QString charge = cashier + QStringLiteral("-%1").arg(i);
            for (int type : {0, 4, 6})
                addBill(db, charge, type, QStringLiteral("%1.25").arg(i), 0, cashier);
            out << charge;
        }
        return out;
    }
    /// Two cashiers print their charges together.
    std::pair<std::unique_ptr<Cashier>, std::unique_ptr<Cashier>> printTogether(std::array<int, 5> first,
                                                                                 std::array<int, 5> second, int count)
    {
        QSemaphore go, ready;
        auto a = std::make_unique<Cashier>(db, QStringLiteral("cash1"), charges(QStringLiteral("cash1"), count), first,
                                           go, ready);
        auto b = std::make_unique<Cashier>(db, QStringLiteral("cash2"), charges(QStringLiteral("cash2"), count),
                                           second, go, ready);
        a->start();
        b->start();
        ready.acquire(2);
        go.release(2);
        a->wait();
        b->wait();
        return {std::move(a), std::move(b)};
    }
    /// The numbers recorded for a cashier's bills of a kind, in order.
    QList<int> recorded(const QString& cashier, int type)
    {
        QList<int> out;
        for (const auto& r : db.query(QStringLiteral("SELECT BillNo FROM TM_BillDetail WHERE ChargeUser = :u AND "
                                                     "BillType = :t AND Printed = 1 ORDER BY BillNo"),
                                      {{QStringLiteral("u"), cashier}, {QStringLiteral("t"), type}}))
            out << r[0].toInt();
        return out;
    }
    int duplicates()
    {
        return db.query(QStringLiteral("SELECT COUNT(*) FROM (SELECT CompCode, BillType, String8, BillNo FROM "
                                       "TM_BillDetail WHERE BillNo > 0 GROUP BY CompCode, BillType, String8, BillNo "
                                       "HAVING COUNT(*) > 1) d"))
            .first()
            .first()
            .toInt();
    }
    static QList<int> run(int from, int count)
    {
        QList<int> out;
        for (int i = 0; i < count; ++i)
            out << from + i;
        return out;
    }

    ServerTestDb db;
};

TEST_F(TwoCashiers, NumbersAreUniqueAndConsecutivePerCounter)
{
    constexpr int kCharges = 12;
    auto [a, b] = printTogether({1001, 2001, 3001, 4001, 5001}, {6001, 7001, 8001, 9001, 10001}, kCharges);
    ASSERT_TRUE(a->loggedIn && b->loggedIn);
    EXPECT_EQ(duplicates(), 0);
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE Printed = 0")).first().first().toInt(), 0);
    for (const auto& [cashier, wr, pr, ot] :
         {std::tuple{"cash1", 1001, 3001, 5001}, std::tuple{"cash2", 6001, 8001, 10001}}) {
        SCOPED_TRACE(cashier);
        EXPECT_EQ(recorded(QString::fromLatin1(cashier), 0), run(wr, kCharges));
        EXPECT_EQ(recorded(QString::fromLatin1(cashier), 4), run(pr, kCharges));
        EXPECT_EQ(recorded(QString::fromLatin1(cashier), 6), run(ot, kCharges));
    }
    EXPECT_EQ(a->end, (std::array<int, 5>{1001 + kCharges, 2001, 3001 + kCharges, 4001, 5001 + kCharges}));
    EXPECT_EQ(a->papers.size(), 3 * kCharges);
}

// Without bill-number management and without counters, two cashiers printing
// together get every bill numbered once by the system, each kind from 1 on
// without a gap; their counters stay unset.
TEST_F(TwoCashiers, WithoutNumberManagementTheSystemNumbersEveryBillOnce)
{
    db.query(QStringLiteral("UPDATE SY_Params SET TM_InvMng = 0"));
    constexpr int kCharges = 6;
    auto [a, b] = printTogether({0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, kCharges);
    ASSERT_TRUE(a->loggedIn && b->loggedIn);
    EXPECT_EQ(duplicates(), 0);
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE Printed = 0")).first().first().toInt(), 0);
    for (int type : {0, 4, 6}) {
        SCOPED_TRACE(type);
        QList<int> numbers = recorded(QStringLiteral("cash1"), type) + recorded(QStringLiteral("cash2"), type);
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, run(1, 2 * kCharges));
    }
    EXPECT_EQ(a->end, (std::array<int, 5>{0, 0, 0, 0, 0}));
    EXPECT_EQ(b->end, (std::array<int, 5>{0, 0, 0, 0, 0}));
    EXPECT_EQ(a->papers.size() + b->papers.size(), 3 * 2 * kCharges);
}

TEST_F(TwoCashiers, ASharedStockNeverPrintsOneNumberTwice)
{
    // Both cashiers were given the same numbers. Each number is reserved on
    // its bill on the server before the paper prints: whoever reserves it
    // first prints it; the other is told before printing, its bill stays
    // unprinted and its counter stays.
    constexpr int kCharges = 6;
    auto [a, b] = printTogether({1001, 2001, 3001, 4001, 5001}, {1001, 2001, 3001, 4001, 5001}, kCharges);
    ASSERT_TRUE(a->loggedIn && b->loggedIn);
    EXPECT_EQ(duplicates(), 0);
    // The papers of both: a number of a kind is on one paper only.
    QMap<int, int> paperOf; // RecNo -> the number on its paper
    QMap<std::pair<int, int>, int> papersOfNumber; // kind, number -> papers
    for (const Cashier* c : {a.get(), b.get()}) {
        for (const auto& [recNo, number] : c->papers) {
            EXPECT_FALSE(paperOf.contains(recNo)) << "bill " << recNo << " printed twice";
            paperOf.insert(recNo, number);
            const int kind = db.query(QStringLiteral("SELECT BillType FROM TM_BillDetail WHERE RecNo = :r"),
                                      {{QStringLiteral("r"), recNo}})
                                 .first()
                                 .first()
                                 .toInt();
            ++papersOfNumber[{kind, number}];
        }
    }
    for (auto it = papersOfNumber.cbegin(); it != papersOfNumber.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "kind " << it.key().first << " number " << it.key().second;
    // Every recorded bill is on exactly its paper, and every paper is recorded.
    QMap<int, int> recordedBills;
    for (const auto& r : db.query(QStringLiteral("SELECT RecNo, BillNo FROM TM_BillDetail WHERE Printed = 1")))
        recordedBills.insert(r[0].toInt(), r[1].toInt());
    EXPECT_EQ(recordedBills, paperOf);
    EXPECT_FALSE(recordedBills.isEmpty());
    // No number stays reserved on a bill that did not print.
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE Printed = 0 AND BillNo <> 0"))
                  .first()
                  .first()
                  .toInt(),
              0);
    // Each number of the shared stock went to one bill, from 1001 on.
    QList<int> both = recorded(QStringLiteral("cash1"), 0) + recorded(QStringLiteral("cash2"), 0);
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, run(1001, int(both.size())));
}

// ---- the bill dialog ----

class BillDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        addCashiers(db);
        s = std::make_unique<Session>(db, QStringLiteral("cash1"), kCashPassword);
        ASSERT_TRUE(s->loggedIn);
        s->counters(1001, 2001, 3001, 4001, 5001);
        printed = s->dir.filePath(QStringLiteral("bill.pdf"));
        s->dm->reportPrinter = std::make_shared<report::QtReportPrinter>(printed);
        // The names the bill shows come from the operator's cache files.
        for (const auto& [file, code, name] :
             {std::tuple{"SY_Users_01.dat", "cash1", "收费员甲"}, std::tuple{"V_Recorder_01.dat", "zhang", "张三"}}) {
            ClientDataSet list;
            list.addField(QStringLiteral("suUserCode"), FieldType::String, 20);
            list.addField(QStringLiteral("suUserName"), FieldType::String, 50);
            list.createDataSet();
            list.append();
            list.fieldByName(QStringLiteral("suUserCode")).setValue(QString::fromLatin1(code));
            list.fieldByName(QStringLiteral("suUserName")).setValue(QString::fromUtf8(name));
            list.post();
            const QString path = AppPaths(s->vars.AppPath).commFile(u"cash1", QString::fromLatin1(file));
            QDir().mkpath(QFileInfo(path).absolutePath());
            list.saveToFile(path, ClientDataSet::FileFormat::Binary);
        }
    }

    ServerTestDb db;
    std::unique_ptr<Session> s;
    QString printed;
};

TEST_F(BillDialog, ThePrintedPageShowsTheAmountInFiguresAndInCapitals)
{
    const int r = addBill(db, QStringLiteral("CH9"), 0, QStringLiteral("1234.5"));
    ASSERT_TRUE(PrintBills(*s->dm, QStringLiteral("CH9")));
    const auto pages = report::test::pdfPageTexts(printed);
    ASSERT_EQ(pages.size(), 1);
    const QString text = pages.first().join(u'\n');
    for (const char* expected : {"水费发票", "No.00001001", "发票代码：WR-CODE", "流水号：CH9", "户名：王小二",
                                 "壹仟贰佰叁拾肆元伍角整", "¥1,234.50", "收费员：收费员甲", "填票人：张三"}) {
        SCOPED_TRACE(expected);
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << text.toStdString();
    }
    const auto row = db.query(QStringLiteral("SELECT Printed, BillNo FROM TM_BillDetail WHERE RecNo = :r"),
                              {{QStringLiteral("r"), r}});
    EXPECT_EQ(row.first(), (QVariantList{1, 1001}));
}

// A tier customer's water bill as the server writes it (base part, two tier
// bands, sewage, the month's late fee): each quantity and amount printed once,
// the late fee among the other items, the lines adding up to the total.
TEST_F(BillDialog, ATierBillPrintsEachLineOnceWithItsLateFee)
{
    const int r = addBill(db, QStringLiteral("CH7"), 0, QStringLiteral("165.5"));
    db.query(QStringLiteral("UPDATE TM_BillDetail SET WRCode = 'W1', WRTon = 30, WRPrice = 2.8, WRTotail = 84, "
                            "WRCode1 = 'L1', WRTon1 = 10, WRPrice1 = 4, WRTotail1 = 40, WRCode2 = 'L1', WRTon2 = 5, "
                            "WRPrice2 = 6, WRTotail2 = 30, PRCode = 'P1', PRTon = 10, PRPrice = 1, PRTotail = 10, "
                            "String0 = '水费', Totail0 = 154, String1 = '污水处理费', Totail1 = 10, "
                            "String2 = '滞纳金', Totail2 = 1.5 WHERE RecNo = :r"),
             {{QStringLiteral("r"), r}});
    ASSERT_TRUE(PrintBills(*s->dm, QStringLiteral("CH7")));
    const auto pages = report::test::pdfPageTexts(printed);
    ASSERT_EQ(pages.size(), 1);
    const QString text = pages.first().join(u'\n');
    for (const char* expected : {"水费 W1 30.00 2.80 84.00", "水费 第一阶梯 10.00 4.00 40.00",
                                 "水费 第二阶梯 5.00 6.00 30.00", "污水处理费 P1 10.00 1.00 10.00",
                                 "其他费用：滞纳金 1.50", "¥165.50"}) {
        SCOPED_TRACE(expected);
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << text.toStdString();
    }
    // The whole water fee never stands on a line of its own.
    EXPECT_FALSE(text.contains(QStringLiteral("154.00"))) << text.toStdString();
}

TEST_F(BillDialog, TheViewerShowsTheBillWithItsStamps)
{
    // A printed water invoice, and an other-charges bill (which the old
    // viewer could not show).
    addBill(db, QStringLiteral("CH9"), 0, QStringLiteral("20"));
    PrintBills(*s->dm, QStringLiteral("CH9"));
    const int other = addBill(db, QStringLiteral("CH8"), 7, QStringLiteral("30"));
    db.query(QStringLiteral("UPDATE TM_BillDetail SET Canceled = 1 WHERE RecNo = :r"), {{QStringLiteral("r"), other}});
    struct Case {
        const char* charge;
        bool printed, canceled;
        const char* text;
    };
    for (const Case& c : {Case{"CH9", true, false, "No.00001001"}, Case{"CH8", false, true, "其它收费票据"}}) {
        SCOPED_TRACE(c.charge);
        TTM_PrintComDlgFrm dlg(*s->dm, s->msg);
        dlg.EditMode = QStringLiteral("Q");
        dlg.BillChargeID = QString::fromLatin1(c.charge);
        dlg.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.Image2->isVisible(), c.printed);
        EXPECT_EQ(dlg.Image3->isVisible(), c.canceled);
        EXPECT_FALSE(dlg.Image4->isVisible());
        ASSERT_EQ(dlg.RMPreview1->pageCount(), 1);
        const QString pdf = s->dir.filePath(QStringLiteral("view.pdf"));
        dlg.RMPreview1->exportTo(report::ReportPreview::ExportFormat::Pdf, pdf);
        EXPECT_TRUE(report::test::pdfPageTexts(pdf).first().join(u'\n').contains(QString::fromUtf8(c.text)));
        dlg.close();
    }
    // A charge without bills: the dialog ends at once.
    TTM_PrintComDlgFrm none(*s->dm, s->msg);
    none.EditMode = QStringLiteral("Q");
    none.BillChargeID = QStringLiteral(" CH9 ");
    none.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(none.isVisible());
    EXPECT_EQ(none.result(), QDialog::Rejected);
}

} // namespace
