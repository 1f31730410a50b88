// The change orders of basic data, bill kind and water-use kinds on both
// backends: the audit procedures change the customer or meter file and the
// unaudit gives back exactly what was there; every refusal (right, company,
// state, a later change, the shares, the arrears rule) writes nothing; an
// audited order can be neither edited nor deleted through its statement; two
// sessions auditing one order at once change the file once.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/money/Exact.h"
#include "tests/support/Session.h"
#include "tests/support/TestDb.h"

#include <QSqlRecord>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using namespace aq::test;

namespace {

// Each change-order kind is one KindCase row, so the same tests run over every kind by looping
// over kKinds. SetUp seeds companies, users, customers and meters; raise then inserts an order,
// and call audits it with flag 1 or unaudits it with flag 0. fileOf and orderOf turn the file row
// and the order row into text, which the tests compare before and after each call. applyEdit takes
// the other route to an order, through its statement's open and applyUpdates. Two kinds change the
// same CM_Files row of C1, so a loop pass has to end with that row restored or the next kind
// starts from altered values.
const QString kPassword = QStringLiteral("orders-pw");

// The strings of a row must agree with each other: raise picks its INSERT by table, and newSet may
// name only columns of that table.
struct KindCase {
    const char* proc;
    const char* table;
    // applyEdit uses this name both to open the rows and to send the changed one back.
    const char* statement;
    const char* fileSql; // the file row the order changes, every column
    // This is SQL text spliced into raise's UPDATE. Its values must differ from what addCustomer
    // stores, or the check that an audit changes the file fails.
    const char* newSet;  // the order's new values
};

// The position of a row matters, since tests take kKinds[0] as basic data, kKinds[1] as bill kind
// and kKinds[2] as water use. In the last row the two water shares are 50 and 50, which stays
// within the limit of 100 that the shares test checks.
const KindCase kKinds[] = {
    {"spCM_EditInfo", "CM_EditInfo", "CM.editInfo", "SELECT * FROM CM_Files WHERE CustID = 'C1'",
     "NewName = '新名称', NewAddr = '新地址', NewPhone = '555', NewMobile = '13900000000', NewZip = '315000', "
     "NewType = 'T2'"},
    {"spCM_BillChanges", "CM_BillChanges", "CM.billChanges", "SELECT * FROM CM_Files WHERE CustID = 'C1'",
     "NewBillKind = '1'"},
    {"spCM_KindChanges", "CM_KindChanges", "CM.kindChanges", "SELECT * FROM CM_Meters WHERE MeterNo = 'C1-M'",
     "WRNewKind = 'W2', WRNewRate = 50, WRNewKind1 = 'W1', WRNewRate1 = 50, PRNewKind = 'P2', NewCycle = '2', "
     "NewPNumber = 5, aARToll2 = 1, WRNewLF = 1"},
};

// The fixture object is new for each test, so every test starts from SetUp's rows and its own
// session of li.
class CustOrders : public ::testing::Test {
protected:
    // The order counts at the end: li can log in only once the user row with its password hash
    // exists. Rights are inserted before the login as well.
    void SetUp() override {
        for (const char* company : {"01", "02"})
            addCompany(db, QString::fromLatin1(company));
        db.exec(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                               "VALUES ('co', 'orders', '1', '', '')"));
        for (int kind : {2011, 2012, 2013})
            for (int a = 0; a <= 5; ++a)
                db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('co', :f)"),
                        {{QStringLiteral("f"), a == 0 ? kind : kind * 1000 + a}});
        // li and wang work in 01, zhao in 02, all with the order rights;
        // zhang of 01 has none.
        for (const auto& [user, company] : {std::pair{"li", "01"}, {"wang", "01"}, {"zhao", "02"}, {"zhang", "01"}}) {
            // The hash is made from the same kPassword that session logs in with. The two must
            // stay in step or no session opens.
            db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                                   "suStates, suChangePSWSelf, suCompanyLists) VALUES (:u, :u, :p, '', :c, 0, 1, '')"),
                    {{QStringLiteral("u"), QString::fromLatin1(user)},
                     {QStringLiteral("c"), QString::fromLatin1(company)},
                     {QStringLiteral("p"), server::hashPassword(kPassword, true)}});
            // Both sides would be plain char pointers without QByteArray, and != would then
            // compare addresses instead of the text.
            if (QByteArray(user) != "zhang")
                db.exec(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, "
                                       "sugGroupName) VALUES (:u, 'co', :u, 'orders')"),
                        {{QStringLiteral("u"), QString::fromLatin1(user)}});
        }
        addCustomer("C1", "01");
        addCustomer("C9", "02");
        // Under rule 1 unpaid charges do not stop a kind change. The arrears test switches to 0
        // and back to show the difference.
        db.exec(QStringLiteral("UPDATE SY_Params SET PriceRule = 1"));
        li = session(QStringLiteral("li"));
    }

    // Adds a customer file and one meter numbered after it, so C1 gets C1-M; raise and the meter
    // KindCase build on that number. CustName and FullName start out different, so an unaudit that
    // merely copied one into the other would not match the first snapshot.
    void addCustomer(const char* cust, const char* company) {
        const QString c = QString::fromLatin1(cust);
        db.exec(QStringLiteral("INSERT INTO CM_Files (CustID, CustName, FullName, Address, Phone, tMobile, Zip, "
                               "BillKind, DerateKind, CompCode, Advance, Enabled, DelFlag) VALUES (:c, '简称', '旧名称', "
                               "'旧地址', '111', '13800000000', '100000', 0, 'T1', :co, 0, 0, 0)"),
                {{QStringLiteral("c"), c}, {QStringLiteral("co"), QString::fromLatin1(company)}});
        // The whole water use starts on one kind, W1 with a share of 100. Orders that split it
        // must lower WRNewRate as well as add the further shares.
        db.exec(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, Cycle, WRKinds, WRRate, "
                               "PRKinds, PRRate, PNumber, WRToll, WRLFToll, PRToll, PRLFToll, ARToll1, ARToll2, "
                               "LevelCode, Sources) VALUES (:m, :c, 'DN15', :d, '1', 'W1', 100, 'P1', 100, 3, 1, 0, 1, "
                               "0, 1, 0, 'L1', 'S1')"),
                {{QStringLiteral("m"), c + QStringLiteral("-M")},
                 {QStringLiteral("c"), c},
                 {QStringLiteral("d"), QDateTime(QDate(2020, 1, 1), QTime(0, 0))}});
    }

    // The caller owns the connection. Each call logs in anew, which gives the two-session test a
    // second, independent connection.
    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPassword);
    }

    // A new unaudited order of the kind for C1 (or C9), as the editor saves
    // it: old and new equal to the file, then the new values set.
    int raise(const KindCase& k, const char* cust = "C1", const QString& newSet = QString()) {
        const QString c = QString::fromLatin1(cust);
        // Needed for the meter orders alone: that INSERT reads CM_Meters, whose row is stored here
        // without a company, while the other two copy CompCode from CM_Files.
        const QString company = QString::fromLatin1(cust) == QLatin1String("C1") ? QStringLiteral("01")
                                                                                  : QStringLiteral("02");
        const QString table = QString::fromLatin1(k.table);
        // Each branch selects from the file and writes each value into both the old and the new
        // column. An order therefore changes nothing until the UPDATE below sets new values. The
        // bill kind is cast to text because the order keeps it as a string such as '1'.
        if (table == QLatin1String("CM_EditInfo"))
            db.exec(QStringLiteral("INSERT INTO CM_EditInfo (CustID, OldName, NewName, OldAddr, NewAddr, OldPhone, "
                                   "NewPhone, OldMobile, NewMobile, OldZip, NewZip, OldType, NewType, CreateDate, "
                                   "CreateUser, Audited, CompCode) SELECT CustID, FullName, FullName, Address, Address, "
                                   "Phone, Phone, tMobile, tMobile, Zip, Zip, DerateKind, DerateKind, :d, 'li', 0, "
                                   "CompCode FROM CM_Files WHERE CustID = :c"),
                    {{QStringLiteral("c"), c}, {QStringLiteral("d"), QDateTime::currentDateTime()}});
        else if (table == QLatin1String("CM_BillChanges"))
            db.exec(QStringLiteral("INSERT INTO CM_BillChanges (CustID, CustName, OldBillKind, NewBillKind, "
                                   "CreateDate, CreateUser, Audited, CompCode) SELECT CustID, FullName, "
                                   "CAST(BillKind AS VARCHAR(10)), CAST(BillKind AS VARCHAR(10)), :d, 'li', 0, "
                                   "CompCode FROM CM_Files WHERE CustID = :c"),
                    {{QStringLiteral("c"), c}, {QStringLiteral("d"), QDateTime::currentDateTime()}});
        else
            db.exec(QStringLiteral(
                        "INSERT INTO CM_KindChanges (MeterNo, CustID, WROldKind, WRNewKind, WROldRate, WRNewRate, "
                        "PROldKind, PRNewKind, PROldRate, PRNewRate, WROldToll, WRNewToll, WROldLF, WRNewLF, "
                        "PROldToll, PRNewToll, PROldLF, PRNewLF, OldCycle, NewCycle, OldLevelCode, NewLevelCode, "
                        "OldPNumber, NewPNumber, OldSources, NewSources, bARToll1, aARToll1, bARToll2, aARToll2, "
                        "CreateDate, CreateUser, Audited, CompCode) SELECT MeterNo, CustID, WRKinds, WRKinds, WRRate, "
                        "WRRate, PRKinds, PRKinds, PRRate, PRRate, WRToll, WRToll, WRLFToll, WRLFToll, PRToll, PRToll, "
                        "PRLFToll, PRLFToll, Cycle, Cycle, LevelCode, LevelCode, PNumber, PNumber, Sources, Sources, "
                        "ARToll1, ARToll1, ARToll2, ARToll2, :d, 'li', 0, :co FROM CM_Meters WHERE MeterNo = :m"),
                    {{QStringLiteral("m"), c + QStringLiteral("-M")},
                     {QStringLiteral("co"), company},
                     {QStringLiteral("d"), QDateTime::currentDateTime()}});
        // The highest number belongs to the row just inserted, as long as no other session inserts
        // into the same table at that moment. Tests start their threads only after raise has
        // returned.
        const int recNo = db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM %1").arg(table)).toInt();
        // Null and empty mean different things. A missing argument is null and takes the kind's
        // own newSet; an empty but non-null string, as in the shares test, skips the UPDATE and
        // leaves an order without a change.
        const QString set = newSet.isNull() ? QString::fromUtf8(k.newSet) : newSet;
        if (!set.isEmpty())
            db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE RecNo = :r").arg(table, set), {{QStringLiteral("r"), recNo}});
        return recNo;
    }

    // The call's refusal text, or "" when it succeeded.
    static QString call(ProviderConnection& c, const KindCase& k, int recNo, int flag) {
        // AuditUser must still come out as the session's user, li, which the first test checks
        // against the "somebody" sent here.
        try {
            // The operator and date sent are not the ones stamped.
            c.callProcedure(QString::fromLatin1(k.proc),
                            {recNo, QStringLiteral("somebody"), QStringLiteral("1999-01-01"), flag});
        } catch (const ServerError& e) {
            // The code comes first, as in "auth:" or "proc:", so a test can check the prefix alone
            // or the whole text. Other exception types are not caught, and inside a std::thread
            // one of them would end the program.
            return e.code() + u':' + e.message();
        }
        return QString();
    }

    // Every column of the rows a statement selects, as comparable text.
    QString snapshot(const QString& sql) {
        // The statement should select by key, as the callers do: the rows are joined in the order
        // the database returns them, and a different order would read as a change. No row at all
        // gives an empty string.
        QSqlQuery q = db.exec(sql);
        QStringList out;
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                // NULL gets a mark of its own, so a restore that leaves an empty string where NULL
                // stood counts as a difference. Padding of fixed-width text columns does not
                // count.
                QString t = v.isNull() ? QStringLiteral("<null>") : v.toString().trimmed();
                // Text that parses as a number is rewritten in Exact's form, so the comparison
                // goes by value and not by how a driver prints it.
                if (const auto e = Exact::parse(t))
                    t = e->toString();
                // Names are lowered because the backends may report column names in different
                // case.
                out << q.record().fieldName(i).toLower() + u'=' + t;
            }
        return out.join(u'|');
    }
    // The SQL names C1 or its meter, so auditing C9's order never shows up in this text.
    QString fileOf(const KindCase& k) { return snapshot(QString::fromLatin1(k.fileSql)); }
    // Takes in the audit columns too, so a refused call that had already stamped Audited or
    // AuditUser would be noticed.
    QString orderOf(const KindCase& k, int recNo) {
        return snapshot(QStringLiteral("SELECT * FROM %1 WHERE RecNo = %2").arg(QString::fromLatin1(k.table)).arg(recNo));
    }
    // Reads one value for comparison with a literal. Unlike snapshot it turns NULL into an empty
    // string.
    QString stored(const char* sql) {
        const QVariant v = db.scalar(QString::fromUtf8(sql));
        const QString t = v.toString().trimmed();
        const auto e = Exact::parse(t);
        return e ? e->toString() : t;
    }

    // Writes one field of an order through the kind's statement (as the
    // editor's save does); the reconcile or refusal text, "" when applied.
    QString applyEdit(ProviderConnection& c, const KindCase& k, int recNo, bool remove) {
        try {
            const DataPacket p = c.open(QString::fromLatin1(k.statement), {});
            // -1 stands for not found. The description column is named differently from kind to
            // kind, so the loop looks for either name, ignoring case.
            int row = -1, key = -1, desc = -1;
            for (int i = 0; i < p.fields.size(); ++i) {
                if (p.fields[i].name.compare(QLatin1String("RecNo"), Qt::CaseInsensitive) == 0)
                    key = i;
                if (p.fields[i].name.compare(QLatin1String("mcDesc"), Qt::CaseInsensitive) == 0 ||
                    p.fields[i].name.compare(QLatin1String("EditDesc"), Qt::CaseInsensitive) == 0)
                    desc = i;
            }
            for (int r = 0; r < p.rows.size(); ++r)
                if (p.rows[r][key].toInt() == recNo)
                    row = r;
            // This text is not empty, so a test that expects success fails with a readable reason
            // when the statement does not return the order.
            if (row < 0)
                return QStringLiteral("not listed");
            // The delta carries the packet's own field list, so the row values and the changed
            // flags below must keep that order.
            Delta d{QString::fromLatin1(k.table), p.fields, {}, {}};
            if (remove) {
                // A deletion needs only the row as it was read; the new values and the flags stay
                // empty.
                d.rows.append(DeltaRow{RowState::Deleted, p.rows[row], {}, {}});
            } else {
                Row next = p.rows[row];
                next[desc] = QStringLiteral("改");
                // One flag per field, with the description alone set. The rest of the row is sent
                // as read and not marked as changed.
                QList<bool> changed(p.fields.size(), false);
                changed[desc] = true;
                d.rows.append(DeltaRow{RowState::Modified, p.rows[row], next, changed});
            }
            const ApplyResult r = c.applyUpdates(QString::fromLatin1(k.statement), d, 0);
            // A refusal can come back as a row error or as an exception. Both end as the bare
            // message without a code, so the caller need not know which way it came.
            return r.ok() ? QString() : r.errors.first().message;
        } catch (const ServerError& e) {
            return e.message();
        }
    }

    // Members are destroyed in reverse order, so li's connection closes before the database it
    // works on goes away. Keep db declared first.
    TestDb db;
    std::unique_ptr<LocalConnection> li;
};

// Each order goes through audit and unaudit twice. The second round shows that the unaudit puts
// the order, and not just the file, back into a state that can be audited.
TEST_F(CustOrders, AuditChangesTheFileAndUnauditRestoresItExactly) {
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.proc);
        const QString before = fileOf(k);
        const int r = raise(k);
        ASSERT_EQ(call(*li, k, r, 1), QString());
        // Without this check an audit that did nothing would also pass the restore comparison
        // further down.
        EXPECT_NE(fileOf(k), before);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Audited FROM %1 WHERE RecNo = %2").arg(QString::fromLatin1(k.table)).arg(r)).toInt(), 1);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT AuditUser FROM %1 WHERE RecNo = %2").arg(QString::fromLatin1(k.table)).arg(r)).toString().trimmed(),
                  QStringLiteral("li"));
        ASSERT_EQ(call(*li, k, r, 0), QString());
        EXPECT_EQ(fileOf(k), before);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Audited FROM %1 WHERE RecNo = %2").arg(QString::fromLatin1(k.table)).arg(r)).toInt(), 0);
        // And again: the unaudited order audits as before.
        ASSERT_EQ(call(*li, k, r, 1), QString());
        ASSERT_EQ(call(*li, k, r, 0), QString());
        EXPECT_EQ(fileOf(k), before);
    }
    // What each audit wrote, field by field.
    const KindCase& info = kKinds[0];
    // The answer is not looked at here; a refusal would leave the old values in place and fail the
    // comparisons that follow. These last audits are not undone, as the test ends with them.
    call(*li, info, raise(info), 1);
    EXPECT_EQ(stored("SELECT FullName FROM CM_Files WHERE CustID = 'C1'"), QStringLiteral("新名称"));
    // The order has a single NewName, and the audit writes it to both name columns. The file held
    // 简称 here before.
    EXPECT_EQ(stored("SELECT CustName FROM CM_Files WHERE CustID = 'C1'"), QStringLiteral("新名称"));
    EXPECT_EQ(stored("SELECT DerateKind FROM CM_Files WHERE CustID = 'C1'"), QStringLiteral("T2"));
    EXPECT_EQ(stored("SELECT Zip FROM CM_Files WHERE CustID = 'C1'"), QStringLiteral("315000"));
    call(*li, kKinds[1], raise(kKinds[1]), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT BillKind FROM CM_Files WHERE CustID = 'C1'")).toInt(), 1);
    call(*li, kKinds[2], raise(kKinds[2]), 1);
    EXPECT_EQ(stored("SELECT WRKinds FROM CM_Meters WHERE MeterNo = 'C1-M'"), QStringLiteral("W2"));
    // The second share was not set by addCustomer, so the 50 can only come from the order's
    // WRNewRate1.
    EXPECT_EQ(stored("SELECT WRRate1 FROM CM_Meters WHERE MeterNo = 'C1-M'"), QStringLiteral("50"));
    EXPECT_EQ(stored("SELECT PNumber FROM CM_Meters WHERE MeterNo = 'C1-M'"), QStringLiteral("5"));
    // The order's aARToll2 lands in the meter's ARToll2, and its WRNewLF in WRLFToll. Both were 0
    // before.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ARToll2 FROM CM_Meters WHERE MeterNo = 'C1-M'")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT WRLFToll FROM CM_Meters WHERE MeterNo = 'C1-M'")).toInt(), 1);
}

// Every refusal runs against the same pair of orders, and the file and the order are compared
// after each one. Only then are the allowed calls made, since they change what the snapshots hold.
TEST_F(CustOrders, RefusalsChangeNothing) {
    auto zhang = session(QStringLiteral("zhang"));
    auto zhao = session(QStringLiteral("zhao"));
    // The administrator logs in through loginAdmin and not through session, which works with the
    // password of the seeded users. The answer "0" means success.
    auto admin = std::make_unique<LocalConnection>(db.location());
    ASSERT_EQ(TestDb::loginAdmin(*admin), QStringLiteral("0"));
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.proc);
        // own belongs to C1 of company 01 and other to C9 of company 02. For li the first is
        // allowed and the second is not.
        const int own = raise(k);
        const int other = raise(k, "C9");
        const QString file = fileOf(k);
        const QString order = orderOf(k, own);
        struct Refusal {
            const char* what;
            // The lambdas hold references to k, own and other, so they must be run inside this
            // pass of the loop.
            std::function<QString()> run;
            const char* code;
        };
        const Refusal refusals[] = {
            {"no right", [&] { return call(*zhang, k, own, 1); }, "auth:"},
            {"another company's order", [&] { return call(*li, k, other, 1); }, "auth:"},
            {"a branch's order from the head company", [&] { return call(*admin, k, own, 1); }, "auth:"},
            {"unaudit of an unaudited order", [&] { return call(*li, k, own, 0); }, "proc:"},
            {"a flag that is neither", [&] { return call(*li, k, own, 2); }, "args:"},
            {"an unknown order", [&] { return call(*li, k, 999999, 1); }, "proc:"},
        };
        for (const Refusal& f : refusals) {
            SCOPED_TRACE(f.what);
            // Only the code is compared, because it tells a missing right, a wrong state and a bad
            // argument apart whatever the message says.
            EXPECT_TRUE(f.run().startsWith(QString::fromLatin1(f.code)));
            EXPECT_EQ(fileOf(k), file);
            EXPECT_EQ(orderOf(k, own), order);
        }
        // The other company's operator works its own order.
        EXPECT_EQ(call(*zhao, k, other, 1), QString());
        // An audited order is not audited twice.
        ASSERT_EQ(call(*li, k, own, 1), QString());
        // Taken after the successful audit, to show that the second audit and zhang's unaudit
        // leave the audited values alone.
        const QString audited = fileOf(k);
        EXPECT_TRUE(call(*li, k, own, 1).startsWith(QStringLiteral("proc:")));
        EXPECT_TRUE(call(*zhang, k, own, 0).startsWith(QStringLiteral("auth:")));
        EXPECT_EQ(fileOf(k), audited);
        // Puts C1 back for the next kind, whose order copies its old values from the file.
        ASSERT_EQ(call(*li, k, own, 0), QString());
    }
}

// The unaudit goes through only while the file still holds what the audit wrote. The test breaks
// that state in two ways, first by the phone and then by the short name, and at last sets it
// right.
TEST_F(CustOrders, UnauditIsRefusedAfterALaterChangeOfTheFile) {
    const KindCase& k = kKinds[0];
    const int r = raise(k);
    ASSERT_EQ(call(*li, k, r, 1), QString());
    // The audit had stored 555. Restoring the old phone now would wipe out this later 999, hence
    // the refusal.
    db.exec(QStringLiteral("UPDATE CM_Files SET Phone = '999' WHERE CustID = 'C1'"));
    const QString file = fileOf(k);
    EXPECT_TRUE(call(*li, k, r, 0).startsWith(QStringLiteral("proc:")));
    EXPECT_EQ(fileOf(k), file);
    // The short name, which the audit set too, counts as well.
    db.exec(QStringLiteral("UPDATE CM_Files SET Phone = '555', CustName = '别名' WHERE CustID = 'C1'"));
    EXPECT_TRUE(call(*li, k, r, 0).startsWith(QStringLiteral("proc:")));
    // The audit had put the same new name into both columns, so copying FullName back rebuilds
    // exactly the state it left.
    db.exec(QStringLiteral("UPDATE CM_Files SET CustName = FullName WHERE CustID = 'C1'"));
    EXPECT_EQ(call(*li, k, r, 0), QString());
    // A bill kind other than invoice or receipt is refused, not stored.
    const int bad = raise(kKinds[1], "C1", QStringLiteral("NewBillKind = '2'"));
    EXPECT_TRUE(call(*li, kKinds[1], bad, 1).startsWith(QStringLiteral("proc:")));
    // Still 0, the value from addCustomer: the refused order stored nothing.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT BillKind FROM CM_Files WHERE CustID = 'C1'")).toInt(), 0);
}

// One order passes through all its states: editable while unaudited, locked once audited, and
// deletable again after the unaudit.
TEST_F(CustOrders, AnAuditedOrderIsNeitherEditedNorDeleted) {
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.proc);
        const int r = raise(k);
        EXPECT_EQ(applyEdit(*li, k, r, false), QString());
        ASSERT_EQ(call(*li, k, r, 1), QString());
        // Taken after the audit, because the audit itself changes the order row. From here on
        // neither the edit nor the delete may alter it.
        const QString order = orderOf(k, r);
        EXPECT_EQ(applyEdit(*li, k, r, false), QStringLiteral("该单据已经审核,不能修改或删除!"));
        EXPECT_EQ(applyEdit(*li, k, r, true), QStringLiteral("该单据已经审核,不能修改或删除!"));
        EXPECT_EQ(orderOf(k, r), order);
        ASSERT_EQ(call(*li, k, r, 0), QString());
        // The same delete that was refused a moment ago succeeds now, which ties the refusal to
        // the audit state and not to the row.
        EXPECT_EQ(applyEdit(*li, k, r, true), QString());
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE RecNo = %2").arg(QString::fromLatin1(k.table)).arg(r)).toInt(), 0);
    }
}

// Works on the meter order alone, the kind that carries shares. Each case raises an order of its
// own from the unchanged meter.
TEST_F(CustOrders, SharesAndChangesOfAWaterUseKindOrder) {
    const KindCase& k = kKinds[2];
    // set goes to raise as its newSet, so columns it does not name keep the meter's values.
    // message is the full refusal text after "proc:".
    struct Case {
        const char* set;
        bool passes;
        const char* message;
    };
    // The limits are tried from both sides: 50 + 30 + 20 = 100 passes, 50 + 30 + 21 = 101 does
    // not, and 33.33 + 66.68 = 100.01 is already too much. 33.333 + 66.667 gives 100 exactly but
    // is refused for its third decimal. In the W3 case the shares add up, so the missing second
    // kind is the reason. The last two change a single field from the meter's 3 and 1.
    const Case cases[] = {
        {"WRNewKind1 = 'W2', WRNewKind2 = 'W3', WRNewRate = 50, WRNewRate1 = 30, WRNewRate2 = 20", true, ""},
        {"WRNewKind1 = 'W2', WRNewKind2 = 'W3', WRNewRate = 50, WRNewRate1 = 30, WRNewRate2 = 21", false,
         "水费比率不能大于100%！"},
        {"WRNewKind1 = 'W2', WRNewRate = 33.33, WRNewRate1 = 66.68", false, "水费比率不能大于100%！"},
        {"PRNewKind1 = 'P2', PRNewRate = 60, PRNewRate1 = 41", false, "污水处理费比率不能大于100%！"},
        {"WRNewKind2 = 'W3', WRNewRate = 50, WRNewRate2 = 50", false, "存在第三种用水类型时，第二种类型不能为空！"},
        {"WRNewKind1 = 'W2', WRNewRate = 33.333, WRNewRate1 = 66.667", false, "比率[33.333]最多两位小数!"},
        {"", false, "未作任何修改，请输入新的用水性质！"},
        {"NewPNumber = 4", true, ""},
        {"aARToll1 = 0", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const QString before = fileOf(k);
        const int r = raise(k, "C1", QString::fromUtf8(c.set));
        const QString answer = call(*li, k, r, 1);
        if (c.passes) {
            EXPECT_EQ(answer, QString());
            EXPECT_NE(fileOf(k), before);
            ASSERT_EQ(call(*li, k, r, 0), QString());
        } else {
            // The whole text is compared, so a case refused for another reason than its own fails.
            EXPECT_EQ(answer, QStringLiteral("proc:") + QString::fromUtf8(c.message));
        }
        // Holds on both paths: a refused audit never touched the meter, and a passed one has just
        // been undone. The next case depends on it.
        EXPECT_EQ(fileOf(k), before);
    }
    // 50/30/20 as stored: exact decimals.
    call(*li, k, raise(k, "C1", QString::fromUtf8(cases[0].set)), 1);
    EXPECT_EQ(stored("SELECT WRRate FROM CM_Meters WHERE MeterNo = 'C1-M'"), QStringLiteral("50"));
    EXPECT_EQ(stored("SELECT WRRate1 FROM CM_Meters WHERE MeterNo = 'C1-M'"), QStringLiteral("30"));
    EXPECT_EQ(stored("SELECT WRRate2 FROM CM_Meters WHERE MeterNo = 'C1-M'"), QStringLiteral("20"));
}

// Tries one and the same order under both price rules, so nothing but the rule can explain the
// different answers.
TEST_F(CustOrders, ArrearsStopAKindChangeUnderPriceRuleZero) {
    const KindCase& k = kKinds[2];
    // Three audited rows that are neither charged nor banked. They carry no amounts, so the count
    // in the refusal is one of rows and not of money.
    for (int ym : {202401, 202402, 202403})
        db.exec(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked) "
                               "VALUES (:ym, 'C1-M', 'C1', '01', 1, 0, 0)"),
                {{QStringLiteral("ym"), ym}});
    db.exec(QStringLiteral("UPDATE SY_Params SET PriceRule = 0"));
    const int r = raise(k);
    const QString before = fileOf(k);
    EXPECT_EQ(call(*li, k, r, 1), QStringLiteral("proc:该用户还有 3 笔欠费未缴,不能审核此记录!"));
    EXPECT_EQ(fileOf(k), before);
    db.exec(QStringLiteral("UPDATE SY_Params SET PriceRule = 1"));
    // The order refused above is audited now without being raised again, so the refusal left it in
    // a usable state.
    EXPECT_EQ(call(*li, k, r, 1), QString());
    // The charges already computed keep what they were computed with.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE Charged = 0")).toInt(), 3);
}

// Both sessions have the right and the company for the order, so a refusal can only come from the
// other one having been first.
TEST_F(CustOrders, TwoSessionsAuditingOneOrderChangeTheFileOnce) {
    auto wang = session(QStringLiteral("wang"));
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.proc);
        const QString before = fileOf(k);
        const int r = raise(k);
        // Both threads write to these counters, so they must be atomic.
        std::atomic<int> ok{0}, refused{0};
        // Each thread gets a connection of its own. The answer is only counted here, and the
        // assertions wait until both threads have ended.
        auto run = [&](ProviderConnection* c) {
            const QString answer = call(*c, k, r, 1);
            (answer.isEmpty() ? ok : refused)++;
        };
        std::thread a(run, li.get());
        std::thread b(run, wang.get());
        // Both joins must come before the counters are read and before li's connection is used
        // again for the unaudit.
        a.join();
        b.join();
        // Which session wins is left open; only the split of one success and one refusal is fixed.
        EXPECT_EQ(ok.load(), 1);
        EXPECT_EQ(refused.load(), 1);
        // One unaudit restores the file: it was changed once.
        ASSERT_EQ(call(*li, k, r, 0), QString());
        EXPECT_EQ(fileOf(k), before);
    }
}

} // namespace
