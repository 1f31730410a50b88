/*
 * Provides the seed rows and the common base class on which picker tests open their dialogs. SetUp
 * works in a fixed order: session variables, database rows, data module and login, then rights and
 * cache files, each step using what the earlier ones left. A dialog then runs on the data module
 * and the scripted message object, while the test steers and reads its datasets through the static
 * helpers. The session variables are shared with the data module, so a test that needs another
 * session changes them before opening a dialog.
 */
#pragma once
// The fixture of the picker tests: an in-process server on a fresh database
// (SQLite, or PostgreSQL with AQ_TEST_DB=postgres) with customers, meters,
// reading cycles and lookups of the head company and two branches, the
// operator's lookup cache written as the login writes it, and a data module
// logged in as admin with the rights a test grants.
//
// Customers (CM_Files) of the head company "00", area "03":
//   0301001 张三 (invoice name 张三开票), book 03-01, two meters on two cycles
//   0301002 张三丰 (bank account name 张氏账户), 03-01, two meters on one cycle
//   0301003 Smith Ltd, 03-02, a removed meter and one in place
//   0301004 100%纯净, 0301005 100元店 (its meter monitored), 0301006 A_B,
//   0301007 AxB, 0301008 O'Brien (account closed), all 03-02
//   0301009 回收站 in the recycle bin
// and 0101001 李四 of branch "01" (book 01-01), 0201001 王五 of "02" (02-01).

#include "../ServerTestDb.h"
#include "../WindowTestSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace aq::test {

// One row of CM_Files. The char16_t texts may hold Chinese and are read as UTF-16; the plain char
// fields are read as Latin-1 and must stay ASCII here.
struct CustomerSeed {
    const char* id;
    const char16_t* name;
    const char16_t* invoiceName;
    const char16_t* accountName;
    const char16_t* address;
    const char* phone;
    const char* mobile;
    const char* company;
    // Area code and book code joined by a hyphen, as in "03-01"; written to AreaBook.
    const char* book;
    int delFlag;
    // Written to the Enabled column as it stands, so 1 in that column marks a closed account and 0
    // an open one.
    int closed;
};

// One row of CM_Meters. A meter carries no company or area of its own; it gets both through its
// customer.
struct MeterSeed {
    const char* meterNo;
    const char* customer;
    const char* cycle;
    // Must have the form "yyyy-MM-dd HH:mm:ss"; any other form parses to an invalid date.
    const char* fixDate;
    int removed;
    // Written to the column IsBig; 1 makes the multi-picker refuse the meter.
    int monitored;
};

// Several names are traps for pattern searches. With % and _ left as LIKE wildcards, "100%" would
// also find 100元店 and "A_B" would also find AxB. Each id needs seven characters, because seed()
// reads the last one as id[6]. Tests compare whole lists and counts, so a new row can change
// results in several of them.
inline const CustomerSeed kCustomers[] = {
    {"0301001", u"张三", u"张三开票", u"", u"东大街1号", "0571-8800", "13900000001", "00", "03-01", 0, 0},
    {"0301002", u"张三丰", u"", u"张氏账户", u"东大街2号", "0571-8801", "", "00", "03-01", 0, 0},
    {"0301003", u"Smith Ltd", u"", u"", u"Oak Road 5", "", "", "00", "03-02", 0, 0},
    {"0301004", u"100%纯净", u"", u"", u"", "", "", "00", "03-02", 0, 0},
    {"0301005", u"100元店", u"", u"", u"", "", "", "00", "03-02", 0, 0},
    {"0301006", u"A_B", u"", u"", u"", "", "", "00", "03-02", 0, 0},
    {"0301007", u"AxB", u"", u"", u"", "", "", "00", "03-02", 0, 0},
    {"0301008", u"O'Brien", u"", u"", u"", "", "", "00", "03-02", 0, 1},
    {"0301009", u"回收站", u"", u"", u"", "", "", "00", "03-01", 1, 0},
    {"0101001", u"李四", u"", u"", u"城东路", "", "", "01", "01-01", 0, 0},
    {"0201001", u"王五", u"", u"", u"城西路", "", "", "02", "02-01", 0, 0},
};

// Every customer has at least one meter, the recycled one included, so that a search which fails
// to hide it shows an extra row. Only M0301001a and M0301002b differ from the common installation
// date, and only M0301001a has a time of day.
inline const MeterSeed kMeters[] = {
    {"M0301001a", "0301001", "1", "2024-03-05 10:30:00", 0, 0},
    {"M0301001b", "0301001", "2", "2024-01-01 00:00:00", 0, 0},
    {"M0301002a", "0301002", "1", "2024-01-01 00:00:00", 0, 0},
    {"M0301002b", "0301002", "1", "2024-01-02 00:00:00", 0, 0},
    {"M0301003a", "0301003", "1", "2024-01-01 00:00:00", 1, 0},
    {"M0301003b", "0301003", "1", "2024-01-01 00:00:00", 0, 0},
    {"M0301004", "0301004", "1", "2024-01-01 00:00:00", 0, 0},
    {"M0301005", "0301005", "1", "2024-01-01 00:00:00", 0, 1},
    {"M0301006", "0301006", "1", "2024-01-01 00:00:00", 0, 0},
    {"M0301007", "0301007", "1", "2024-01-01 00:00:00", 0, 0},
    {"M0301008", "0301008", "1", "2024-01-01 00:00:00", 0, 0},
    {"M0301009", "0301009", "1", "2024-01-01 00:00:00", 0, 0},
    {"M0101001", "0101001", "1", "2024-01-01 00:00:00", 0, 0},
    {"M0201001", "0201001", "1", "2024-01-01 00:00:00", 0, 0},
};

// GoogleTest builds a new object for each test, so database, folder, session and messages never
// carry over from one test to the next.
class Pickers : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, and the test body is then not run.
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        ASSERT_TRUE(dir.isValid());
        // Files placed under this path go to a temporary folder that is deleted with the fixture.
        // The path ends in a slash, so names can be appended to it directly.
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        vars.CurUserName = QStringLiteral("管理员");
        vars.CurCompCode = QStringLiteral("00");
        vars.CompParentNo = 0;
        vars.LoginDate = QDate::currentDate();
        vars.ShowSidePanel = true;
        seed();
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        // "0" is the answer to a successful login. A fatal failure here keeps GoogleTest from
        // running the test body against an unconnected module.
        ASSERT_EQ(connectAsAdmin(*dm), QStringLiteral("0"));
        vars.IsConnected = true;
        grant({kWriteCard});
        // Comes last, because it needs the logged-in module as well as the seeded lookups.
        writeCache();
    }

    static constexpr int kWriteCard = 2009001;

    // Fills the tables directly, before the data module exists. Companies, and the areas and books
    // of the two branches, are not inserted here although customers refer to them, so the fresh
    // database must already contain them.
    void seed() {
        run("INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '中区', '', '00')");
        // Gives area 03 the books "03-01" and "03-02", which the customers' AreaBook values refer
        // to.
        for (const char* b : {"01", "02"})
            db.query(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) "
                                    "VALUES ('03', :b, :n, '', '')"),
                     {{QStringLiteral("b"), QString::fromLatin1(b)},
                      {QStringLiteral("n"), QStringLiteral("中区") + QString::fromLatin1(b) + QStringLiteral("册")}});
        run("INSERT INTO RE_Cycle (CycleCode, CycleName, CycleMonth, iMonth, CycleDesc) VALUES ('1', '单月', '', 1, '')");
        run("INSERT INTO RE_Cycle (CycleCode, CycleName, CycleMonth, iMonth, CycleDesc) VALUES ('2', '双月', '', 2, '')");
        run("INSERT INTO CM_Suppliers (RecNo, SupplierCode, SuppliersName, SuppliersDesc) VALUES (1, 'S1', '宁波水表', '')");
        run("INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter) VALUES (1, 'DN15', '15mm', 15)");
        run("INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter) VALUES (2, 'DN20', '20mm', 20)");
        run("INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) VALUES ('1', '正常', '', '', 0)");
        run("INSERT INTO TM_Toll (TollCode, TollKinds, Isused) VALUES ('01', '现金', 1)");
        run("INSERT INTO TM_Toll (TollCode, TollKinds, Isused) VALUES ('02', '银行代扣', 1)");
        run("INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (1, 'B1', '工商银行')");
        run("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName) VALUES ('00', 'W1', '居民')");
        run("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName) VALUES ('01', 'W2', '工业')");
        run("INSERT INTO CH_PRKinds (CompCode, PRCode, PRName) VALUES ('00', 'P1', '生活污水')");
        // Some columns are derived from the id: 0301003 gets card K0301003 and account
        // 62220301003. Ids ending in 1, namely 0301001, 0101001 and 0201001, get pay kind "02" and
        // bank B1; the others get "01" and an empty bank code.
        for (const CustomerSeed& c : kCustomers)
            db.query(QStringLiteral(
                         "INSERT INTO CM_Files (CustID, FullName, CustName, AccName, Address, Phone, tMobile, CompCode, "
                         "AreaBook, DelFlag, Enabled, CardNo, PayKind, BankCode, Accounts) "
                         "VALUES (:id, :n, :cn, :an, :ad, :ph, :mo, :co, :ab, :del, :en, :card, :pk, :bk, :acc)"),
                     {{QStringLiteral("id"), QString::fromLatin1(c.id)},
                      {QStringLiteral("n"), QString::fromUtf16(c.name)},
                      {QStringLiteral("cn"), QString::fromUtf16(c.invoiceName)},
                      {QStringLiteral("an"), QString::fromUtf16(c.accountName)},
                      {QStringLiteral("ad"), QString::fromUtf16(c.address)},
                      {QStringLiteral("ph"), QString::fromLatin1(c.phone)},
                      {QStringLiteral("mo"), QString::fromLatin1(c.mobile)},
                      {QStringLiteral("co"), QString::fromLatin1(c.company)},
                      {QStringLiteral("ab"), QString::fromLatin1(c.book)},
                      {QStringLiteral("del"), c.delFlag},
                      {QStringLiteral("en"), c.closed},
                      {QStringLiteral("card"), QStringLiteral("K") + QString::fromLatin1(c.id)},
                      {QStringLiteral("pk"), QString::fromLatin1(c.id[6] == '1' ? "02" : "01")},
                      {QStringLiteral("bk"), QString::fromLatin1(c.id[6] == '1' ? "B1" : "")},
                      {QStringLiteral("acc"), QStringLiteral("6222") + QString::fromLatin1(c.id)}});
        // All meters share caliber, supplier and kinds, so only number, customer, cycle, date and
        // the two flags tell them apart. Product number, address and name are built from the meter
        // number: M0301004 gets P-M0301004. The date is bound as a date with time, which keeps the
        // 10:30 of M0301001a.
        for (const MeterSeed& m : kMeters)
            db.query(QStringLiteral(
                         "INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                         "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, "
                         "LevelCode, MeterName) "
                         "VALUES (:m, :c, 'DN15', 'S1', :d, :fa, :cy, 'W1', 100, 'P1', 0, 4, :rm, :big, '1', :pn, '', "
                         "'', :mn)"),
                     {{QStringLiteral("m"), QString::fromLatin1(m.meterNo)},
                      {QStringLiteral("c"), QString::fromLatin1(m.customer)},
                      {QStringLiteral("d"), QDateTime::fromString(QString::fromLatin1(m.fixDate),
                                                                  QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                      {QStringLiteral("fa"), QStringLiteral("装于") + QString::fromLatin1(m.meterNo)},
                      {QStringLiteral("cy"), QString::fromLatin1(m.cycle)},
                      {QStringLiteral("rm"), m.removed},
                      {QStringLiteral("big"), m.monitored},
                      {QStringLiteral("pn"), QStringLiteral("P-") + QString::fromLatin1(m.meterNo)},
                      {QStringLiteral("mn"), QStringLiteral("表") + QString::fromLatin1(m.meterNo)}});
    }

    // For fixed statements without parameters. The text is decoded as UTF-8 because the literals
    // contain Chinese names.
    void run(const char* sql) { db.query(QString::fromUtf8(sql)); }

    /// The operator's rights: exactly these codes.
    void grant(const QList<int>& codes) {
        // Builds by hand a packet with a single integer column, so each row holds just one code
        // and an empty list gives a packet without rows.
        DataPacket p;
        FieldDef f;
        f.name = QStringLiteral("sfFunCode");
        f.type = FieldType::Integer;
        p.fields = {f};
        for (int c : codes)
            p.rows.append(Row{c});
        dm->loadRights(p);
    }

    /// The cache files the login writes for the session's operator and company.
    void writeCache() { ASSERT_TRUE(writeLoginCaches(*dm, vars)); }
    /// A branch company's session (the operator belongs to company "01").
    void actAsBranch() {
        // Changes only the session variables. The login and the cache files remain those that
        // SetUp made for the head company, so a test that needs the branch's cache calls
        // writeCache() again.
        vars.CurCompCode = QStringLiteral("01");
        vars.CompParentNo = 1;
    }

    template <class W> W* show(W* w) { return showSettled(w); }
    /// The dialog handler: shows the dialog, lets `act` work in it, answers its result.
    void onDialogs(std::function<void(QDialog&)> act) { answerDialogs(msg, std::move(act)); }
    /// The trimmed values of a field in the rows a dataset shows.
    static QStringList values(const ClientDataSet& ds, const char* field) {
        // Gives an empty list when the dataset is closed. Rows are read by position, so the
        // dataset's current row does not move.
        QStringList out;
        const int f = ds.fieldIndex(QString::fromLatin1(field));
        for (int r = 0; ds.isActive() && r < ds.recordCount(); ++r)
            out << ds.valueAt(r, f).toString().trimmed();
        return out;
    }
    /// Moves a dataset to the row whose field holds the value; false when there is none.
    static bool moveTo(ClientDataSet& ds, const char* field, const QString& value) {
        // With several matches the first one wins; with none, the current row stays where it was.
        const int f = ds.fieldIndex(QString::fromLatin1(field));
        for (int r = 0; ds.isActive() && r < ds.recordCount(); ++r)
            if (ds.valueAt(r, f).toString().trimmed() == value) {
                // Record numbers start at 1 while valueAt counts rows from 0, so a match in row 0
                // becomes record 1.
                ds.setRecNo(r + 1);
                return true;
            }
        return false;
    }
    /// Ticks the rows of a list whose field holds these values, in this order.
    static void tick(ClientDataSet& ds, const char* field, const QStringList& wanted) {
        // Lifts the write protection so that the rows can be edited.
        ds.setReadOnly(false);
        for (const QString& v : wanted) {
            // A value not in the list ends the helper here: earlier rows stay ticked and later
            // ones are not tried.
            ASSERT_TRUE(moveTo(ds, field, v)) << v.toStdString();
            ds.edit();
            ds.fieldByName(QStringLiteral("Selected")).setValue(true);
            // Each change is posted before moveTo leaves the row for the next value.
            ds.post();
        }
    }

    // Members are destroyed in reverse order, so dm goes first, while the message object, the
    // variables and the database it was built on still exist. Keep dm last.
    ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
};

// Builds expected lists from UTF-8 literals, which lets Chinese texts be written plainly in the
// tests.
inline QStringList qsl(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* i : items)
        out << QString::fromUtf8(i);
    return out;
}

} // namespace aq::test
