// The server's rules of the meter reading base data on both backends: the
// reading order of a book stays 1..n through single moves, automatic
// renumbering and two clerks moving at once; readers' books and another
// company's book; the next supply source code for two operators at once;
// the reading list of a reader and period.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "tests/support/Refusal.h"
#include "tests/support/TestDb.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using aq::test::refusal;
using aq::test::TestDb;

namespace {

// Calls the server's procedures for reading order, readers' books, source codes and the reading
// list over a connection, then checks the tables directly through TestDb. SetUp() seeds two
// companies and logs in admin; clerk() adds a branch clerk with few rights, and loginAt() creates
// the administrators who work from two threads over sockets. A refused call is recognised by the
// start of its text: "auth:" for a missing right or another company's data, "proc:" for an unknown
// customer, book or reader. The expected strings are worked out from the seeded rows, so a change
// to the seed changes them too.
const QString kClerkPassword = QStringLiteral("zhang-pw");

class ReadingBase : public ::testing::Test {
protected:
    // Runs before each test. Group rd gets four function numbers only, and the tests for refused
    // calls rely on the ones left out. Company 00 has the sources 01 and 07 with a gap between
    // them, company 01 just 01, which fixes the next codes expected later.
    void SetUp() override {
        for (const char* sql : {
                 "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                 "VALUES (1, '01', '城东分公司', '城东', 0)",
                 "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('01', '东区', '', '01')",
                 "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '中区', '', '00')",
                 "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('01', '01', '东一册', '', '')",
                 "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '001', '中一册', '', '')",
                 "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', '中二册', '', '')",
                 "INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                 "VALUES ('rd', '抄表组', '1', '抄表', '')",
                 "INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                 "VALUES ('zhang', 'rd', '张三', '抄表组')",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', 3002)",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', 3003001)",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', 3003002)",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', 3006001)",
                 "INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('01', '一厂', '', '00')",
                 "INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('07', '七厂', '', '00')",
                 "INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('01', '东厂', '', '01')",
                 "UPDATE SY_Params SET AreaLen = 2",
             })
            db.exec(QString::fromUtf8(sql));
        // The password is stored hashed, while clerk() logs in with the plain one.
        db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                               "suStates, suChangePSWSelf, suCompanyLists) VALUES ('zhang', '张三', :p, '', '01', 0, 1, '')"),
                {{QStringLiteral("p"), server::hashPassword(kClerkPassword, true)}});
        // Book 03-001: five customers whose pages have a gap and a double.
        const QList<std::pair<const char*, int>> custs = {
            {"A", 1}, {"B", 2}, {"C", 2}, {"D", 5}, {"E", 9}};
        for (const auto& [id, page] : custs)
            addCustomer(QString::fromLatin1(id), QStringLiteral("03-001"), page, QStringLiteral("00"));
        // The only customer of the other book, and of the branch company: it shows that moves in
        // 03-001 leave other books alone, and gives the branch clerk a customer of his own.
        addCustomer(QStringLiteral("X"), QStringLiteral("01-01"), 1, QStringLiteral("01"));
        admin = std::make_unique<LocalConnection>(db.location());
        // "0" is the answer to a successful login. A fatal failure here keeps the test body from
        // running, so no test works with a connection that is not logged in.
        ASSERT_EQ(TestDb::loginAdmin(*admin), QStringLiteral("0"));
    }

    // Stores the page as given, without renumbering, so a test can set up gaps and doubles.
    void addCustomer(const QString& id, const QString& book, int page, const QString& company) {
        db.exec(QStringLiteral("INSERT INTO CM_Files (CustID, AreaBook, BookPage, FullName, CompCode, DelFlag, Enabled) "
                               "VALUES (:c, :b, :p, :c, :co, 0, 0)"),
                {{QStringLiteral("c"), id}, {QStringLiteral("b"), book}, {QStringLiteral("p"), page},
                 {QStringLiteral("co"), company}});
    }

    /// The book's customers in reading order, as "A1 B2 ...".
    QString order(const QString& book = QStringLiteral("03-001")) {
        QStringList out;
        // Equal pages are sorted by customer number, which makes doubles readable in a fixed
        // order: the seeded book gives "A1 B2 C2 D5 E9".
        QSqlQuery q = db.exec(QStringLiteral("SELECT CustID, BookPage FROM CM_Files WHERE AreaBook = :b "
                                             "ORDER BY BookPage, CustID"),
                              {{QStringLiteral("b"), book}});
        while (q.next())
            out << q.value(0).toString().trimmed() + QString::number(q.value(1).toInt());
        return out.join(u' ');
    }

    // Logs in zhang, who belongs to company 01 and group rd. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<LocalConnection> clerk() {
        auto c = std::make_unique<LocalConnection>(db.location());
        EXPECT_EQ(TestDb::login(*c, QStringLiteral("zhang"), kClerkPassword), QStringLiteral("0"));
        return c;
    }

    /// Head-company clerk `n` (in the administrators' group) logged in from its own workstation.
    QString loginAt(ProviderConnection& c, int n) {
        // The number goes into the user code, the workstation address and its name: 1 gives k1, an
        // address ending in 01 and PC-1. Use one digit, so the address keeps its form, and each
        // number once per test, as every call inserts the user again.
        const QString code = QStringLiteral("k%1").arg(n);
        db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                               "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '00', 0, 1, '')"),
                {{QStringLiteral("c"), code}, {QStringLiteral("p"), server::hashPassword(kClerkPassword, true)}});
        db.exec(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                               "VALUES (:c, 'admin', :c, '')"),
                {{QStringLiteral("c"), code}});
        return TestDb::login(c, code, kClerkPassword, QStringLiteral("02-00-00-00-01-0%1").arg(n),
                             QStringLiteral("PC-%1").arg(n));
    }


    // Declared before admin, so that the connection is destroyed first and the database after it.
    TestDb db;
    std::unique_ptr<LocalConnection> admin;
};

TEST_F(ReadingBase, MovesKeepTheBookNumberedOneToN) {
    // With step -1 or 1 the customer goes up or down by count places; with step 0, count is the
    // place to move to.
    struct Case {
        const char* cust;
        int step, count;
        const char* after;
    };
    // Each case starts from the previous one's order.
    const Case cases[] = {
        {"C", -1, 1, "A1 C2 B3 D4 E5"}, // up; the pages close up at once
        {"A", -1, 1, "A1 C2 B3 D4 E5"}, // up on the first stays first
        {"E", 1, 1, "A1 C2 B3 D4 E5"},  // down on the last stays last
        {"A", 1, 1, "C1 A2 B3 D4 E5"},  // down
        {"E", 0, 2, "C1 E2 A3 B4 D5"},  // move to place 2
        {"C", 0, 99999, "E1 A2 B3 D4 C5"}, // beyond the end: last
        {"D", 0, 0, "D1 E2 A3 B4 C5"},  // before the start: first
        {"A", 1, 3, "D1 E2 B3 C4 A5"},  // several places down
    };
    for (const Case& c : cases) {
        // The first call starts from A1 B2 C2 D5 E9: C is third, goes before B, and the whole book
        // is renumbered. Targets out of range are limited to the ends, and so is the last case: A
        // stands at 3, three places down would be 6, and it ends at 5.
        admin->callProcedure(QStringLiteral("RE_MoveOrder"), {QString::fromLatin1(c.cust), c.step, c.count});
        EXPECT_EQ(order(), QString::fromLatin1(c.after)) << c.cust << ' ' << c.step << ' ' << c.count;
    }
    // Moves in 03-001 must not touch the other book.
    EXPECT_EQ(order(QStringLiteral("01-01")), QStringLiteral("X1"));
}

TEST_F(ReadingBase, AutomaticRenumberingByEitherRule) {
    // By customer number: every customer of the book gets its place in turn.
    db.exec(QStringLiteral("UPDATE CM_Files SET DelFlag = 1 WHERE CustID = 'D'"));
    const QStringList byNumber = {"A", "B", "C", "D", "E"};
    // Turns the pages round to A9 B8 C8 D5 E1, so the order by page is no longer the order by
    // number and the result can only come from the calls.
    db.exec(QStringLiteral("UPDATE CM_Files SET BookPage = 10 - BookPage"));
    // One call per customer, with places counted from 1. D is in the recycle bin and still takes
    // place 4; leaving it out would leave a gap.
    for (int i = 0; i < byNumber.size(); ++i)
        admin->callProcedure(QStringLiteral("RE_OrderReSet"), {byNumber[i], i + 1});
    EXPECT_EQ(order(), QStringLiteral("A1 B2 C3 D4 E5"));
    // By the previous order: gaps and doubles close up, the order stays.
    db.exec(QStringLiteral("UPDATE CM_Files SET BookPage = 3 WHERE CustID IN ('A', 'B')"));
    db.exec(QStringLiteral("UPDATE CM_Files SET BookPage = 7 WHERE CustID = 'C'"));
    // The list is read to the end before the first call, because each call changes the pages this
    // query sorts by. The pages are now A3 B3 D4 E5 C7, which close up to 1 to 5 in that order.
    QStringList previous;
    QSqlQuery q = db.exec(QStringLiteral("SELECT CustID FROM CM_Files WHERE AreaBook = '03-001' ORDER BY BookPage, CustID"));
    while (q.next())
        previous << q.value(0).toString();
    for (int i = 0; i < previous.size(); ++i)
        admin->callProcedure(QStringLiteral("RE_OrderReSet"), {previous[i], i + 1});
    EXPECT_EQ(order(), QStringLiteral("A1 B2 D3 E4 C5"));
}

TEST_F(ReadingBase, OrderChangesNeedTheirRightAndTheCompany) {
    // The clerk is tried on X, a customer of his own company, so the first two refusals can only
    // come from the missing right.
    auto zhang = clerk();
    // Up and down are granted, move-to and the automatic rule are not.
    EXPECT_TRUE(refusal([&] { zhang->callProcedure(QStringLiteral("RE_MoveOrder"), {QStringLiteral("X"), 0, 1}); })
                    .startsWith(u"auth:"));
    EXPECT_TRUE(refusal([&] { zhang->callProcedure(QStringLiteral("RE_OrderReSet"), {QStringLiteral("X"), 1}); })
                    .startsWith(u"auth:"));
    // An empty text means the call was not refused. X is alone in its book, so the move has
    // nothing to change.
    EXPECT_EQ(refusal([&] { zhang->callProcedure(QStringLiteral("RE_MoveOrder"), {QStringLiteral("X"), 1, 1}); }),
              QString());
    // A customer of the head company is not the branch clerk's.
    EXPECT_TRUE(refusal([&] { zhang->callProcedure(QStringLiteral("RE_MoveOrder"), {QStringLiteral("B"), -1, 1}); })
                    .startsWith(u"auth:"));
    EXPECT_TRUE(refusal([&] { admin->callProcedure(QStringLiteral("RE_MoveOrder"), {QStringLiteral("Q"), -1, 1}); })
                    .startsWith(u"proc:"));
    // The gap and the double are still there. Any move carried out in this book would have closed
    // them up, so this shows that the refused calls wrote nothing.
    EXPECT_EQ(order(), QStringLiteral("A1 B2 C2 D5 E9"));
}

TEST_F(ReadingBase, TwoClerksMovingInOneBookLeaveOneToN) {
    // Adds F0 to F7 on pages 20 to 27, which makes 13 customers in the book.
    for (int i = 0; i < 8; ++i)
        addCustomer(QStringLiteral("F%1").arg(i), QStringLiteral("03-001"), 20 + i, QStringLiteral("00"));
    test::TestServer server(db);
    // Atomic, because both threads may count up.
    std::atomic<int> failures{0};
    std::unique_ptr<SocketConnection> conns[2];
    // Each thread gets a connection and a user of its own. The logins finish before the threads
    // start, since loginAt() also writes through the shared db.
    for (int i = 0; i < 2; ++i) {
        conns[i] = server.connect();
        ASSERT_EQ(loginAt(*conns[i], i), QStringLiteral("0"));
    }
    // The number passed in selects the connection and shifts the sequence of moves, so the two
    // threads work on different customers at the same time. Exceptions are caught inside, as one
    // leaving a thread function would end the whole program.
    auto work = [&](int seed) {
        try {
            auto& c = conns[seed];
            const QStringList ids = {"A", "B", "C", "D", "E", "F0", "F3", "F7"};
            for (int i = 0; i < 25; ++i) {
                // Steps of 3 through eight entries reach all of them: thread 0 starts with A, D,
                // F3, B and thread 1 with B, E, F7, C.
                const QString id = ids[(i * 3 + seed) % ids.size()];
                // Runs through -1, 0 and 1 in turn, mixing moves up, to a place and down.
                const int step = (i + seed) % 3 - 1;
                // Only a move to a place uses the computed number; for example, i = 1 in thread 0
                // moves D to place 6. Up and down go by one.
                c->callProcedure(QStringLiteral("RE_MoveOrder"), {id, step, step == 0 ? (i * 5 + seed) % 14 + 1 : 1});
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            ++failures;
        }
    };
    std::thread a(work, 0);
    std::thread b(work, 1);
    // Both threads must be finished before the pages are read; they also use local variables of
    // this test.
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    QSqlQuery q = db.exec(QStringLiteral("SELECT BookPage FROM CM_Files WHERE AreaBook = '03-001' ORDER BY BookPage"));
    int expected = 1;
    // The pages have to be exactly 1, 2, 3 and so on; a gap or a double left by two overlapping
    // moves fails here.
    while (q.next())
        EXPECT_EQ(q.value(0).toInt(), expected++);
    // One more than the 13 customers, which also shows that none was lost.
    EXPECT_EQ(expected, 14);
}

TEST_F(ReadingBase, ReadersBooksAreKeptPerCompany) {
    // The book is named as area and book code joined by a hyphen: 01-01 is book 01 of area 01.
    admin->callProcedure(QStringLiteral("RE_SetBookRecorder"), {QStringLiteral("01-01"), QStringLiteral("zhang")});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT EmpCode FROM CM_Books WHERE AreaCode = '01' AND BookCode = '01'")).toString(),
              QStringLiteral("zhang"));
    auto zhang = clerk();
    // Removing asks nothing and leaves the book without a reader.
    zhang->callProcedure(QStringLiteral("RE_SetBookRecorder"), {QStringLiteral("01-01"), QString()});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT EmpCode FROM CM_Books WHERE AreaCode = '01' AND BookCode = '01'")).toString(),
              QString());
    // The head company's book is not the branch clerk's; an unknown book or reader is refused.
    EXPECT_TRUE(refusal([&] {
                    // Book and reader both exist here, so only the company can be the reason for
                    // the refusal.
                    zhang->callProcedure(QStringLiteral("RE_SetBookRecorder"), {QStringLiteral("03-001"), QStringLiteral("zhang")});
                }).startsWith(u"auth:"));
    EXPECT_TRUE(refusal([&] {
                    admin->callProcedure(QStringLiteral("RE_SetBookRecorder"), {QStringLiteral("03-009"), QStringLiteral("zhang")});
                }).startsWith(u"proc:"));
    EXPECT_TRUE(refusal([&] {
                    admin->callProcedure(QStringLiteral("RE_SetBookRecorder"), {QStringLiteral("03-001"), QStringLiteral("nobody")});
                }).startsWith(u"proc:"));
    // Counts over all books: the first one was cleared above, and none of the three refused calls
    // may have set a reader.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM CM_Books WHERE EmpCode <> ''")).toInt(), 0);
}

TEST_F(ReadingBase, SourceCodesAreTheCompanysNextAndNeverTwice) {
    // The next code follows the highest one, 07; the gap from 02 to 06 is not filled. Company 01
    // counts on its own and gets 02.
    EXPECT_EQ(admin->callFunction(QStringLiteral("RE_GetSourceCode"), {QStringLiteral("00")}).toString(), QStringLiteral("08"));
    EXPECT_EQ(admin->callFunction(QStringLiteral("RE_GetSourceCode"), {QStringLiteral("01")}).toString(), QStringLiteral("02"));
    // A code handed out is not handed out again, saved or not.
    EXPECT_EQ(admin->callFunction(QStringLiteral("RE_GetSourceCode"), {QStringLiteral("00")}).toString(), QStringLiteral("09"));
    auto zhang = clerk();
    EXPECT_TRUE(refusal([&] { zhang->callFunction(QStringLiteral("RE_GetSourceCode"), {QStringLiteral("00")}); })
                    .startsWith(u"auth:"));
    // Two operators at once: distinct codes.
    test::TestServer server(db);
    // One list per thread, so the threads can append without a lock; they are put together only
    // after both have ended.
    QStringList got[2];
    std::unique_ptr<SocketConnection> conns[2];
    for (int i = 0; i < 2; ++i) {
        conns[i] = server.connect();
        ASSERT_EQ(loginAt(*conns[i], i), QStringLiteral("0"));
    }
    // Both threads ask for the same company, as codes are counted per company and only then can
    // they collide.
    auto work = [&](int who) {
        auto& c = conns[who];
        for (int i = 0; i < 10; ++i)
            got[who] << c->callFunction(QStringLiteral("RE_GetSourceCode"), {QStringLiteral("01")}).toString();
    };
    std::thread a(work, 0);
    std::thread b(work, 1);
    a.join();
    b.join();
    QStringList all = got[0] + got[1];
    // Checked before the duplicates are removed, so that a missing answer is not mistaken for a
    // repeated code.
    ASSERT_EQ(all.size(), 20);
    all.removeDuplicates();
    EXPECT_EQ(all.size(), 20);
    // The unique key holds whatever a client saves.
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO RE_Sources (SourceCode, SourceName, CompCode) VALUES ('07', '重', '00')")),
                 std::exception);
}

TEST_F(ReadingBase, TheReadingListOfAReader) {
    // Both books of area 03 go to admin, and customer E moves to the second one, so that the list
    // can be taken for all books or for one.
    db.exec(QStringLiteral("UPDATE CM_Books SET EmpCode = 'admin' WHERE AreaCode = '03'"));
    db.exec(QStringLiteral("UPDATE CM_Files SET AreaBook = '03-002' WHERE CustID = 'E'"));
    // Three rows belong to the wanted list. MA of period 202602 and MX of company 01 are there to
    // be left out: a second MA or an MX in a result means that the period, or the company and
    // reader, were not applied.
    for (const char* sql : {
             "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, Recorded) VALUES (202603, 'MA', 'A', '03-001', '00', 1)",
             "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, Recorded) VALUES (202603, 'MB', 'B', '03-001', '00', 0)",
             "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, Recorded) VALUES (202603, 'ME', 'E', '03-002', '00', 0)",
             "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, Recorded) VALUES (202602, 'MA', 'A', '03-001', '00', 0)",
             "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, Recorded) VALUES (202603, 'MX', 'X', '01-01', '01', 0)",
         })
        db.exec(QString::fromUtf8(sql));
    // Calls the list for period 202603 and company 00 and joins the meter numbers in the order
    // received, so the sorting is checked too.
    auto meters = [&](const QString& reader, const QString& book, int state) {
        const DataPacket d = admin->callProcedure(QStringLiteral("RE_DatasPrint"),
                                                  {202603, QStringLiteral("00"), reader, book, state})
                                 .data;
        int col = -1;
        // Finds the column by name without regard to case, so neither its position nor the
        // spelling sent by a backend matters.
        for (int i = 0; i < d.fields.size(); ++i)
            if (d.fields[i].name.compare(u"MeterNo", Qt::CaseInsensitive) == 0)
                col = i;
        QStringList out;
        for (const Row& r : d.rows)
            out << r.value(col).toString().trimmed();
        return out.join(u' ');
    };
    // State 0 gives every row, 1 the unrecorded ones and 2 the recorded ones. MA is the only
    // recorded meter, so states 1 and 2 together make up the list of state 0.
    EXPECT_EQ(meters(QStringLiteral("admin"), QString(), 0), QStringLiteral("MA MB ME"));
    EXPECT_EQ(meters(QStringLiteral("admin"), QStringLiteral("03-001"), 0), QStringLiteral("MA MB"));
    EXPECT_EQ(meters(QStringLiteral("admin"), QString(), 1), QStringLiteral("MB ME"));
    EXPECT_EQ(meters(QStringLiteral("admin"), QString(), 2), QStringLiteral("MA"));
    // A reader without books gets an empty list, not a refusal.
    EXPECT_EQ(meters(QStringLiteral("zhang"), QString(), 0), QString());
}

} // namespace
