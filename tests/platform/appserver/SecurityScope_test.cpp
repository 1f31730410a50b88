// What is not the caller's: another company's groups and print templates
// (a branch company's administrator against the head company's), customer
// and money reads without the window's right, customer numbers used up,
// log lines in another operator's name, another cashier's printed bills and
// charges, a log backup that lost characters, and the lock of an address
// where unknown codes were tried. Each attack is sent as an attacker sends
// it, through the calls a client makes; both backends.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/common/RowDigest.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Refusal.h"
#include "tests/support/TestDb.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace aq;
using aq::test::refusal;
using aq::test::TestDb;

namespace scope_test {

const QString kPw = QStringLiteral("scope-pw");

QString u(const char* s) { return QString::fromUtf8(s); }

class SecurityScope : public ::testing::Test {
protected:
    void SetUp() override {
        first = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        test::addCompany(db, u("01"), first);
        // The branch company's administrator holds every right.
        addGroup(u("badmin"), u("管理"), QStringLiteral("SELECT sfFunCode FROM SY_Func"));
        addOperator(u("badm"), u("01"), {u("badmin")});
        // The head company's cashiers hold the counter's rights, not those
        // of acting for other cashiers.
        addGroup(u("hqcash"), u("收费"),
                 QStringLiteral("SELECT sfFunCode FROM SY_Func WHERE (sfFunCode >= 5000 AND sfFunCode < 6000 OR "
                                "sfFunCode >= 5000000 AND sfFunCode < 6000000) AND sfFunCode NOT IN (5001009, "
                                "5011003, 5013003)"));
        addOperator(u("casha"), u("00"), {u("hqcash")});
        addOperator(u("cashb"), u("00"), {u("hqcash")});
        addOperator(u("nobody"), u("00"), {});
    }
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    void addGroup(const QString& code, const QString& type, const QString& codesSql) {
        test::addGroupWith(db, code, type, codesSql);
    }
    void addOperator(const QString& code, const QString& company, const QStringList& groups) {
        test::addGroupedOperator(db, code, company, kPw, groups);
    }
    std::unique_ptr<LocalConnection> session(const QString& user,
                                             const server::ServerSettings& settings = server::ServerSettings()) {
        auto c = std::make_unique<LocalConnection>(db.location(), settings);
        EXPECT_EQ(TestDb::login(*c, user, kPw), u("0")) << user.toStdString();
        return c;
    }
    int count(const QString& sql, const QVariantMap& params = {}) { return db.scalar(sql, params).toInt(); }

    TestDb db;
    QDate first;
};


// A branch administrator against a group holding a head-office cashier: it
// cut the group's rights, gave it every right and deleted it. Each is
// refused and the group stays as it was; its own company's group it changes.
TEST_F(SecurityScope, ABranchAdministratorLeavesAHeadOfficeGroupAlone) {
    addGroup(u("hq"), u("收费"), u("5001, 5010"));
    addOperator(u("hqclerk"), u("00"), {u("hq")});
    addGroup(u("br"), u("收费"), u("5001"));
    addOperator(u("brclerk"), u("01"), {u("br")});
    auto badm = session(u("badm"));
    const auto save = [&](const QString& group, const QString& members, const QString& grants) {
        return refusal([&] {
            badm->callProcedure(u("SY_SaveGroup"), {u("M"), group, group, u("收费"), QString(), members, grants});
        });
    };
    QStringList every;
    for (QSqlQuery q = db.exec(u("SELECT sfFunCode FROM SY_Func")); q.next();)
        every << q.value(0).toString();
    EXPECT_TRUE(save(u("hq"), u("hqclerk"), QString()).startsWith(u("auth:")));            // to no right
    EXPECT_TRUE(save(u("hq"), u("hqclerk"), every.join(u';')).startsWith(u("auth:")));    // to all
    EXPECT_TRUE(save(u("hq"), QString(), u("5001;5010")).startsWith(u("auth:")));         // members out
    EXPECT_TRUE(refusal([&] { badm->callProcedure(u("SY_DelGroup"), {u("hq")}); }).startsWith(u("auth:")));
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM SY_GroupFunc WHERE sgfGroupCode = 'hq'")), 2);
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM SY_UserGroups WHERE sugGroupCode = 'hq'")), 1);
    // Its own company's group, and a head-office group for the head office.
    EXPECT_EQ(save(u("br"), u("brclerk"), u("5001;5010")), QString());
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM SY_GroupFunc WHERE sgfGroupCode = 'br'")), 2);
    auto admin = std::make_unique<LocalConnection>(db.location());
    ASSERT_EQ(TestDb::loginAdmin(*admin), u("0"));
    EXPECT_EQ(refusal([&] { admin->callProcedure(u("SY_DelGroup"), {u("hq")}); }), QString());
}

// Print templates are their company's: a branch administrator (holding the
// print management right) neither overwrites a shared template, nor makes a
// default for the head company, nor moves one there, nor deletes one of it.
TEST_F(SecurityScope, ABranchAdministratorChangesOnlyItsOwnPrintTemplates) {
    const auto addTemplate = [&](const char* company, int isDefault) {
        db.exec(u("INSERT INTO SY_Reports (FrmName, RepTitle, ReportPath, IsDefault, Preview, CompCode, ShowProgress, "
                  "ShowPrintDialog, IsSaveDB, Report) VALUES ('TM_InvoiceFrm', :t, '', :d, 0, :c, 0, 0, 1, :b)"),
                {{u("t"), u("样式") + u(company)},
                 {u("d"), isDefault},
                 {u("c"), u(company)},
                 {u("b"), QByteArray("original")}});
        return db.scalar(u("SELECT MAX(ID) FROM SY_Reports")).toInt();
    };
    const int shared = addTemplate("", 1);
    const int head = addTemplate("00", 1);
    const int own = addTemplate("01", 0);
    auto badm = session(u("badm"));
    const auto call = [&](const char* proc, const QVariantList& args) {
        return refusal([&] { badm->callProcedure(u(proc), args); });
    };
    const struct {
        const char* what;
        const char* proc;
        QVariantList args;
    } attacks[] = {
        {"rename the shared one", "SY_ReNameReports", {shared, u("改"), u("null"), 1, 0, 0, 0, 1}},
        {"a default for the head company", "SY_NewReports", {u("00"), u("TM_InvoiceFrm"), u("新"), QString(), 1, 0, 0, 0}},
        {"a shared one", "SY_NewReports", {u("null"), u("TM_InvoiceFrm"), u("新"), QString(), 1, 0, 0, 0}},
        {"move its own to the head company", "SY_ReNameReports", {own, u("移"), u("00"), 1, 0, 0, 0, 1}},
        {"copy into the head company", "SY_CopyReports", {own, u("复"), u("00")}},
        {"delete the head company's", "SY_DelReports", {head}},
        {"delete the shared one", "SY_DelReports", {shared}},
    };
    const int templates = count(u("SELECT COUNT(*) FROM SY_Reports"));
    for (const auto& a : attacks) {
        SCOPED_TRACE(a.what);
        EXPECT_TRUE(call(a.proc, a.args).startsWith(u("auth:")));
    }
    // The shared template's body through the designer's save.
    EXPECT_EQ(badm->execute(u("SY_Reports.saveBody"),
                            {{u("report"), QByteArray("overwritten")}, {u("now"), QDateTime::currentDateTime()}, {u("id"), shared}}),
              0);
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM SY_Reports")), templates);
    for (int id : {shared, head})
        EXPECT_EQ(db.scalar(u("SELECT Report FROM SY_Reports WHERE ID = :i"), {{u("i"), id}}).toByteArray(),
                  QByteArray("original"));
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM SY_Reports WHERE IsDefault = 1 AND (CompCode = '00' OR CompCode = '')")), 2);
    // Its own company's templates it manages, and it copies from any.
    EXPECT_EQ(call("SY_ReNameReports", {own, u("自己的"), u("01"), 1, 0, 0, 0, 1}), QString());
    EXPECT_EQ(call("SY_CopyReports", {head, u("抄来的"), u("01")}), QString());
    EXPECT_EQ(badm->execute(u("SY_Reports.saveBody"),
                            {{u("report"), QByteArray("mine")}, {u("now"), QDateTime::currentDateTime()}, {u("id"), own}}),
              1);
    EXPECT_EQ(call("SY_DelReports", {own}), QString());
    // The head company's administrator keeps the shared ones.
    auto admin = std::make_unique<LocalConnection>(db.location());
    ASSERT_EQ(TestDb::loginAdmin(*admin), u("0"));
    EXPECT_EQ(refusal([&] { admin->callProcedure(u("SY_ReNameReports"), {shared, u("共用"), u("null"), 1, 0, 0, 0, 1}); }),
              QString());
}

// The bank-file attack starts at the customer file: a clerk who may edit
// customers saves an account holder name holding a line break and the bank
// file's separator (and a forged debit line after it). Names, addresses and
// accounts are one line each: the save is refused, the row stays as it was.
TEST_F(SecurityScope, NamesAddressesAndAccountsAreSavedOnOneLine) {
    test::addCustomer(db, u("C7"), u("00"));
    addGroup(u("files"), u("业务"), u("2010, 2010002"));
    addOperator(u("clerk"), u("00"), {u("files")});
    auto clerk = session(u("clerk"));
    const DataPacket p = clerk->open(u("CM_Files.edit"), {}, -1, RowQuery{Condition::eq(u("CustID"), u("C7")), {}});
    ASSERT_EQ(p.rows.size(), 1);
    const auto column = [&](const char* name) {
        for (int i = 0; i < p.fields.size(); ++i)
            if (p.fields[i].name.compare(u(name), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const struct {
        const char* column;
        const char* value;
    } attacks[] = {
        {"AccName", "张三\r\n000999|6229999999999999|88888.00|"},
        {"Accounts", "6222\n6229"},
        {"Address", "幸福路\t1号"},
        {"FullName", "张\x1b[2J三"},
    };
    for (const auto& a : attacks) {
        SCOPED_TRACE(a.column);
        const int i = column(a.column);
        ASSERT_GE(i, 0);
        Row after = p.rows[0];
        after[i] = u(a.value);
        QList<bool> changed(p.fields.size(), false);
        changed[i] = true;
        const Delta d{u("CM_Files"), p.fields, {DeltaRow{RowState::Modified, p.rows[0], after, changed}}, {}};
        const ApplyResult r = clerk->applyUpdates(u("CM_Files.edit"), d, 0);
        EXPECT_EQ(r.applied, 0);
        ASSERT_EQ(r.errors.size(), 1);
        EXPECT_TRUE(r.errors[0].message.contains(u(a.column))) << r.errors[0].message.toStdString();
        EXPECT_EQ(db.scalar(u("SELECT %1 FROM CM_Files WHERE CustID = 'C7'").arg(u(a.column))).toString(),
                  p.rows[0][i].toString());
    }
    // A plain name is saved.
    Row after = p.rows[0];
    after[column("AccName")] = u("张三 李四");
    QList<bool> changed(p.fields.size(), false);
    changed[column("AccName")] = true;
    EXPECT_EQ(clerk->applyUpdates(u("CM_Files.edit"),
                                  Delta{u("CM_Files"), p.fields, {DeltaRow{RowState::Modified, p.rows[0], after, changed}}, {}},
                                  0)
                  .applied,
              1);
}

// Customer numbers: without the customer file's add right none is handed
// out; with it a session holds one unsaved number per book however often it
// asks, and a number its session never saved goes to the next session.
TEST_F(SecurityScope, CustomerNumbersAreNeitherFreeNorUsedUp) {
    db.exec(u("INSERT INTO CM_Area (AreaCode, AreaName, CompCode) VALUES ('01', '片区', '00')"));
    db.exec(u("INSERT INTO CM_Books (AreaCode, BookCode, BookName) VALUES ('01', '01', '册')"));
    db.exec(u("UPDATE SY_Params SET CustNoFmt = 1, RecSeq = 3"));
    auto nobody = session(u("nobody"));
    EXPECT_TRUE(refusal([&] { nobody->callFunction(u("CM_GetCustID"), {u("01-01")}); }).startsWith(u("auth:")));
    addGroup(u("files"), u("业务"), u("2010001"));
    addOperator(u("clerk1"), u("00"), {u("files")});
    addOperator(u("clerk2"), u("00"), {u("files")});
    auto one = session(u("clerk1"));
    QStringList asked;
    for (int i = 0; i < 50; ++i)
        asked << one->callFunction(u("CM_GetCustID"), {u("01-01")}).toString();
    asked.removeDuplicates();
    EXPECT_EQ(asked, QStringList{u("0101001")});
    auto two = session(u("clerk2"));
    EXPECT_EQ(two->callFunction(u("CM_GetCustID"), {u("01-01")}).toString(), u("0101002"));
    // clerk1 leaves without saving: its number goes to the next who asks.
    one->callMethod(u("AddSysLogs"), {0, u("clerk1"), u("1020"), QString(), QString(), u("退出")});
    one.reset();
    auto again = session(u("clerk1"));
    db.exec(u("INSERT INTO CM_Files (CustID, FullName, CompCode, Advance, Enabled, DelFlag, AreaBook) "
              "VALUES ('0101002', 'x', '00', 0, 0, 0, '01-01')"));
    EXPECT_EQ(again->callFunction(u("CM_GetCustID"), {u("01-01")}).toString(), u("0101001"));
    // A saved number is not handed out again: the session gets a new one.
    EXPECT_EQ(two->callFunction(u("CM_GetCustID"), {u("01-01")}).toString(), u("0101003"));
}

// Log lines are the session's: the operator named in the call is not who
// the line is written for; and a flood of lines is bounded.
TEST_F(SecurityScope, LogLinesAreTheSessionsOwnAndBounded) {
    auto nobody = session(u("nobody"));
    nobody->callMethod(u("AddSysLogs"), {0, u("admin"), u("1004"), u("10.9.9.9"), u("ADMIN-PC"), u("管理员修改了权限")});
    EXPECT_EQ(db.scalar(u("SELECT slUserCode FROM SY_Logs WHERE slDesc = '管理员修改了权限'")).toString(), u("nobody"));
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM SY_Logs WHERE slUserCode = 'admin'")), 0);
    // Naming another operator's logout ends nothing; naming its own does.
    nobody->callMethod(u("AddSysLogs"), {0, u("admin"), u("1020"), QString(), QString(), u("x")});
    EXPECT_TRUE(nobody->callMethod(u("CheckOnlines"), {u("nobody")}).toBool());

    server::ServerSettings bounded;
    bounded.logBurst = 20;
    bounded.logsPerSecond = 0.0001; // the next entry would wait for hours
    auto flood = session(u("casha"), bounded);
    const int before = count(u("SELECT COUNT(*) FROM SY_Logs"));
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        const QString r = refusal([&] {
            flood->callMethod(u("AddSysLogs"), {0, u("casha"), u("0"), QString(), QString(), u("flood")});
        });
        if (r.startsWith(u("limit:")))
            ++refused;
        else
            EXPECT_EQ(r, QString());
    }
    EXPECT_EQ(refused, 20);
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM SY_Logs")) - before, 20);
}

// Cashier B with every counter right but acting for others: A's printed
// bill is not B's to reprint, and naming A gives B only B's own charges.
TEST_F(SecurityScope, ACashierNeitherReprintsNorReadsAnotherCashiersBills) {
    test::addCustomer(db, u("C1"), u("00"));
    const int row = test::addWaterRow(db, u("C1"), u("00"), "30.00");
    auto a = session(u("casha"));
    const auto [charge, bill] = test::chargeAndPrint(*a, u("casha"), u("C1"), row, u("30"), 1234, u("x"));
    ASSERT_FALSE(charge.isEmpty());
    ASSERT_NE(bill, 0);

    auto b = session(u("cashb"));
    // The bill office's reprint: the same number again.
    EXPECT_TRUE(refusal([&] { b->callProcedure(u("TM_SetPrinted"), {charge, u("cashb"), 1234, bill, QString()}); })
                    .startsWith(u("auth:")));
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM TM_BillDetail WHERE RecNo = :r AND Added = 1"), {{u("r"), bill}}), 0);
    EXPECT_EQ(refusal([&] { a->callProcedure(u("TM_SetPrinted"), {charge, u("casha"), 1234, bill, QString()}); }),
              QString());
    // The counter's detail lists, naming A.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    for (const char* list : {"TM_WRDetails", "TM_WRInvDetails", "TM_WSDetails", "TM_PRInvDetails"}) {
        SCOPED_TRACE(list);
        const DataPacket p = b->callProcedure(u(list), {today, today, u("casha"), QString()}).data;
        for (const Row& r : p.rows)
            for (const QVariant& v : r)
                EXPECT_NE(v.toString().trimmed(), u("casha"));
    }
    const DataPacket own = a->callProcedure(u("TM_WRDetails"), {today, today, u("casha"), QString()}).data;
    EXPECT_FALSE(own.rows.isEmpty());
}

// The log clearing compares values: a backup that lost a control character
// of a line (its count and ids still right) removes nothing.
TEST_F(SecurityScope, ALogBackupThatLostCharactersClearsNothing) {
    auto admin = std::make_unique<LocalConnection>(db.location());
    ASSERT_EQ(TestDb::loginAdmin(*admin), u("0"));
    const QString text = u("删除\x01用户\x1b[2J");
    admin->callMethod(u("AddSysLogs"), {0, u("admin"), u("0"), QString(), QString(), text});
    const DataPacket rows = admin->open(u("SY_Logs.all"), {}, -1);
    ASSERT_FALSE(rows.rows.isEmpty());
    qint64 maxId = 0, idSum = 0;
    QList<QVariantList> faithful, lossy;
    for (const Row& r : rows.rows) {
        maxId = qMax(maxId, r[0].toLongLong());
        idSum += r[0].toLongLong();
        faithful << r;
        Row lost = r;
        QString desc = r[7].toString();
        desc.remove(QChar(1)).remove(QChar(0x1b));
        lost[7] = desc;
        lossy << lost;
    }
    const int n = int(rows.rows.size());
    EXPECT_TRUE(refusal([&] {
                    admin->callProcedure(u("SY_ClearLogs"), {1, 0, 0, maxId, n, idSum, rowsDigest(lossy)});
                }).startsWith(u("proc:")));
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM SY_Logs")), n);
    EXPECT_EQ(admin->callProcedure(u("SY_ClearLogs"), {1, 0, 0, maxId, n, idSum, rowsDigest(faithful)}).returnValue.toInt(),
              n);
}

} // namespace scope_test
