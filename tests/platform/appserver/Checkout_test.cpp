// The cashier's checkout on both backends: a checkout closes exactly the
// charges it totals and marks their bills, an undo reopens exactly them and
// a repeat changes nothing, audited checkouts stay closed, bad input records
// nothing; VAT numbers recorded by TM_SetPrinted never serve two customers.
// On PostgreSQL a checkout runs while the same cashier posts at another
// counter, and two cashiers take VAT numbers at once. Every case ends with the
// money invariants (I9 computes each checkout's totals again).

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/procedures/Checkout.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Refusal.h"
#include "tests/support/Session.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using namespace aq::test;

// The cases call server procedures over a LocalConnection and then read the tables through db, so
// what a call answers is checked against what it stored. The fixture seeds a company, a month, two
// rights groups, three users and three customers; remit and collect make charges, bill adds bills
// to them, and checkout closes them. Charge numbers and the RecNo of a TM_Balances row are the
// keys passed from step to step. CheckoutRace keeps this fixture but gives each thread its own
// connection. PrintTo sits in QString's namespace so that gtest finds it by argument-dependent
// lookup and prints readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// One password for all seeded users: SetUp stores its hash and every login sends it in plain form,
// so both sides must use this constant.
const QString kPassword = QStringLiteral("cashier-pw");

// Both dates are worked out anew at each call. A range from today to tomorrow covers charges
// stamped at any hour of today, even if the last date is taken as its midnight.
QString today() { return QDate::currentDate().toString(Qt::ISODate); }
QString tomorrow() { return QDate::currentDate().addDays(1).toString(Qt::ISODate); }
// A field of a result row by name, whatever case the backend gives it.
QVariant field(const DataPacket& d, int row, const QString& name) {
    // The names are compared without case because PostgreSQL folds unquoted column names to lower
    // case. A row past the end gives an invalid QVariant, not a crash, so callers assert the row
    // count first where it matters.
    for (qsizetype i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return d.rows.value(row).value(i);
    // A missing column must fail the test by itself: the invalid QVariant turns into 0 or empty
    // text, which could otherwise satisfy an expectation of 0.
    ADD_FAILURE() << "no field " << name.toStdString();
    return QVariant();
}

// The month as one number, year * 100 + month: March 2025 gives 202503. It is built as text, and
// SetUp turns it back into an int for the YearMonth column.
QString ym() { return QString::number(QDate::currentDate().year() * 100 + QDate::currentDate().month()); }

// An amount of a result row: a Decimal, or its text where the backend keeps it so.
Decimal amountOf(const QVariant& v) {
    // The type is tested before reading, since value<Decimal>() on a text variant need not give
    // the amount. The text path goes through Exact, so no double takes part and amounts can be
    // compared with ==.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    return Exact::fromText(v.toString()).toDecimal();
}

// Fixture for all cases here. Every case starts from its own database with li logged in; wang and
// boss log in only where a case needs them.
class Checkout : public ::testing::Test {
protected:
    void SetUp() override {
        // The month ends one day before the first of the next month, which fits every month
        // length: 1 February 2025 plus a month less a day is 28 February. The period must contain
        // today, because all charges here are made today.
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        db.exec(QStringLiteral("INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                               "VALUES (0, '01', '01', '01', 0)"));
        db.exec(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, "
                               "IsCheck, BackDesc) VALUES ('01', :y, :ym, :b, :e, 1, 0, '')"),
                {{QStringLiteral("y"), first.year()},
                 {QStringLiteral("ym"), ym().toInt()},
                 {QStringLiteral("b"), first.startOfDay()},
                 {QStringLiteral("e"), first.addMonths(1).addDays(-1).startOfDay()}});
        // Cashiers li and wang; finance boss audits and acts for every cashier.
        const QList<std::pair<const char*, QList<int>>> groups{
            {"sf",
             {server::rights::kCounterPost, server::rights::kDeposit, server::rights::kCheckoutWindow,
              server::rights::kCheckout, server::rights::kUndo, server::rights::kCounter, 5003004}},
            {"cw",
             {server::rights::kCheckoutWindow, server::rights::kUndo, server::rights::kAudit, server::rights::kUnaudit,
              server::rights::kOtherCollector, server::rights::kVatNumbers, server::rights::kCheckout}}};
        // Rights hang on groups, not on users. Group sf has no kOtherCollector, so li and wang act
        // only for themselves, while cw has it and boss can check out or undo for li. Adding it to
        // sf would break the refusals the cases expect.
        for (const auto& [group, codes] : groups) {
            db.exec(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                                   "VALUES (:g, :g, '1', '收费', '')"),
                    {{QStringLiteral("g"), QString::fromLatin1(group)}});
            for (int code : codes)
                db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES (:g, :f)"),
                        {{QStringLiteral("g"), QString::fromLatin1(group)}, {QStringLiteral("f"), code}});
        }
        // Each user needs both rows: SY_Users carries the password hash for the login, and
        // SY_UserGroups links the user to the rights inserted above.
        for (const auto& [user, group] : {std::pair{"li", "sf"}, std::pair{"wang", "sf"}, std::pair{"boss", "cw"}}) {
            db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                                   "suStates, suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '01', 0, 1, '')"),
                    {{QStringLiteral("c"), QString::fromLatin1(user)},
                     {QStringLiteral("p"), server::hashPassword(kPassword, true)}});
            db.exec(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                                   "VALUES (:c, :g, :c, :g)"),
                    {{QStringLiteral("c"), QString::fromLatin1(user)}, {QStringLiteral("g"), QString::fromLatin1(group)}});
        }
        for (const char* c : {"C1", "C2", "C3"})
            addCustomer(db, QString::fromLatin1(c), QStringLiteral("01"));
        // The login comes last because it needs the user's row and password hash to be in place.
        li = session(QStringLiteral("li"));
    }
    // gtest runs this also after a failed assertion or a skipped case, so the invariants are
    // checked on whatever state the case left behind.
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    // The caller owns the session, and it lasts as long as the pointer. Release the old one before
    // logging the same operator in again.
    std::unique_ptr<LocalConnection> session(const QString& user) const {
        return loggedInSession(db, user, kPassword);
    }
    // Posts one payment and returns its charge number, the first cell of the answer, or empty text
    // if no row came back. rows names the water rows being paid; empty rows with an amount make a
    // pure deposit, as with C3's 40. paid may differ from what is due. It uses only the given
    // connection and not db, so a second thread can call it.
    static QString remit(ProviderConnection& c, const QString& cust, const QString& rows, const char* paid,
                         const QString& toll = QStringLiteral("001")) {
        const CallResult r = c.callProcedure(QStringLiteral("TM_RemitDATA"),
                                             {QString(), QString(), cust, rows, QString::fromLatin1(paid), 0, QVariant(),
                                              toll, QStringLiteral("test"), QString()});
        return r.data.rows.value(0).value(0).toString();
    }
    // Adds a water row of the given amount and pays exactly that amount, so the charge neither
    // adds to the customer's advance nor uses it. Cases that need a difference call remit
    // directly.
    QString collect(ProviderConnection& c, const char* cust, const char* amount) {
        const int r = addWaterRow(db, QString::fromLatin1(cust), QStringLiteral("01"), amount);
        return remit(c, QString::fromLatin1(cust), QString::number(r), amount);
    }
    // Writes the bill straight into the table, without a server procedure. A number above 0 makes
    // it a printed bill; 0 leaves it unprinted, ready for TM_SetPrinted. ChargeUser is fixed to
    // li, so a bill for wang's charge has to be corrected afterwards.
    int bill(const QString& charge, int type, int number, bool canceled = false, const char* amount = "10",
             const QString& cust = QStringLiteral("C1")) {
        db.exec(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, CompCode, SumTotail, BillNo, Printed, "
                               "PrintDate, Canceled, Checked, ChargeUser, ChargeDate, CustID) VALUES (:id, :t, '01', :a, "
                               ":n, :p, :d, :c, 0, 'li', :d, :cust)"),
                {{QStringLiteral("id"), charge},
                 {QStringLiteral("t"), type},
                 {QStringLiteral("a"), aq::test::money(amount)},
                 {QStringLiteral("n"), number},
                 {QStringLiteral("p"), number > 0 ? 1 : 0},
                 {QStringLiteral("d"), QDateTime::currentDateTime()},
                 {QStringLiteral("c"), canceled ? 1 : 0},
                 {QStringLiteral("cust"), cust}});
        // The highest RecNo is the new row only while nobody else inserts bills. The race cases
        // therefore create their bills before starting any thread.
        return db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM TM_BillDetail")).toInt();
    }
    // The final argument 1 makes TM_GetBalances record the checkout; with 0 the same procedure
    // only computes the sheet. Empty filters select everything in the date range, and an empty
    // cashier means the operator of the session. The default dates are evaluated at each call.
    static CallResult checkout(ProviderConnection& c, const QString& cashier = QString(), const QString& first = today(),
                               const QString& last = tomorrow(), const QString& firstId = QString(),
                               const QString& lastId = QString(), const QString& toll = QString()) {
        return c.callProcedure(QStringLiteral("TM_GetBalances"),
                               {cashier, first, last, QStringLiteral("01"), firstId, lastId, toll, 1});
    }
    int count(const char* sql) const { return db.scalar(QString::fromLatin1(sql)).toInt(); }
    // Passing the stored value through Exact gives one plain form, so a sum can be compared with
    // 90.5 or 40 whatever scale the column keeps.
    QString text(const QString& sql) const { return Exact::fromText(db.scalar(sql).toString()).toString(); }
    // What a refused or repeated call must leave as it was.
    QString snapshot() const {
        // Four counts joined into one text: checkouts, closed charges, checked bills and charges
        // linked to a checkout. After the first checkout of the first case it reads 1|3|3|3. Being
        // counts, they do not tell which rows are closed; the cases query those by key.
        QStringList s;
        for (const char* sql : {"SELECT COUNT(*) FROM TM_Balances", "SELECT COUNT(*) FROM TM_Details WHERE InvCreated = 1",
                                "SELECT COUNT(*) FROM TM_BillDetail WHERE Checked = 1",
                                "SELECT COUNT(*) FROM TM_Details WHERE CheckRecNo IS NOT NULL"})
            s << db.scalar(QString::fromLatin1(sql)).toString();
        return s.join(u'|');
    }

    // The database is declared before the session because members are destroyed in reverse order:
    // li's connection goes first, while the database still exists.
    TestDb db;
    std::unique_ptr<LocalConnection> li;
};

} // namespace

// li takes 30 and 20.5 for water and 40 as a deposit, 90.5 in three charges. wang's 12 falls in
// the same dates and company, so it shows whether the cashier filter works.
TEST_F(Checkout, ClosesExactlyWhatItTotalsAndUndoReopensIt) {
    const QString a = collect(*li, "C1", "30");
    const QString b = collect(*li, "C2", "20.5");
    const QString deposit = remit(*li, QStringLiteral("C3"), QString(), "40");
    auto wang = session(QStringLiteral("wang"));
    const QString other = collect(*wang, "C3", "12");
    // Of the three printed bills 1001 to 1003, 1002 is voided; the VAT bill has no number yet. The
    // checkout must then check three bills (1001, 1003 and the VAT bill) and report two used
    // numbers and one cancelled.
    bill(a, 0, 1001);
    bill(a, 0, 1002, true);
    bill(b, 0, 1003, false, "20.5", QStringLiteral("C2"));
    const int vat = bill(b, 2, 0, false, "20.5", QStringLiteral("C2"));

    // The wizard's list and the summary sheet record nothing.
    const CallResult listed = li->callProcedure(QStringLiteral("TM_GetCheckQuery"),
                                                {QStringLiteral("li"), today(), tomorrow(), QStringLiteral("01"),
                                                 QString(), QString(), QString()});
    EXPECT_EQ(listed.data.rows.size(), 3);
    const CallResult summary = li->callProcedure(QStringLiteral("TM_GetBalances"),
                                                 {QStringLiteral("li"), today(), tomorrow(), QStringLiteral("01"),
                                                  QString(), QString(), 0});
    // The case stops here if the row is missing, because the figures below are read from row 0.
    ASSERT_EQ(summary.data.rows.size(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Balances"), 0);
    EXPECT_EQ(field(summary.data, 0, QStringLiteral("SumCheckCount")).toInt(), 3);
    EXPECT_EQ(field(summary.data, 0, QStringLiteral("SumTotail")).value<Decimal>().toString(2), QStringLiteral("90.50"));

    const CallResult done = checkout(*li);
    ASSERT_EQ(done.data.rows.size(), 1);
    // RecNo of the new TM_Balances row is the key for all that follows: the closed charges carry
    // it in CheckRecNo, and the audit and the undo take it as their first argument.
    const qint64 k = field(done.data, 0, QStringLiteral("RecNo")).toLongLong();
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Balances"), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details WHERE InvCreated = 1 AND CheckRecNo = :k"),
                        {{QStringLiteral("k"), k}}).toInt(), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT InvCreated FROM TM_Details WHERE ChargeID = :id"),
                        {{QStringLiteral("id"), other}}).toInt(), 0);
    // Valid bills of the closed charges are checked; the voided one stays voided.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE Checked = 1"), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Checked FROM TM_BillDetail WHERE RecNo = :r"), {{QStringLiteral("r"), vat}}).toInt(), 1);
    // A column name cannot be a bound parameter, so it is put into the SQL text; only literals
    // from this case are passed in. Each figure is read from the stored row, not from the
    // procedure's answer.
    const auto fig = [&](const char* column) {
        return text(QStringLiteral("SELECT %1 FROM TM_Balances WHERE RecNo = %2").arg(QString::fromLatin1(column)).arg(k));
    };
    // The total splits into 30 + 20.5 = 50.5 of water money and the deposit of 40. WRNoBegin and
    // WRNoEnd span the voided number too, which is why the used and cancelled counts are checked
    // separately.
    EXPECT_EQ(fig("SumTotail"), QStringLiteral("90.5"));
    EXPECT_EQ(fig("WRTotail1"), QStringLiteral("50.5"));
    EXPECT_EQ(fig("WROTTotail"), QStringLiteral("40"));
    EXPECT_EQ(fig("SumCheckCount"), QStringLiteral("3"));
    EXPECT_EQ(fig("WRNoBegin"), QStringLiteral("1001"));
    EXPECT_EQ(fig("WRNoEnd"), QStringLiteral("1003"));
    EXPECT_EQ(fig("WRUseCount"), QStringLiteral("2"));
    EXPECT_EQ(fig("WRCanCount"), QStringLiteral("1"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT WRCancelNo FROM TM_Balances")).toString(), QStringLiteral("1002"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CheckUser FROM TM_Balances")).toString(), QStringLiteral("li"));
    EXPECT_MONEY_INVARIANTS(db);

    // The wizard's per-charge step confirms and changes nothing; an open
    // charge is not closed by it, and no charge is reopened alone.
    EXPECT_TRUE(refusal([&] { li->callProcedure(QStringLiteral("spTM_BillChecke"), {a, today(), QString(), 0}); }).isEmpty());
    // This state is the yardstick for every refusal until the undo. It still holds after the audit
    // below, because the audit changes none of the four counts.
    const QString before = snapshot();
    EXPECT_TRUE(refusal([&] { wang->callProcedure(QStringLiteral("spTM_BillChecke"), {other, today(), QString(), 0}); })
                    .startsWith(QStringLiteral("proc:")));
    EXPECT_TRUE(refusal([&] { li->callProcedure(QStringLiteral("spTM_BillChecke"), {a, today(), QString(), 1}); })
                    .startsWith(QStringLiteral("proc:")));
    // A second checkout of the range finds nothing and records nothing.
    EXPECT_EQ(refusal([&] { checkout(*li); }), QStringLiteral("proc:未找到相关缴费记录，请检查输入查询条件!"));
    EXPECT_EQ(snapshot(), before);

    // The undo's charges; another cashier may not undo it.
    const CallResult charges = li->callProcedure(QStringLiteral("TM_BalancesQuery"),
                                                 {QStringLiteral("01"), today(), QStringLiteral("li"), QString(), QString()});
    EXPECT_EQ(charges.data.rows.size(), 3);
    EXPECT_EQ(refusal([&] { wang->callProcedure(QStringLiteral("TM_BalancesDelete"), {k}); }),
              QStringLiteral("auth:每个收费员只能反结自已的。"));
    // Audited: only unaudit is possible.
    auto boss = session(QStringLiteral("boss"));
    // The last argument chooses the direction: 1 audits and 0 takes the audit back. While the
    // audit stands, a second audit and the cashier's own undo are both refused, so it has to be
    // withdrawn before li can undo.
    boss->callProcedure(QStringLiteral("spTM_Balances"), {k, QStringLiteral("x"), today(), 1});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT AuditUser FROM TM_Balances")).toString(), QStringLiteral("boss"));
    EXPECT_TRUE(refusal([&] { boss->callProcedure(QStringLiteral("spTM_Balances"), {k, QString(), today(), 1}); })
                    .startsWith(QStringLiteral("proc:")));
    EXPECT_TRUE(refusal([&] { li->callProcedure(QStringLiteral("TM_BalancesDelete"), {k}); })
                    .startsWith(QStringLiteral("proc:该结账记录财务已审核")));
    EXPECT_EQ(snapshot(), before);
    boss->callProcedure(QStringLiteral("spTM_Balances"), {k, QString(), today(), 0});

    // The undo reopens exactly its charges and bills; a repeat changes nothing.
    const CallResult undone = li->callProcedure(QStringLiteral("TM_BalancesDelete"), {k});
    // The undo returns how many charges it reopened, 3 here. Repeating it with the same key is no
    // error: it returns 0.
    EXPECT_EQ(undone.returnValue.toInt(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Balances"), 0);
    // Both marks must go. A charge with InvCreated back at 0 but CheckRecNo still set would point
    // to a deleted checkout.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details WHERE InvCreated = 1 OR CheckRecNo IS NOT NULL"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE Checked = 1"), 0);
    EXPECT_MONEY_INVARIANTS(db);
    const QString reopened = snapshot();
    EXPECT_EQ(li->callProcedure(QStringLiteral("TM_BalancesDelete"), {k}).returnValue.toInt(), 0);
    EXPECT_EQ(snapshot(), reopened);
    // Another cashier's checkout is undone by finance acting for cashiers.
    const qint64 k2 = field(checkout(*li).data, 0, QStringLiteral("RecNo")).toLongLong();
    EXPECT_EQ(boss->callProcedure(QStringLiteral("TM_BalancesDelete"), {k2}).returnValue.toInt(), 3);
    Q_UNUSED(deposit);
}

// The summary sheet's lines add up to its total when money also went out:
// water collected with more paid than due (advance in), a charge paid
// partly from the advance (advance used), a refund of 100 (paid out) and a
// blue bill of 15 (another collection).
TEST_F(Checkout, SummaryLinesAddUpToTheTotalWithARefund) {
    db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', 5018001)"));
    db.exec(QStringLiteral("UPDATE SY_Params SET TM_ReFoundCanMinus = 1"));
    // The advance has to exist before C2 pays 20 on a bill of 50, since the missing 30 is drawn
    // from it.
    db.exec(QStringLiteral("UPDATE CM_Files SET Advance = 30 WHERE CustID = 'C2'"));
    db.exec(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, WRKinds, "
                           "WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, LevelCode, "
                           "MeterName) VALUES ('C1-M', 'C1', 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 0, 4, 0, 0, "
                           "'1', '', '', '', '')"),
            {{QStringLiteral("d"), QDateTime(QDate(2026, 1, 5), QTime())}});
    const int r1 = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "150");
    remit(*li, QStringLiteral("C1"), QString::number(r1), "200");
    const int r2 = addWaterRow(db, QStringLiteral("C2"), QStringLiteral("01"), "50");
    remit(*li, QStringLiteral("C2"), QString::number(r2), "20");
    // The refund dialog's values: meter, customer, name, address, phone,
    // company, book, 15 amounts, the total, creator, date, collector, pay
    // kind, reason (the data module adds the invoice codes). A refund of 100
    // and a blue bill of 15.
    for (const char* amount : {"-100", "15"}) {
        // The arguments are positional. The first of the 15 amounts stands here and the loop adds
        // 14 zeros, so the total that follows must repeat the same amount. A negative amount pays
        // money out, a positive one collects it.
        QVariantList refund{QStringLiteral("C1-M"), QStringLiteral("C1"), QStringLiteral("n"), QStringLiteral("a"),
                            QStringLiteral("p"),    QStringLiteral("01"), QStringLiteral("B1"), test::money(amount)};
        for (int i = 1; i < 15; ++i)
            refund << test::money("0");
        refund << test::money(amount) << QStringLiteral("li") << today() << QStringLiteral("li") << 0
               << QStringLiteral("多收退还") << QString() << QString();
        li->callProcedure(QStringLiteral("spTM_ReFound"), refund);
    }

    // The sheet of the open range (nothing recorded), then the checkout.
    const DataPacket sheet =
        li->callProcedure(QStringLiteral("TM_GetBalances"),
                          {QStringLiteral("li"), today(), tomorrow(), QStringLiteral("01"), QString(), QString(), 0})
            .data;
    const DataPacket record = checkout(*li).data;
    for (const DataPacket* d : {&sheet, &record}) {
        const auto v = [&](const char* f) {
            return Exact(amountOf(field(*d, 0, QString::fromLatin1(f)))).toString();
        };
        EXPECT_EQ(v("SumTotail"), QStringLiteral("135"));
        EXPECT_EQ(v("WRSumTotail") + u'/' + v("PRSumTotail") + u'/' + v("OtherTotail") + u'/' + v("WROTTotail") + u'/' +
                      v("WROutTotail"),
                  QStringLiteral("200/0/15/50/130"));
        // The same sum is taken on Decimal values, with paid out as the only line subtracted. It
        // would catch a line that no longer adds up even if someone changed the expected texts
        // above.
        const auto d4 = [&](const char* f) { return amountOf(field(*d, 0, QString::fromLatin1(f))); };
        EXPECT_EQ(d4("WRSumTotail") + d4("PRSumTotail") + d4("OtherTotail") + d4("WROTTotail") - d4("WROutTotail"),
                  d4("SumTotail"));
    }
}

TEST_F(Checkout, RangesTollTypesAndTheCashier) {
    const QString a = collect(*li, "C1", "30");
    const QString b = collect(*li, "C2", "20");
    const QString c = remit(*li, QStringLiteral("C3"), QString(), "40", QStringLiteral("003"));
    auto wang = session(QStringLiteral("wang"));
    collect(*wang, "C3", "12");
    // li lacks 5011003: naming wang still checks out li's own charges.
    const CallResult first = checkout(*li, QStringLiteral("wang"), today(), tomorrow(), a.right(4), a);
    EXPECT_EQ(field(first.data, 0, QStringLiteral("CheckUser")).toString(), QStringLiteral("li"));
    EXPECT_EQ(field(first.data, 0, QStringLiteral("SumCheckCount")).toInt(), 1);
    // The range left two charges of li open: they are counted as not checked out.
    EXPECT_EQ(field(first.data, 0, QStringLiteral("NoCheckCount")).toInt(), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT InvCreated FROM TM_Details WHERE ChargeID = :id"), {{QStringLiteral("id"), b}})
                  .toInt(), 0);
    // A toll type selects its own charges only.
    const CallResult byToll = checkout(*li, QString(), today(), tomorrow(), QString(), QString(), QStringLiteral("003"));
    EXPECT_EQ(field(byToll.data, 0, QStringLiteral("SumCheckCount")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT InvCreated FROM TM_Details WHERE ChargeID = :id"), {{QStringLiteral("id"), c}})
                  .toInt(), 1);
    // Bad input: a clear message and nothing recorded.
    const QString before = snapshot();
    // answer is the expected start of the refusal, not the whole text, because some messages go on
    // with the rejected value. It is kept as UTF-8 bytes and converted when compared.
    struct Case {
        const char* what;
        QString first, last, firstId, lastId;
        const char* answer;
    };
    // In the reversed range b comes first: it was posted after a and has the higher number. Each
    // row spoils a single condition, so its refusal can be put down to that one.
    const Case cases[] = {
        {"reversed dates", tomorrow(), today(), QString(), QString(), "args:起始缴费日期不能晚于结束缴费日期!"},
        {"no first date", QString(), today(), QString(), QString(), "args:请选择起始缴费日期!"},
        {"no last date", today(), QString(), QString(), QString(), "args:请选择结束缴费日期!"},
        {"a malformed date", QStringLiteral("2024-13-45"), today(), QString(), QString(), "args:日期[2024-13-45]"},
        {"reversed numbers", today(), tomorrow(), b, a, "args:起始流水号不能大于结束流水号!"},
        {"number 0", today(), tomorrow(), QStringLiteral("0"), QString(), "args:流水号不能为0!"},
        {"not a number", today(), tomorrow(), QStringLiteral("1' OR '1'='1"), QString(), "args:流水号["},
    };
    for (const Case& x : cases) {
        // Names the failing row in gtest's output, as all rows share the same assertions.
        SCOPED_TRACE(x.what);
        const QString answer = refusal([&] { checkout(*li, QString(), x.first, x.last, x.firstId, x.lastId); });
        EXPECT_TRUE(answer.startsWith(QString::fromUtf8(x.answer))) << answer.toStdString();
        EXPECT_EQ(snapshot(), before);
    }
    // b alone, then nothing is left in its range.
    EXPECT_TRUE(refusal([&] { checkout(*li, QString(), today(), tomorrow(), b, b); }).isEmpty());
    EXPECT_TRUE(refusal([&] { checkout(*li, QString(), today(), tomorrow(), b, b); })
                    .startsWith(QStringLiteral("proc:未找到相关缴费记录")));
}

TEST_F(Checkout, DetailListsShowOnlyTheCashiersOwnInABranch) {
    db.exec(QStringLiteral("UPDATE SY_Company SET coParentNo = 1 WHERE coCompanyCode = '01'"));
    // The old session is released first. Assigning directly would log li in again while the old
    // session was still open, since the right side runs before the old pointer is freed. The new
    // login also comes after the company became a branch.
    li.reset();
    li = session(QStringLiteral("li"));
    const QString a = collect(*li, "C1", "30");
    auto wang = session(QStringLiteral("wang"));
    const QString w = collect(*wang, "C2", "12");
    bill(a, 0, 1001);
    bill(w, 0, 1002, false, "12", QStringLiteral("C2"));
    // bill always writes li as ChargeUser. Without this correction wang's bill would count as
    // li's, and the invoice list would rightly show two rows.
    db.exec(QStringLiteral("UPDATE TM_BillDetail SET ChargeUser = 'wang' WHERE ChargeID = :w"), {{QStringLiteral("w"), w}});
    for (const char* proc : {"TM_WRDetails", "TM_WRInvDetails"}) {
        SCOPED_TRACE(proc);
        // li asks for wang's: a branch operator gets its own.
        const CallResult r = li->callProcedure(QString::fromLatin1(proc),
                                               {today(), tomorrow(), QStringLiteral("wang"), QString()});
        ASSERT_EQ(r.data.rows.size(), 1);
    }
    const CallResult inv = li->callProcedure(QStringLiteral("TM_WRInvDetails"), {today(), tomorrow(), QString(), QString()});
    EXPECT_EQ(field(inv.data, 0, QStringLiteral("收费流水号")).toString().trimmed(), a);
    EXPECT_EQ(field(inv.data, 0, QStringLiteral("发票编号")).toInt(), 1001);
    // Checked-out bills leave the unsettled list.
    checkout(*li);
    // The checkout marks bill 1001 as Checked, and it was li's only bill in the list.
    EXPECT_EQ(li->callProcedure(QStringLiteral("TM_WRInvDetails"), {today(), tomorrow(), QString(), QString()}).data.rows.size(), 0);
}

TEST_F(Checkout, VatNumbersByCompareAndSet) {
    db.exec(QStringLiteral("INSERT INTO TM_VATNO (CompCode, bZZInvNo, eZZInvNo, cZZInvNo, iZZCount) "
                           "VALUES ('01', 5001, 5100, 5001, 100)"));
    const QString a = collect(*li, "C1", "30");
    const QString b = collect(*li, "C2", "20");
    const QString c = collect(*li, "C3", "10");
    const int ra = bill(a, 2, 0, false, "30", QStringLiteral("C1"));
    const int rb = bill(b, 2, 0, false, "20", QStringLiteral("C2"));
    const int rc = bill(c, 2, 0, false, "10", QStringLiteral("C3"));
    auto boss = session(QStringLiteral("boss"));
    // Returns the refusal, empty on success. current is the counter value the caller believes in:
    // if it matches, the number is recorded and the counter moves on; if null, the counter is left
    // alone.
    const auto setPrinted = [&](const QString& charge, int number, int recNo, QVariant current) {
        return refusal([&] {
            boss->callProcedure(QStringLiteral("TM_SetPrinted"), {charge, QString(), number, recNo, QString(), current});
        });
    };
    // Start-number mode: 5001, 5002, 5003 and the company's current 5004.
    int n = 5001;
    // n serves as both the number to record and the expected counter. Each success must move the
    // counter by one, or the next pass would be refused as stale.
    for (const auto& [charge, recNo] : {std::pair{a, ra}, std::pair{b, rb}, std::pair{c, rc}}) {
        EXPECT_EQ(setPrinted(charge, n, recNo, n), QString());
        ++n;
    }
    for (const auto& [recNo, number] : {std::pair{ra, 5001}, std::pair{rb, 5002}, std::pair{rc, 5003}})
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT BillNo FROM TM_BillDetail WHERE RecNo = :r"), {{QStringLiteral("r"), recNo}})
                      .toInt(), number);
    EXPECT_EQ(count("SELECT cZZInvNo FROM TM_VATNO WHERE CompCode = '01'"), 5004);
    // Another customer's number is refused, with nothing recorded or moved.
    const QString d = collect(*li, "C1", "5");
    const QString e = collect(*li, "C1", "6");
    const int rd = bill(d, 2, 0, false, "5", QStringLiteral("C1"));
    const int re = bill(e, 2, 0, false, "6", QStringLiteral("C1"));
    EXPECT_TRUE(setPrinted(d, 5002, rd, QVariant()).startsWith(QStringLiteral("proc:增值税发票号[5002]已被流水号")));
    // A stale current number: refused whole.
    EXPECT_TRUE(setPrinted(d, 5004, rd, 5001).startsWith(QStringLiteral("proc:增值税发票号码已被其他操作员修改")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Printed FROM TM_BillDetail WHERE RecNo = :r"), {{QStringLiteral("r"), rd}}).toInt(), 0);
    EXPECT_EQ(count("SELECT cZZInvNo FROM TM_VATNO WHERE CompCode = '01'"), 5004);
    // Same-number mode: one paper invoice for the same customer's bills; the
    // counter stays.
    EXPECT_EQ(setPrinted(d, 5001, rd, QVariant()), QString());
    EXPECT_EQ(setPrinted(e, 5001, re, QVariant()), QString());
    EXPECT_EQ(count("SELECT cZZInvNo FROM TM_VATNO WHERE CompCode = '01'"), 5004);
    // The VAT list shows them.
    const CallResult list = boss->callProcedure(QStringLiteral("TM_VATInvDetails"),
                                                {today(), tomorrow(), QStringLiteral("li"), QString()});
    // All five VAT bills are listed, including the three that share number 5001.
    EXPECT_EQ(list.data.rows.size(), 5);
}

// ---- PostgreSQL: two sessions at once ----

namespace {

// GTEST_SKIP returns from the function it stands in, and gtest leaves out the body of a case
// skipped in SetUp, so no thread starts on another backend.
class CheckoutRace : public Checkout {
protected:
    void SetUp() override {
        Checkout::SetUp();
        if (!db.isPostgres())
            GTEST_SKIP() << "two writers at once need PostgreSQL";
    }
};

} // namespace

TEST_F(CheckoutRace, ACheckoutWhileTheCashierPostsElsewhere) {
    constexpr int kCustomers = 40;
    QList<int> rows;
    // Customers and water rows are made before the thread starts, so during the race it only reads
    // the list and posts through its own connection.
    for (int i = 0; i < kCustomers; ++i) {
        const QString cust = QStringLiteral("R%1").arg(i);
        addCustomer(db, cust, QStringLiteral("01"));
        rows << addWaterRow(db, cust, QStringLiteral("01"), "7.25");
    }
    // These five charges are open from the start, so a checkout has something to close even before
    // the other counter has posted.
    for (int i = 0; i < 5; ++i)
        collect(*li, "C1", "3");
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    // li posts at one counter while finance checks li out at another (an
    // operator holds one session at a time).
    li.reset();
    // The thread logs in on its own connection. A failed login or a refused payment is not
    // retried; it leaves posted below 40 and fails the check after the join.
    std::thread counter([&] {
        LocalConnection c(db.location());
        if (TestDb::login(c, QStringLiteral("li"), kPassword) == QStringLiteral("0"))
            for (int i = 0; i < kCustomers; ++i) {
                if (refusal([&] { remit(c, QStringLiteral("R%1").arg(i), QString::number(rows[i]), "7.25"); }).isEmpty())
                    ++posted;
            }
        // Set on the failed login path too; otherwise the checkout loop below would never end.
        stop = true;
    });
    auto boss = session(QStringLiteral("boss"));
    // Checkouts run again and again while the other counter posts.
    int checkouts = 0;
    while (!stop) {
        // A refusal is normal here: whenever no new charge has arrived since the last checkout,
        // there is nothing to close.
        if (refusal([&] { checkout(*boss, QStringLiteral("li")); }).isEmpty())
            ++checkouts;
    }
    counter.join();
    EXPECT_EQ(posted.load(), kCustomers);
    // One last checkout takes charges posted after the loop's final pass. Its refusal is ignored,
    // because the loop may already have closed everything.
    refusal([&] { checkout(*boss, QStringLiteral("li")); });
    // Every charge is in exactly one checkout and counted by it; the
    // invariants compute each checkout's totals again from its charges.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details WHERE InvCreated = 0"), 0);
    // 40 + 5 = 45. With no charge left open, a higher sum would mean a charge counted by two
    // checkouts, and a lower one a charge closed but not counted.
    EXPECT_EQ(count("SELECT SUM(SumCheckCount) FROM TM_Balances"), kCustomers + 5);
    EXPECT_MONEY_INVARIANTS(db);
}

TEST_F(CheckoutRace, TwoCashiersNeverShareAVatNumber) {
    db.exec(QStringLiteral("INSERT INTO TM_VATNO (CompCode, bZZInvNo, eZZInvNo, cZZInvNo, iZZCount) "
                           "VALUES ('01', 5001, 5999, 5001, 999)"));
    constexpr int kEach = 10;
    // One list per session, so the two threads never compete for a bill, only for the counter.
    QList<std::pair<QString, int>> bills[2];
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < kEach; ++i) {
            // Every bill gets its own customer. Bills of one customer may share a number, and that
            // would hide the clash this case looks for.
            const QString cust = QStringLiteral("V%1_%2").arg(s).arg(i);
            addCustomer(db, cust, QStringLiteral("01"));
            const int r = addWaterRow(db, cust, QStringLiteral("01"), "4");
            const QString id = remit(*li, cust, QString::number(r), "4");
            bills[s] << std::pair{id, bill(id, 2, 0, false, "4", cust)};
        }
    // Each session reads the current number, records its bill with it and
    // moves the counter by compare-and-set; a refused take reads again.
    const auto work = [&](int s) {
        LocalConnection c(db.location());
        // Both threads use operators other than li, whose session the fixture still holds. A
        // failed login leaves its ten bills unprinted, which the counts below report.
        if (TestDb::login(c, QString::fromLatin1(s == 0 ? "boss" : "wang"), kPassword) != QStringLiteral("0"))
            return;
        for (const auto& [id, recNo] : bills[s]) {
            // The limit keeps a lasting refusal from hanging the test: after 200 tries the bill
            // stays unprinted and the count fails. The counter is read inside the loop, since
            // repeating a refused value would only be refused again.
            for (int attempt = 0; attempt < 200; ++attempt) {
                const int current = c.open(QStringLiteral("TM_VATNO.ofCompany"), {{QStringLiteral("comp"), QStringLiteral("01")}})
                                        .rows.value(0).value(2).toInt();
                try {
                    // The number just read is both the one to record and the expected counter. If
                    // the other session took it in between, the call throws, break is not reached
                    // and the next pass reads anew.
                    c.callProcedure(QStringLiteral("TM_SetPrinted"), {id, QString(), current, recNo, QString(), current});
                    break;
                } catch (const ServerError&) {
                }
            }
        }
    };
    std::thread t0(work, 0), t1(work, 1);
    // The lambda refers to local data and to db, so both threads must end before the results are
    // read and the case returns.
    t0.join();
    t1.join();
    // 20 printed bills with 20 distinct numbers mean none was shared. The counter at 5001 + 20 =
    // 5021 shows that no refused take used up a number.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE BillType = 2 AND Printed = 1"), 2 * kEach);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT BillNo) FROM TM_BillDetail WHERE BillType = 2 AND Printed = 1"), 2 * kEach);
    EXPECT_EQ(count("SELECT cZZInvNo FROM TM_VATNO WHERE CompCode = '01'"), 5001 + 2 * kEach);
}
