// The closing, removal, re-installation, change and transfer orders and the
// field-work procedures on both backends: what each audit does to the
// customer and meter files and to the reading data, what each unaudit gives
// back, and every refusal (meters still in place, arrears, installed this
// month, not removed, a closed account, one meter per customer, a second open
// order); two sessions auditing one transfer change the file once.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Session.h"
#include "tests/support/TestDb.h"

#include <QSqlRecord>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using namespace aq::test;

// GoogleTest finds PrintTo through the namespace of the printed type, so the overload has to stand
// in Qt's own, which these macros open when Qt is built with one. With it a failed comparison
// shows the readable text of a QString.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Shared by the seeding, which stores its hash, and by session(), which logs in with the plain
// text; the two have to agree.
const QString kPassword = QStringLiteral("meters-pw");

// Builds the named values of a statement from short literals. Names are read as Latin-1, and a
// name given twice keeps its last value.
QVariantMap v(std::initializer_list<std::pair<const char*, QVariant>> values) {
    QVariantMap m;
    for (const auto& [k, x] : values)
        m.insert(QString::fromLatin1(k), x);
    return m;
}

// Calls the order procedures over a logged-in session and reads their effect straight from the
// tables. The helpers insert an order as an open row and return its RecNo; audit() then audits it
// with flag 1 or takes it back with flag 0, and gives the refusal text or an empty string. SetUp
// builds a world of its own for each test: two companies, three users, a started month and a few
// customers. Tests change parameters or rows directly between two calls to bring about the state
// that a rule looks at.
class MeterOrders : public ::testing::Test {
protected:
    void SetUp() override {
        // Company 01 is where the tests work; 02 provides a customer and an operator that must be
        // kept out.
        for (const char* company : {"01", "02"})
            addCompany(db, QString::fromLatin1(company));
        db.exec(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                               "VALUES ('mo', 'meters', '1', '', '')"));
        QList<int> rights{2021, 3026};
        // Grants each order kind and its actions: for 2014 that is 2014 itself and then 2014001 to
        // 2014005. A right missing here would show up as a refusal other than the one a test
        // expects.
        for (int kind : {2014, 2015, 2016, 2017, 2018})
            for (int a = 0; a <= 5; ++a)
                rights << (a == 0 ? kind : kind * 1000 + a);
        for (int f : rights)
            db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('mo', :f)"), v({{"f", f}}));
        // li and wang are of the same company, so both may audit the same order, as the
        // two-session test needs; zhao belongs to the other one.
        for (const auto& [user, company] : {std::pair{"li", "01"}, {"wang", "01"}, {"zhao", "02"}}) {
            db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                                   "suStates, suChangePSWSelf, suCompanyLists) VALUES (:u, :u, :p, '', :c, 0, 1, '')"),
                    v({{"u", QString::fromLatin1(user)},
                       {"c", QString::fromLatin1(company)},
                       {"p", server::hashPassword(kPassword, true)}}));
            db.exec(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                                   "VALUES (:u, 'mo', :u, 'meters')"),
                    v({{"u", QString::fromLatin1(user)}}));
        }
        const QDate today = QDate::currentDate();
        // Year and month as one number: March 2026 gives 202603. It follows the real date, because
        // the orders are dated with the current time too.
        month = today.year() * 100 + today.month();
        // The current month is started and not yet checked for company 01, which gives the
        // readings written by the audits a month to go to.
        db.exec(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck) "
                               "VALUES ('01', :y, :ym, 1, 0)"),
                v({{"y", today.year()}, {"ym", month}}));
        // The price of 2.5 is behind the expected amounts: 30 t cost 75, and 15 t cost 37.5.
        db.exec(QStringLiteral("INSERT INTO CH_WRKinds (WRCode, WRName, WRPrice, CompCode) VALUES ('W1', '居民', 2.5, '01')"));
        // The starting rules: no change of a meter in arrears, and several meters per customer
        // allowed. Tests that need the opposite set ChangRule or MeterIDFmt to 1 themselves.
        db.exec(QStringLiteral("UPDATE SY_Params SET ChangRule = 0, MeterIDFmt = 0, RE_Audit = 0"));
        // C1 has a default and a second meter, C2 has none and can therefore close at once or
        // receive one, and C9 belongs to the other company.
        addCustomer("C1", "01", {"C1-A", "C1-B"});
        addCustomer("C2", "01", {});
        addCustomer("C9", "02", {"C9-A"});
        li = session(QStringLiteral("li"));
    }

    // Adds an open customer whose number is also its name, with a reading of 100 on each meter.
    // The order helpers use the same 100 as last reading, so the two must be changed together.
    void addCustomer(const char* cust, const char* company, QStringList meters) {
        db.exec(QStringLiteral("INSERT INTO CM_Files (CustID, CustName, FullName, Address, Phone, CompCode, Advance, "
                               "Enabled, DelFlag, AreaBook) VALUES (:c, :c, :c, '地址', '111', :co, 0, 0, 0, '01-001')"),
                v({{"c", QString::fromLatin1(cust)}, {"co", QString::fromLatin1(company)}}));
        // The first meter of the list gets the default mark and the others do not; the tests
        // follow how this mark moves between C1-A and C1-B.
        bool first = true;
        for (const QString& m : meters) {
            db.exec(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, ProductNo, Supplier, FixDate, "
                                   "FixAddr, Cycle, WRKinds, WRRate, PRKinds, PRRate, PNumber, ReadQty, MinusQty, ReMove, "
                                   "IsDefault, MaxTon, Multiple) VALUES (:m, :c, 'DN15', 'P-OLD', 'S1', :d, '旧址', '1', "
                                   "'W1', 100, 'P1', 100, 3, 100, 0, 0, :def, 99999, 1)"),
                    v({{"m", m},
                       {"c", QString::fromLatin1(cust)},
                       {"def", first ? 1 : 0},
                       {"d", QDateTime(QDate(2020, 1, 1), QTime(0, 0))}}));
            first = false;
        }
    }

    // Opens a connection of its own for the user, who must have been seeded before. The race test
    // relies on this: each thread works on its own session.
    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPassword);
    }

    // Right only straight after an insert made by the test itself, as it takes the highest number
    // in the table. The table name goes into the SQL text, so it has to be a constant.
    int lastRec(const char* table) {
        return db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM %1").arg(QString::fromLatin1(table))).toInt();
    }

    // Orders as the editors save them.
    int removal(const char* meter, int thisTon = 100, const char* cancelCust = nullptr) {
        // Customer and company come from the meter's own row, so an order always fits the file.
        // For an unknown meter the SELECT yields nothing and no order is added. The last reading
        // is fixed at 100, so thisTon 130 makes a final use of 30 t. Without cancelCust a null is
        // stored, which keeps the removal apart from a closing order.
        db.exec(QStringLiteral("INSERT INTO CM_MeReMove (CustID, MeterNo, CustName, aLastTon, aThisTon, aAddTon, "
                               "aMinusLastTon, aMinusThisTon, RemoveDate, RemoveUser, RemoveReason, RemovTotail, "
                               "CancelCust, CreateDate, CreateUser, Audited, YearMonth, CompCode) SELECT M.CustID, "
                               "M.MeterNo, 'n', 100, :t, 0, 0, 0, :d, 'li', '欠费拆表', 0, :cc, :d, 'li', 0, 0, F.CompCode "
                               "FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID WHERE M.MeterNo = :m"),
                v({{"m", QString::fromLatin1(meter)},
                   {"t", thisTon},
                   {"cc", cancelCust ? QVariant(QString::fromLatin1(cancelCust)) : QVariant(QMetaType(QMetaType::QString))},
                   {"d", QDateTime::currentDateTime()}}));
        return lastRec("CM_MeReMove");
    }
    // The final use of the old meter is thisTon - 100 + addTon, so 112 and 3 give 15 t. The new
    // meter starts at 5, a value unlike the old reading, so the tests can tell which one the file
    // holds.
    int change(const char* meter, int thisTon, int addTon, const char* reason = "定期校表") {
        db.exec(QStringLiteral("INSERT INTO CM_MeChange (MeterNo, CustID, CompCode, NewCaliber, NewProductNo, "
                               "NewSupplier, NewLocation, aLastTon, aThisTon, aAddTon, IniTon, IniTon2, aMinusLastTon, "
                               "aMinusThisTon, ChangeDate, ChangeUser, ChangeReason, ChangeTotail, CreateDate, CreateUser, "
                               "Audited, YearMonth) SELECT M.MeterNo, M.CustID, F.CompCode, 'DN20', 'P-NEW', 'S2', '新址', "
                               "100, :t, :a, 5, 0, 0, 0, :d, 'li', :r, 0, :d, 'li', 0, 0 FROM CM_Meters M JOIN CM_Files F "
                               "ON F.CustID = M.CustID WHERE M.MeterNo = :m"),
                v({{"m", QString::fromLatin1(meter)},
                   {"t", thisTon},
                   {"a", addTon},
                   {"r", QString::fromUtf8(reason)},
                   {"d", QDateTime::currentDateTime()}}));
        return lastRec("CM_MeChange");
    }
    // The re-installed meter starts at 7 and gets a caliber, product number, supplier and address
    // found nowhere else, so a check on them shows that they came from this order.
    int reSetup(const char* meter, bool isNew = true) {
        db.exec(QStringLiteral("INSERT INTO CM_MeReSetup (MeterNo, CustID, CompCode, IsNew, NewCaliber, NewProductNo, "
                               "NewSupplier, NewLocation, IniTon, IniTon2, SetupDate, SetupUser, SetupTotail, CreateDate, "
                               "CreateUser, Audited, YearMonth) SELECT M.MeterNo, M.CustID, F.CompCode, :n, 'DN25', 'P-R', "
                               "'S3', '复装址', 7, 0, :d, 'li', 0, :d, 'li', 0, 0 FROM CM_Meters M JOIN CM_Files F ON "
                               "F.CustID = M.CustID WHERE M.MeterNo = :m"),
                v({{"m", QString::fromLatin1(meter)}, {"n", isNew ? 1 : 0}, {"d", QDateTime::currentDateTime()}}));
        return lastRec("CM_MeReSetup");
    }
    // Type 0 transfers to an existing customer, named by its number. The receiver is not looked up
    // here, so tests can also raise orders that the audit has to refuse.
    int transfer(const char* meter, const char* to, int type = 0) {
        db.exec(QStringLiteral("INSERT INTO CM_Transfers (MeterNo, CustID, TransType, NewCustID, NewFullName, PayKind, "
                               "AreaBook, TransfersTotail, CreateDate, CreateUser, Audited, YearMonth, CompCode) SELECT "
                               "M.MeterNo, M.CustID, :ty, :to, 'x', '1', '01-001', 0, :d, 'li', 0, 0, F.CompCode FROM "
                               "CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID WHERE M.MeterNo = :m"),
                v({{"m", QString::fromLatin1(meter)},
                   {"to", QString::fromLatin1(to)},
                   {"ty", type},
                   {"d", QDateTime::currentDateTime()}}));
        return lastRec("CM_Transfers");
    }
    // Reads the customer file alone, so that it also works for customers without meters.
    int cancel(const char* cust) {
        db.exec(QStringLiteral("INSERT INTO CM_MeCancel (CustID, CustName, CreateDate, CreateUser, Audited, YearMonth, "
                               "CompCode) SELECT CustID, FullName, :d, 'li', 0, 0, CompCode FROM CM_Files WHERE CustID = :c"),
                v({{"c", QString::fromLatin1(cust)}, {"d", QDateTime::currentDateTime()}}));
        return lastRec("CM_MeCancel");
    }

    // The call's refusal text, or "" when it succeeded.
    static QString call(ProviderConnection& c, const char* proc, const QVariantList& args) {
        // Only a refusal by the server becomes a text. Other exceptions pass through and fail the
        // test, so a broken call can't be taken for a business rule.
        try {
            c.callProcedure(QString::fromLatin1(proc), args);
        } catch (const ServerError& e) {
            return e.message();
        }
        return QString();
    }
    // Flag 1 audits the order and 0 takes the audit back; both give an empty string on success.
    static QString audit(ProviderConnection& c, const char* proc, int recNo, int flag = 1) {
        // The operator and date sent are not the ones used.
        return call(c, proc, {recNo, QStringLiteral("somebody"), QStringLiteral("1999-01-01"), flag});
    }
    // Numbers are passed through Exact so that they compare by value and not by the way a backend
    // spells a decimal. Texts that are not numbers come back trimmed, so codes and names can be
    // read with it too.
    QString text(const QString& sql) {
        const QVariant x = db.scalar(sql);
        const QString s = x.toString().trimmed();
        const auto e = Exact::parse(s);
        return e ? e->toString() : s;
    }
    // One line with twelve columns of the meter, for comparing the state before an audit with that
    // after its undoing. Callers cut out caliber, product number, supplier and address by position
    // with mid(1, 4), so the order of the columns matters. An unknown meter gives an empty string.
    QString meterState(const char* meter) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT CustID, CaliberCode, ProductNo, Supplier, FixAddr, FixDate, ReadQty, "
                                             "MinusQty, ReadDate, ReMove, ReMoveDesc, IsDefault FROM CM_Meters "
                                             "WHERE MeterNo = :m"),
                              v({{"m", QString::fromLatin1(meter)}}));
        QStringList out;
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i) {
                // A null gets its own mark, so that an undo leaving an empty string where a null
                // stood is noticed.
                QString s = q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString().trimmed();
                if (const auto e = Exact::parse(s))
                    s = e->toString();
                out << s;
            }
        return out.join(u'|');
    }
    // One issued and unpaid bill (Audited 1, Charged 0) of 30. Each call adds a row, and each row
    // counts as a period in arrears, even when the month is the same.
    void addArrears(const char* meter, const char* cust) {
        db.exec(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, "
                               "WRTotail, SumTotail) VALUES (202001, :m, :c, '01', 1, 0, 0, 30, 30)"),
                v({{"m", QString::fromLatin1(meter)}, {"c", QString::fromLatin1(cust)}}));
    }

    TestDb db;
    int month = 0;
    // Declared after db and so destroyed before it: the session ends while its database still
    // exists.
    std::unique_ptr<LocalConnection> li;
};

// Goes through the order in which the steps depend on each other: removals, then the closing, and
// the undoing in reverse. Each step is also tried at the wrong time to see its refusal.
TEST_F(MeterOrders, ClosingWaitsForItsRemovalsAndUnauditOfARemovalUnderItIsRefused) {
    const int c = cancel("C1");
    const int ra = removal("C1-A", 100, "C1"), rb = removal("C1-B", 100, "C1");
    // Both removals exist as orders but are unaudited, so both meters still count as in place.
    EXPECT_EQ(li->callFunction(QStringLiteral("CM_GetNoMoveCount"), {QStringLiteral("C1")}).toInt(), 2);
    EXPECT_EQ(audit(*li, "spCM_MeCancel", c), QStringLiteral("该用户还有 2 个水表未拆,不能审核销户记录!"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Audited FROM CM_MeCancel WHERE RecNo = %1").arg(c)).toInt(), 0);
    ASSERT_EQ(audit(*li, "spCM_MeReMove", ra), QString());
    ASSERT_EQ(audit(*li, "spCM_MeReMove", rb), QString());
    EXPECT_EQ(li->callFunction(QStringLiteral("CM_GetNoMoveCount"), {QStringLiteral("C1")}).toInt(), 0);
    ASSERT_EQ(audit(*li, "spCM_MeCancel", c), QString());
    // Enabled = 1 is the closed state.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Enabled FROM CM_Files WHERE CustID = 'C1'")).toInt(), 1);
    // A closed account's removals stay audited and its meters stay out.
    EXPECT_EQ(audit(*li, "spCM_MeReMove", ra, 0), QStringLiteral("用户[C1]已经销户,不能反审拆表记录,请先反审销户记录!"));
    // Raising the order works on a closed account; it is the audit that refuses it.
    const int rs = reSetup("C1-A");
    EXPECT_EQ(audit(*li, "spCM_MeReSetup", rs), QStringLiteral("用户[C1]已经销户,请先反审销户记录重新开户后再复装!"));
    // Reopened, everything unwinds.
    ASSERT_EQ(audit(*li, "spCM_MeCancel", c, 0), QString());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Enabled FROM CM_Files WHERE CustID = 'C1'")).toInt(), 0);
    ASSERT_EQ(audit(*li, "spCM_MeReMove", ra, 0), QString());
    // The meter is in place again, but only after the closing had been taken back first.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ReMove FROM CM_Meters WHERE MeterNo = 'C1-A'")).toInt(), 0);
    // A customer without meters in place closes at once.
    ASSERT_EQ(audit(*li, "spCM_MeCancel", cancel("C2")), QString());
    // The order row can be added a second time for the closed C2, and the audit is what notices
    // it.
    EXPECT_EQ(audit(*li, "spCM_MeCancel", cancel("C2")), QStringLiteral("用户编号为：C2的用户资料已销户!"));
    EXPECT_MONEY_INVARIANTS(db);
}

// Runs each case twice through the same order: refused while the money is open, accepted once it
// is settled. That also shows that a refused audit leaves the order usable.
TEST_F(MeterOrders, ClosingIsRefusedWhileTheCustomerOwesOrHoldsMoney) {
    // Customers without meters in place, so only money can stop the close.
    struct Case {
        const char* cust;
        std::function<void()> setUp;
        std::function<void()> settle;
        const char* refusal;
    };
    // Each call adds one unpaid bill of January 2020, so two calls make the 2 bills of case C4.
    const auto water = [&](const char* cust, const char* amount) {
        addWaterRow(db, QString::fromLatin1(cust), QStringLiteral("01"), amount, 202001);
    };
    const auto dropUnpaid = [&](const char* cust) {
        db.exec(QStringLiteral("DELETE FROM RE_DATA WHERE CustID = :c"), v({{"c", QString::fromLatin1(cust)}}));
    };
    const auto advance = [&](const char* cust, const char* amount) {
        db.exec(QStringLiteral("UPDATE CM_Files SET Advance = :a WHERE CustID = :c"),
                v({{"a", aq::test::money(amount)}, {"c", QString::fromLatin1(cust)}}));
    };
    // The text carries the number of bills and their sum with two decimals: 12.5 and 7.3 give
    // 19.80. The advance must be exactly zero; a balance of -20 stops the closing just as 50 does.
    const Case cases[] = {
        {"C3", [&] { water("C3", "30"); }, [&] { dropUnpaid("C3"); },
         "该用户还有 1 笔欠费未缴,共 30.00 元,不能审核销户记录!"},
        {"C4", [&] { water("C4", "12.5"); water("C4", "7.3"); }, [&] { dropUnpaid("C4"); },
         "该用户还有 2 笔欠费未缴,共 19.80 元,不能审核销户记录!"},
        {"C5", [&] { advance("C5", "50"); }, [&] { advance("C5", "0"); },
         "该用户预存余额为 50.00 元,不能审核销户记录!"},
        {"C6", [&] { advance("C6", "-20"); }, [&] { advance("C6", "0"); },
         "该用户预存余额为 -20.00 元,不能审核销户记录!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cust);
        // Without meters, so that the rule on meters still in place can't be the one that refuses.
        addCustomer(c.cust, "01", {});
        c.setUp();
        const int order = cancel(c.cust);
        EXPECT_EQ(audit(*li, "spCM_MeCancel", order), QString::fromUtf8(c.refusal));
        // A refusal must leave nothing half done: the order stays open and, below, the account
        // too.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Audited FROM CM_MeCancel WHERE RecNo = %1").arg(order)).toInt(), 0);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Enabled FROM CM_Files WHERE CustID = '%1'").arg(QString::fromLatin1(c.cust)))
                      .toInt(),
                  0);
        // Collected and paid out, the account closes.
        c.settle();
        EXPECT_EQ(audit(*li, "spCM_MeCancel", order), QString());
        EXPECT_MONEY_INVARIANTS(db);
    }
}

// Takes C1-A out and back in, trying the refusals between the steps, then undoes both orders and
// expects the meter as it was at the start.
TEST_F(MeterOrders, RemovalAndReinstallationMoveTheMeterOutAndBack) {
    // Taken before the first audit, for the comparison after everything has been undone.
    const QString before = meterState("C1-A");
    const int r = removal("C1-A", 130);
    ASSERT_EQ(audit(*li, "spCM_MeReMove", r), QString());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ReMove FROM CM_Meters WHERE MeterNo = 'C1-A'")).toInt(), 1);
    EXPECT_EQ(text(QStringLiteral("SELECT ReadQty FROM CM_Meters WHERE MeterNo = 'C1-A'")), QStringLiteral("130"));
    EXPECT_EQ(text(QStringLiteral("SELECT ReMoveDesc FROM CM_Meters WHERE MeterNo = 'C1-A'")), QStringLiteral("欠费拆表"));
    // The default mark passed to the meter still in place.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT IsDefault FROM CM_Meters WHERE MeterNo = 'C1-B'")).toInt(), 1);
    // The final use (30 t) is the meter's reading of the month.
    EXPECT_EQ(text(QStringLiteral("SELECT CountTon FROM RE_DATA WHERE MeterNo = 'C1-A'")), QStringLiteral("30"));
    // Marks the row as written by an order's final reading.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT IsChange FROM RE_DATA WHERE MeterNo = 'C1-A'")).toInt(), 1);
    // 30 t at 2.5.
    EXPECT_EQ(text(QStringLiteral("SELECT WRTotail FROM RE_DATA WHERE MeterNo = 'C1-A'")), QStringLiteral("75"));
    const int second = removal("C1-A");
    EXPECT_EQ(audit(*li, "spCM_MeReMove", second), QStringLiteral("水表[C1-A]已经拆除,不能再审核拆表记录!"));
    // The refused order goes away again, so that no open removal of C1-A is left beside the steps
    // that follow.
    db.exec(QStringLiteral("DELETE FROM CM_MeReMove WHERE RecNo = %1").arg(second));

    // Re-installation: only of a removed meter, never with arrears.
    EXPECT_EQ(audit(*li, "spCM_MeReSetup", reSetup("C1-B")), QStringLiteral("水表[C1-B]未拆,不能复装!"));
    // Raised once and audited three times: refused with arrears, accepted without them, then taken
    // back.
    const int s = reSetup("C1-A");
    // An unissued reading is no debt. Setting Audited turns the removal's own final reading into
    // an unpaid bill.
    db.exec(QStringLiteral("UPDATE RE_DATA SET Audited = 1 WHERE MeterNo = 'C1-A'")); // issued, unpaid
    EXPECT_EQ(audit(*li, "spCM_MeReSetup", s), QStringLiteral("此水表存在：1期欠费，不能复装，请检查!"));
    EXPECT_EQ(li->callFunction(QStringLiteral("CH_GetArrearageTime"), {QStringLiteral("C1-A")}).toInt(), 1);
    // ... and an issued final reading keeps the removal audited.
    EXPECT_EQ(audit(*li, "spCM_MeReMove", r, 0), QStringLiteral("单据[%1]的止度所在的抄表数据已经签发或收费,不能反审!").arg(r));
    // Back to unissued, which lifts both refusals: the one for arrears and the one on undoing the
    // removal.
    db.exec(QStringLiteral("UPDATE RE_DATA SET Audited = 0 WHERE MeterNo = 'C1-A'"));
    ASSERT_EQ(audit(*li, "spCM_MeReSetup", s), QString());
    EXPECT_EQ(meterState("C1-A").split(u'|').mid(1, 4).join(u'|'), QStringLiteral("DN25|P-R|S3|复装址"));
    // The file now holds the starting reading of the order, not the 130 of the removal.
    EXPECT_EQ(text(QStringLiteral("SELECT ReadQty FROM CM_Meters WHERE MeterNo = 'C1-A'")), QStringLiteral("7"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ReMove FROM CM_Meters WHERE MeterNo = 'C1-A'")).toInt(), 0);
    // Undone in reverse order, as each order restores the state it had found; the removal can be
    // taken back only when the re-installation is.
    ASSERT_EQ(audit(*li, "spCM_MeReSetup", s, 0), QString());
    ASSERT_EQ(audit(*li, "spCM_MeReMove", r, 0), QString());
    EXPECT_EQ(meterState("C1-A"), before);
    // The removal had created this reading row, so undoing it deletes the row.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE MeterNo = 'C1-A'")).toInt(), 0);
    // The default mark has gone back to C1-A as well.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT IsDefault FROM CM_Meters WHERE MeterNo = 'C1-B'")).toInt(), 0);

    // A meter installed this month is not removed.
    db.exec(QStringLiteral("UPDATE CM_Meters SET FixDate = :d WHERE MeterNo = 'C1-B'"),
            v({{"d", QDateTime::currentDateTime()}}));
    // The full text begins with today's date, so only its fixed part is compared.
    EXPECT_TRUE(audit(*li, "spCM_MeReMove", removal("C1-B")).contains(QStringLiteral("才换表或安装,不能拆表")));
    EXPECT_MONEY_INVARIANTS(db);
}

// Audits a change when the month already has a reading row, so the final use has to go into that
// row. The second half tries the refusals one by one, on fresh orders.
TEST_F(MeterOrders, ChangeReplacesTheMeterAndItsFinalUseReachesTheReadingData) {
    const QString before = meterState("C1-A");
    // An unissued reading of the month already read by the reader.
    ASSERT_NE(li->callProcedure(QStringLiteral("RE_IniDatasTmp"),
                                {month, QDate::currentDate().toString(Qt::ISODate), QStringLiteral("C1-A")})
                  .returnValue.toInt(),
              0);
    // Kept to show below that the audit updates this very row and does not add another.
    const int row = db.scalar(QStringLiteral("SELECT RecNo FROM RE_DATA WHERE MeterNo = 'C1-A'")).toInt();
    const int o = change("C1-A", 112, 3);
    ASSERT_EQ(audit(*li, "spCM_MeChange", o), QString());
    EXPECT_EQ(meterState("C1-A").split(u'|').mid(1, 4).join(u'|'), QStringLiteral("DN20|P-NEW|S2|新址"));
    EXPECT_EQ(text(QStringLiteral("SELECT ReadQty FROM CM_Meters WHERE MeterNo = 'C1-A'")), QStringLiteral("5"));
    // The old meter's last use: 12 t read and 3 t added, in the same row.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE MeterNo = 'C1-A'")).toInt(), 1);
    // 112 - 100 read plus 3 added.
    EXPECT_EQ(text(QStringLiteral("SELECT CountTon FROM RE_DATA WHERE RecNo = %1").arg(row)), QStringLiteral("15"));
    EXPECT_EQ(text(QStringLiteral("SELECT ThisTon FROM RE_DATA WHERE RecNo = %1").arg(row)), QStringLiteral("112"));
    // 15 t at 2.5.
    EXPECT_EQ(text(QStringLiteral("SELECT SumTotail FROM RE_DATA WHERE RecNo = %1").arg(row)), QStringLiteral("37.5"));
    // The old side holds what the file held.
    EXPECT_EQ(text(QStringLiteral("SELECT ProductNo FROM CM_MeChange WHERE RecNo = %1").arg(o)), QStringLiteral("P-OLD"));
    ASSERT_EQ(audit(*li, "spCM_MeChange", o, 0), QString());
    EXPECT_EQ(meterState("C1-A"), before);
    // Unlike after a removal, the row stays and only its use goes back to 0, because it was there
    // before the order.
    EXPECT_EQ(text(QStringLiteral("SELECT CountTon FROM RE_DATA WHERE RecNo = %1").arg(row)), QStringLiteral("0"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT IsChange FROM RE_DATA WHERE RecNo = %1").arg(row)).toInt(), 0);

    // Refusals: the reason as the editor lists it, ChangRule 0 with arrears,
    // a final reading below the last one.
    db.exec(QStringLiteral("DELETE FROM CM_MeChange"));
    EXPECT_EQ(audit(*li, "spCM_MeChange", change("C1-A", 112, 0, "扩容换表")),
              QStringLiteral("换表原因[扩容换表]无效,只能是 定期校表、水表扩容 或 故障检修!"));
    db.exec(QStringLiteral("DELETE FROM CM_MeChange"));
    // 90 is below the last reading of 100. The message holds changing values, so only a part is
    // compared.
    EXPECT_TRUE(audit(*li, "spCM_MeChange", change("C1-A", 90, 0)).contains(QStringLiteral("小于抄表数据的上期行度")));
    db.exec(QStringLiteral("DELETE FROM CM_MeChange"));
    addArrears("C1-B", "C1");
    // The final reading equals the last one, so the use is 0 and the arrears alone decide.
    const int owed = change("C1-B", 100, 0);
    EXPECT_EQ(audit(*li, "spCM_MeChange", owed), QStringLiteral("此水表存在：1期欠费，不能换表，请检查!"));
    // The same order passes once the rule is switched: ChangRule 0 refuses a change with arrears,
    // 1 allows it.
    db.exec(QStringLiteral("UPDATE SY_Params SET ChangRule = 1"));
    EXPECT_EQ(audit(*li, "spCM_MeChange", owed), QString()); // no use since: no reading written
    EXPECT_MONEY_INVARIANTS(db);
}

// Tries the refusals of a transfer first, on orders of C1-B, and keeps the order of C1-A open for
// the race between two sessions that follows.
TEST_F(MeterOrders, TransferMovesTheMeterUnlessArrearsOrOneMeterPerCustomer) {
    const int t = transfer("C1-A", "C2");
    addArrears("C1-A", "C1");
    // Two rows for the same month count as two periods.
    addArrears("C1-A", "C1");
    EXPECT_EQ(li->callFunction(QStringLiteral("CH_GetArrearageTime"), {QStringLiteral("C1-A")}).toInt(), 2);
    EXPECT_EQ(audit(*li, "spCM_Transfers", t), QStringLiteral("此水表存在：2期欠费，不能过户，请检查!"));
    db.exec(QStringLiteral("DELETE FROM RE_DATA")); // the arrears settled elsewhere
    db.exec(QStringLiteral("UPDATE SY_Params SET MeterIDFmt = 1"));
    // The receiver already owns the meter.
    EXPECT_EQ(audit(*li, "spCM_Transfers", transfer("C1-B", "C1")), QStringLiteral("新用户与原用户相同,不能过户!"));
    addCustomer("C3", "01", {"C3-A"});
    EXPECT_EQ(audit(*li, "spCM_Transfers", transfer("C1-B", "C3")),
              QStringLiteral("系统设置为一户一表,用户[C3]已有水表,不能过户!"));
    EXPECT_EQ(audit(*li, "spCM_Transfers", transfer("C1-B", "C9")),
              QStringLiteral("编号为：C9的用户不是本公司的，您没有权限编辑,请核对后重新输入!"));
    // Type 1 stands for a new customer, which the audit does not take.
    EXPECT_EQ(audit(*li, "spCM_Transfers", transfer("C1-B", "C2", 1)), QStringLiteral("只能过户给现有用户,请先建立新用户的档案!"));
    db.exec(QStringLiteral("UPDATE SY_Params SET MeterIDFmt = 0"));

    // Two sessions audit the same transfer: one wins, the meter moves once.
    auto wang = session(QStringLiteral("wang"));
    // Both threads count in it, hence atomic.
    std::atomic<int> ok{0};
    // The thread only counts its success and leaves the checks to the main thread after join(). It
    // has its own session; whichever audit comes second gets a refusal text and is not counted.
    std::thread other([&] {
        if (audit(*wang, "spCM_Transfers", t).isEmpty())
            ++ok;
    });
    if (audit(*li, "spCM_Transfers", t).isEmpty())
        ++ok;
    other.join();
    EXPECT_EQ(ok.load(), 1);
    EXPECT_EQ(text(QStringLiteral("SELECT CustID FROM CM_Meters WHERE MeterNo = 'C1-A'")), QStringLiteral("C2"));
    // C2 had no meter, so the arriving one becomes its default; C1 lost its default, and the mark
    // passes to C1-B.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT IsDefault FROM CM_Meters WHERE MeterNo = 'C1-A'")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT IsDefault FROM CM_Meters WHERE MeterNo = 'C1-B'")).toInt(), 1);
    // Taken back by li whichever session won, so undoing isn't bound to the auditor.
    ASSERT_EQ(audit(*li, "spCM_Transfers", t, 0), QString());
    EXPECT_EQ(text(QStringLiteral("SELECT CustID FROM CM_Meters WHERE MeterNo = 'C1-A'")), QStringLiteral("C1"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT IsDefault FROM CM_Meters WHERE MeterNo = 'C1-A'")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT IsDefault FROM CM_Meters WHERE MeterNo = 'C1-B'")).toInt(), 0);
    // Another company's operator does not audit it.
    auto zhao = session(QStringLiteral("zhao"));
    // The order is open again at this point, so it is the company and not its state that stops
    // zhao.
    EXPECT_EQ(audit(*zhao, "spCM_Transfers", t), QStringLiteral("单据[%1]不是本公司的,您没有权限审核!").arg(t));
    EXPECT_MONEY_INVARIANTS(db);
}

// Covers the procedures behind the wizards: batch orders, the search for meters in arrears and the
// notices.
TEST_F(MeterOrders, FieldWorkRaisesOneOrderPerMeterAndNoticesForArrears) {
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    // The 'x' stands where an operator is sent; the check on CreateUser shows that the logged-in
    // user is stored in its place.
    const auto bat = [&](const char* meter, int reason) {
        return call(*li, "spCM_BatChange", {QString::fromLatin1(meter), day, QStringLiteral("x"), reason, day,
                                            QStringLiteral("wang"), 0});
    };
    EXPECT_EQ(bat("C1-A", 1), QString());
    EXPECT_EQ(text(QStringLiteral("SELECT ChangeReason FROM CM_MeChange WHERE MeterNo = 'C1-A'")), QStringLiteral("水表扩容"));
    EXPECT_EQ(text(QStringLiteral("SELECT ChangeUser FROM CM_MeChange WHERE MeterNo = 'C1-A'")), QStringLiteral("wang"));
    EXPECT_EQ(text(QStringLiteral("SELECT CreateUser FROM CM_MeChange WHERE MeterNo = 'C1-A'")), QStringLiteral("li"));
    EXPECT_EQ(bat("C1-A", 0), QStringLiteral("水表[C1-A]已有未审核的换表或拆表记录,不能重复生成!"));
    // An open change order blocks a removal too, so a meter has one open order across both kinds.
    EXPECT_EQ(call(*li, "spCM_BatRemove", {QStringLiteral("C1-A"), day, QStringLiteral("x"), day, QStringLiteral("wang")}),
              QStringLiteral("水表[C1-A]已有未审核的换表或拆表记录,不能重复生成!"));
    EXPECT_EQ(bat("NOPE", 0), QStringLiteral("未找到编号为：NOPE的用户资料，请核对后重新输入!"));
    // Neither the repeated call nor the unknown meter has left a row behind.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM CM_MeChange")).toInt(), 1);
    // The same rule holds for orders saved by the editors.
    EXPECT_ANY_THROW(db.exec(QStringLiteral("INSERT INTO CM_MeChange (MeterNo, CustID, CompCode, Audited) "
                                            "VALUES ('C1-A', 'C1', '01', 0)")));

    // Arrears: two periods of 30 on C1-B.
    addArrears("C1-B", "C1");
    db.exec(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, "
                           "WRTotail, SumTotail, AreaBook, FullName) VALUES (202002, 'C1-B', 'C1', '01', 1, 0, 0, 30.5, "
                           "30.5, '01-001', 'C1')"));
    // Searches one book for meters with at least the given number of unpaid periods and at least
    // the given sum.
    const auto deal = [&](int months, const char* amount) {
        return li->callProcedure(QStringLiteral("CM_GetDealMeters"),
                                 {QStringLiteral("01-001"), months, QString::fromLatin1(amount)})
            .data;
    };
    const DataPacket found = deal(2, "50");
    ASSERT_EQ(found.rows.size(), 1);
    // The columns are read by position: 4 is the meter, 9 the number of unpaid periods and 10
    // their sum, 30 + 30.5 = 60.5. A change in the procedure's column order breaks these lines.
    EXPECT_EQ(found.rows[0][4].toString(), QStringLiteral("C1-B"));
    EXPECT_EQ(found.rows[0][9].toInt(), 2);
    EXPECT_EQ(found.rows[0][10].value<Decimal>().toString(), QStringLiteral("60.5"));
    // Each bound is missed on its own: 3 periods against 2 here, then 61 against 60.5 below.
    EXPECT_TRUE(deal(3, "50").rows.isEmpty());
    EXPECT_TRUE(deal(2, "61").rows.isEmpty());
    // C1-B has arrears but no open order, so its removal can be raised.
    ASSERT_EQ(call(*li, "spCM_BatRemove", {QStringLiteral("C1-B"), day, QStringLiteral("x"), day, QStringLiteral("wang")}),
              QString());
    EXPECT_EQ(text(QStringLiteral("SELECT RemoveReason FROM CM_MeReMove WHERE MeterNo = 'C1-B'")), QStringLiteral("欠费拆表"));

    // Dunning: one notice per unpaid period; a second run replaces them.
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(call(*li, "CM_SetNotifyDetail", {QStringLiteral("C1-B"), day, QStringLiteral("wang")}), QString());
    const DataPacket notices = li->open(QStringLiteral("CM.notifyDetails"),
                                        {{QStringLiteral("meter"), QStringLiteral("C1-B")},
                                         {QStringLiteral("day"), QDate::currentDate().startOfDay()},
                                         {QStringLiteral("worker"), QStringLiteral("wang")}});
    // One for 202001 and one for 202002. If the second run added to the first, there would be 4.
    EXPECT_EQ(notices.rows.size(), 2);
    // C1-A has an open order but no unpaid bill, so there is nothing to write a notice for.
    EXPECT_EQ(call(*li, "CM_SetNotifyDetail", {QStringLiteral("C1-A"), day, QStringLiteral("wang")}),
              QStringLiteral("水表[C1-A]没有欠费,不能生成催缴单!"));
    EXPECT_MONEY_INVARIANTS(db);
}

} // namespace
