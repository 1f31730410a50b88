// The administration subsystem's trees, print-template and maintenance
// procedures through an in-process connection: the rows a small fixture
// gives, what the changing procedures write, and that a refused call
// writes nothing.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/schema/Schema.h"
#include "tests/support/TestDb.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace aq;
using aq::test::TestDb;

namespace {

// Calls the procedures by name and checks them in two ways: the returned packet, turned into text
// by lines(), or the tables themselves, read with direct SQL. SetUp fills a new database for each
// test and logs conn in as the administrator, so a test may change what it likes. Where rights
// matter, a test opens a second connection on the same database as another operator. Groups of
// refused calls are bracketed by row counts, taken before and compared after.
const QString kCashierPassword = QStringLiteral("li-pw");

class SystemProcedures : public ::testing::Test {
protected:
    void SetUp() override {
        // Companies 01 and 02 below the head, 03 deleted; areas, books and a
        // sub-area of 01; two operators of 01, one of them a cashier.
        for (const char* sql : {
                 "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                 "VALUES (1, '01', '城东分公司', '城东', 0)",
                 "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                 "VALUES (1, '02', '城西分公司', '城西', 0)",
                 "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                 "VALUES (1, '03', '撤销公司', '撤销', 1)",
                 "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('02', '北区', '', "
                 "'01')",
                 "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('01', '东区', '', "
                 "'01')",
                 "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('09', '西区', '', "
                 "'02')",
                 "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) "
                 "VALUES ('01', '02', '东二册', '', '')",
                 "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) "
                 "VALUES ('01', '01', '东一册', '', '')",
                 "INSERT INTO CM_SubArea (AreaCode, AreaName, AreaDesc, CompanyCode, CompCode) "
                 "VALUES ('A1', '花园小区', '', '01', '01')",
                 "INSERT INTO CM_SubArea (AreaCode, AreaName, AreaDesc, CompanyCode, CompCode) "
                 "VALUES ('B1', '别的小区', '', '02', '02')",
                 "INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                 "VALUES ('sf', '收费组', '1', '收费', '')",
                 "INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                 "VALUES ('li', 'sf', '李四', '收费组')",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', 1005002)",
                 "INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES ('li', 1005003)",
                 "INSERT INTO SY_Users (suUserCode, suUserName, suDesc, suComanyCode, suStates, "
                 "suChangePSWSelf, "
                 "suCompanyLists) VALUES ('zhang', '张三', '', '01', 0, 1, '')",
                 "INSERT INTO SY_Users (suUserCode, suUserName, suDesc, suComanyCode, suStates, "
                 "suChangePSWSelf, "
                 "suCompanyLists) VALUES ('wang', '王五', '', '01', 1, 1, '')",
                 "INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (1, '002', '建设银行')",
                 "INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (2, '001', '工商银行')",
             })
            db.exec(QString::fromUtf8(sql));
        // Apart from the others because the password hash is computed at run time and has to be
        // bound. Of the operators above, 'wang' belongs to company 01 too but has suStates 1, and
        // the user trees below leave that operator out.
        db.exec(
            QStringLiteral(
                "INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                "suStates, suChangePSWSelf, suCompanyLists) VALUES ('li', '李四', :p, '', '01', 0, 1, '')"),
            {{QStringLiteral("p"), server::hashPassword(kCashierPassword, true)}});
        conn = std::make_unique<LocalConnection>(db.location());
        // A fatal failure in SetUp keeps the test body from running, so no test starts without a
        // login.
        ASSERT_EQ(TestDb::loginAdmin(*conn), QStringLiteral("0"));
    }

    int count(const QString& sql) { return db.scalar(sql).toInt(); }

    // Rows as "v1|v2|..." texts, the packet's fields first.
    static QStringList lines(const DataPacket& d) {
        // The field line is there even when no row is, so an empty result is one line and not an
        // empty list. A null value becomes an empty text and cannot be told from one.
        QStringList out;
        QStringList names;
        for (const FieldDef& f : d.fields)
            names << f.name;
        out << names.join(u'|');
        for (const Row& r : d.rows) {
            QStringList v;
            // A bool would print as true or false, while the expected rows are written with 1 and
            // 0.
            for (const QVariant& x : r)
                v << (x.typeId() == QMetaType::Bool ? QString::number(x.toBool()) : x.toString());
            out << v.join(u'|');
        }
        return out;
    }

    static QString codeOf(const ServerError& e) { return e.code(); }

    // Declared before conn, so the connection is destroyed before the database it uses.
    TestDb db;
    std::unique_ptr<ProviderConnection> conn;
};

const char* const kAreaFields = "KeyID|CompanyCode|AreaBookCode|AreaOrBookName|AreaOrBook|ParentID";

TEST_F(SystemProcedures, TreesFromTheFixture) {
    struct Case {
        const char* procedure;
        // The mode comes last for SY_AreaTree. The operator before it may be left out, as in
        // {"01", 2}.
        QVariantList args;
        QStringList rows; // after the field line
        // A case without a fourth value gets the field line of the area trees.
        const char* fields = kAreaFields;
    };
    // In the area, company and user trees a row's last number is the KeyID of its parent, 0 for
    // the root, and the number before it tells the kind of row. So "3|01|01-01|东一册|2|2" is book 01
    // of area 01 and hangs below row 2, the area 东区. The fixture inserts area 02 before 01 and
    // book 02 before 01, so these rows also show that the result is sorted by code. Company 03,
    // marked deleted, must not appear, and the unknown company 99 gives no rows.
    const QList<Case> cases = {
        {"SY_AreaTree",
         {"00", "admin", 0},
         {"1|00|00|总公司|0|0", "2|01|01|城东分公司|0|1", "3|02|02|城西分公司|0|1"}},
        {"SY_AreaTree",
         {"01", "admin", 1},
         {"1|01|01|城东分公司|0|0", "2|01|01|东区|1|1", "3|01|02|北区|1|1"}},
        {"SY_AreaTree",
         {"01", 2},
         {"1|01|01|城东分公司|0|0", "2|01|01|东区|1|1", "3|01|01-01|东一册|2|2", "4|01|01-02|东二册|2|2",
          "5|01|02|北区|1|1"}},
        {"SY_AreaTree", {"02", "admin", 3}, {"1|02|02|城西分公司|0|0", "2|02|09|西区|1|1"}},
        {"SY_AreaTree",
         {"02", "admin", 5},
         {"1|02|02|城西分公司|0|0", "2|02|09|西区|1|1", "3|02|09|回收站|3|2", "4|02|09|已销户|4|2",
          "5|02|09|已拆表|5|2"}},
        {"SY_AreaTree",
         {"02", "admin", 4},
         {"1|02|02|城西分公司|0|0", "2|02|09|西区|1|1", "3|02|09|回收站|3|2", "4|02|09|已销户|4|2"}},
        {"SY_AreaTree", {"99", "admin", 3}, {}},
        {"SY_SubAreaTree", {"01", 1}, {"1|01|01|城东分公司|0|0", "2|01|A1|花园小区|1|1"}},
        {"SY_CompanyUserTree",
         {"01"},
         {"1|01|01|城东分公司|0|0", "2|01|li|李四|1|1", "3|01|zhang|张三|1|1"},
         "KeyID|CompanyCode|UserCode|CompOrUserName|CompOrUser|ParentID"},
        {"SY_CompanyUserTree",
         {"01", "1"},
         {"1|01|01|城东分公司|0|0", "2|01|li|李四|1|1"},
         "KeyID|CompanyCode|UserCode|CompOrUserName|CompOrUser|ParentID"},
        {"SY_GetBanksTree",
         {"bk_banks"},
         {"1||全部银行|0", "2|001|工商银行|1", "3|002|建设银行|1"},
         "id|BankCode|BankName|parentID"},
        {"SY_GetGroupFuncAll",
         {"sf", 1005},
         {"sf|1005001|参数设置导航|1005||1|0", "sf|1005002|编码规则|1005||1|1",
          "sf|1005003|用户管理|1005||1|0", "sf|1005004|抄表管理|1005||1|0", "sf|1005005|费用管理|1005||1|0",
          "sf|1005006|收费管理|1005||1|0", "sf|1005007|营业厅收费|1005||1|0", "sf|1005008|银行业务|1005||1|0",
          "sf|1005009|预收款业务|1005||1|0"},
         "GroupCode|FunCode|FunName|TopFunCode|Desc|IsFunction|HasFun"},
        {"SY_GetAuditDetail",
         {"00", "system"},
         {},
         "RecNo|sType|FunCode|CreateDate|CreateUser|CustID|CustName|CustAddr|CustPhone|sDesc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2")
                         .arg(QString::fromLatin1(c.procedure), QVariant(c.args).toStringList().join(u','))
                         .toStdString());
        QStringList expected{QString::fromLatin1(c.fields)};
        expected << c.rows;
        // One comparison covers field names, their order, the row count and every value. The banks
        // show why row order matters: RecNo 1 is code 002, yet 001 comes first.
        EXPECT_EQ(lines(conn->callProcedure(QString::fromLatin1(c.procedure), c.args).data), expected);
    }

    // The special-rights tree of one operator marks only its own grants.
    const QStringList own = lines(conn->callProcedure(QStringLiteral("SY_GetUserFuncs"), {"li", 1005}).data);
    ASSERT_EQ(own.size(), 10);
    EXPECT_EQ(own[0], QStringLiteral("UserCode|FunCode|FunName|TopFunCode|Desc|IsFunction|HasFun"));
    // 'li' holds 1005002 only through the group 'sf', so this tree shows 0 for it; 1005003 is
    // granted to the operator directly and shows 1. The group's tree above has it the other way
    // round.
    EXPECT_EQ(own[2], QStringLiteral("li|1005002|编码规则|1005||1|0"));
    EXPECT_EQ(own[3], QStringLiteral("li|1005003|用户管理|1005||1|1"));

    // Bad arguments: an unknown mode, a table that has no tree, a tree whose
    // table is not in this schema yet.
    struct Refusal {
        const char* procedure;
        QVariantList args;
        const char* code;
    };
    // The cases above use the modes 0 to 5, so 6 is the first unknown one. A table name with a
    // second statement behind it is refused as a bad argument, and so is month 13.
    const QList<Refusal> refusals = {
        {"SY_AreaTree", {"01", "admin", 6}, "args"},
        {"SY_GetBanksTree", {"SY_Users"}, "args"},
        {"SY_GetComDateTree", {"SY_Users; drop table SY_Users", 2024, 1, "01"}, "args"},
        {"SY_GetComDateTree", {"CM_EditInfo", 2024, 13, "01"}, "args"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.procedure);
        try {
            conn->callProcedure(QString::fromLatin1(r.procedure), r.args);
            ADD_FAILURE() << "accepted";
        } catch (const ServerError& e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(r.code));
        }
    }
}

TEST_F(SystemProcedures, PrintTemplatesKeepOneDefaultPerFormAndCompany) {
    auto call = [this](const char* name, const QVariantList& args) {
        conn->callProcedure(QString::fromLatin1(name), args);
    };
    // Ids are given out by the database, so templates are found by title. Each title in this test
    // therefore occurs once.
    auto idOf = [this](const char* title) {
        return db
            .scalar(QStringLiteral("SELECT ID FROM SY_Reports WHERE RepTitle = :t"),
                    {{QStringLiteral("t"), QString::fromUtf8(title)}})
            .toInt();
    };
    // The order matters: 乙 comes after 甲 for the same form and company and takes the default from
    // it. The text "null" as company is stored as an empty code, which makes the third template a
    // default of its own beside that of company 01.
    call("SY_NewReports", {"01", "TFrm", "甲", "甲.rmf", "1", "1", "0", "1"});
    call("SY_NewReports", {"01", "TFrm", "乙", "乙.rmf", "1", "0", "0", "0"});
    call("SY_NewReports", {"null", "TFrm", "共用", "共用.rmf", "1", "0", "0", "0"});
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM SY_Reports WHERE IsDefault = 1 AND CompCode = '01'")), 1);
    EXPECT_EQ(idOf("乙"),
              db.scalar(QStringLiteral("SELECT ID FROM SY_Reports WHERE IsDefault = 1 AND CompCode = '01'"))
                  .toInt());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Reports WHERE CompCode = '' AND IsDefault = 1 "
                                   "AND ReportPath = '共用.rmf' AND IsSaveDB = 0")),
              1);

    // Renaming makes "甲" the default again and moves nothing else.
    call("SY_ReNameReports", {idOf("甲"), "甲二", "01", "1", "0", "1", "1", "1"});
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM SY_Reports WHERE RepTitle = '甲二' AND IsDefault = 1 "
                             "AND Preview = 0 AND ShowProgress = 1 AND IsSaveDB = 1")),
        1);
    // 乙 loses the default to its neighbour in company 01, while 共用 with its empty company code
    // keeps its own.
    EXPECT_EQ(count(QStringLiteral("SELECT IsDefault FROM SY_Reports WHERE RepTitle = '乙'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT IsDefault FROM SY_Reports WHERE RepTitle = '共用'")), 1);

    // A copy carries the body to another company and is not the default.
    const QByteArray body("\x00\x01template\xff", 12);
    db.exec(QStringLiteral("UPDATE SY_Reports SET Report = :b WHERE RepTitle = '甲二'"),
            {{QStringLiteral("b"), body}});
    call("SY_CopyReports", {idOf("甲二"), "丙", "02"});
    // The conditions on company, form and flags are part of the query, so a copy with a wrong flag
    // finds no row and fails the comparison. IsSaveDB is 1 in the source and goes along.
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT Report FROM SY_Reports WHERE RepTitle = '丙' AND CompCode = '02' "
                                 "AND FrmName = 'TFrm' AND IsDefault = 0 AND IsSaveDB = 1"))
            .toByteArray(),
        body);

    call("SY_DelReports", {idOf("乙")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Reports WHERE FrmName = 'TFrm'")), 3);
    // Unknown ids, a title of blanks only and an empty form name: each is refused, and the count
    // below must still be 3, for 甲二, 共用 and 丙.
    for (const auto& [name, args] : QList<std::pair<const char*, QVariantList>>{
             {"SY_DelReports", {999}},
             {"SY_ReNameReports", {999, "x", "01", "0", "0", "0", "0", "0"}},
             {"SY_CopyReports", {idOf("丙"), "  ", "01"}},
             {"SY_NewReports", {"01", "", "x", "x.rmf", "0", "0", "0", "0"}}}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(conn->callProcedure(QString::fromLatin1(name), args), ServerError);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Reports WHERE FrmName = 'TFrm'")), 3);
}

TEST_F(SystemProcedures, DictionaryAndLogHistory) {
    conn->callProcedure(QStringLiteral("SY_GetTables"), {});
    // Every table and view, and the root "AllTable" above them.
    const int tables = int(server::Catalog::current().tables().size()) + 1;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Tables")), tables);
    EXPECT_EQ(count(QStringLiteral("SELECT stcPK FROM SY_TableColumns WHERE stcTableName = 'CM_Files' "
                                   "AND stcColumnName = 'RecNo'")),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT stcLength FROM SY_TableColumns WHERE stcTableName = 'CM_Files' "
                                   "AND stcColumnName = 'CustID'")),
              18);
    // A second run keeps ids and descriptions and drops what the schema lacks.
    db.exec(QStringLiteral("UPDATE SY_Tables SET stTableDesc = '用户档案' WHERE stTableName = 'CM_Files'"));
    db.exec(QStringLiteral(
        "UPDATE SY_TableColumns SET stcColumnDesc = '用户编号' WHERE stcTableName = 'CM_Files' "
        "AND stcColumnName = 'CustID'"));
    // 'Gone' is not a table of the schema. If the second run left it, the count would be one above
    // tables.
    db.exec(QStringLiteral(
        "INSERT INTO SY_Tables (stParentID, stTableName, stTableDesc, stDesc) VALUES (0, 'Gone', '', '')"));
    // Read before the second run. The check after it finds the column by its new description, so
    // it proves at once that the text and the id were kept.
    const int columnId =
        count(QStringLiteral("SELECT stcID FROM SY_TableColumns WHERE stcTableName = 'CM_Files' "
                             "AND stcColumnName = 'CustID'"));
    conn->callProcedure(QStringLiteral("SY_GetTables"), {});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Tables")), tables);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Tables WHERE stTableDesc = '用户档案'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT stcID FROM SY_TableColumns WHERE stcColumnDesc = '用户编号'")),
              columnId);

    conn->callMethod(
        QStringLiteral("AddSysLogs"),
        {0, QStringLiteral("admin"), QStringLiteral("1011"), QString(), QString(), QStringLiteral("结转")},
        nullptr);
    const int id = count(QStringLiteral("SELECT MAX(slLogID) FROM SY_Logs"));
    // The same id is moved successfully on the next line, so this refusal is due to the second
    // argument, and it left the entry in place.
    EXPECT_THROW(conn->callProcedure(QStringLiteral("SY_LogsDataMove"), {id, 1}), ServerError);
    conn->callProcedure(QStringLiteral("SY_LogsDataMove"), {id, 0});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slLogID = %1").arg(id)), 0);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM SY_LogsHistory WHERE slLogID = %1 AND slDesc = '结转' "
                             "AND slUserCode = 'admin'")
                  .arg(id)),
        1);
    EXPECT_THROW(conn->callProcedure(QStringLiteral("SY_LogsDataMove"), {id, 0}), ServerError);

    // Only stock bills may be deleted this way, and only bills that exist.
    for (const auto& [table, code] :
         QList<std::pair<const char*, const char*>>{{"SY_Users", "args"}, {"CK_InBillMaster", "proc"}}) {
        // The codes differ: "args" for a table outside the permitted ones, "proc" for a permitted
        // table without such a bill. The key 'admin' exists in SY_Users, so a deletion there would
        // show in the count below.
        try {
            conn->callProcedure(QStringLiteral("SY_DelDATA"),
                                {QString::fromLatin1(table), QStringLiteral("admin")});
            ADD_FAILURE() << table;
        } catch (const ServerError& e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(code));
        }
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Users WHERE suUserCode = 'admin'")), 1);
}

TEST_F(SystemProcedures, WithoutTheRightNothingChanges) {
    // Template and log entry are created first, so the refused calls below can aim at rows that
    // exist.
    conn->callProcedure(QStringLiteral("SY_NewReports"), {"01", "TFrm", "甲", "甲.rmf", "1", "1", "0", "1"});
    conn->callMethod(
        QStringLiteral("AddSysLogs"),
        {0, QStringLiteral("admin"), QStringLiteral("1"), QString(), QString(), QStringLiteral("x")},
        nullptr);
    const int reportId = count(QStringLiteral("SELECT ID FROM SY_Reports"));
    const int logId = count(QStringLiteral("SELECT MAX(slLogID) FROM SY_Logs"));
    // Four counts packed into one number: 1 template, 3 log entries, no tables and no history give
    // 1030000. Counts do not show a change inside a row, so the template itself is checked again
    // at the end.
    const QString snapshot = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM SY_Reports) * 1000000 + (SELECT COUNT(*) FROM SY_Logs) * 10000 + "
        "(SELECT COUNT(*) FROM SY_Tables) * 100 + (SELECT COUNT(*) FROM SY_LogsHistory)");
    // Taken before the cashier logs in, so the login must not add to these tables either.
    const int before = count(snapshot);

    // The cashier holds none of the rights these need.
    auto cashier = std::make_unique<LocalConnection>(db.location());
    ASSERT_EQ(TestDb::login(*cashier, QStringLiteral("li"), kCashierPassword), QStringLiteral("0"));
    // This test creates no bill RK001, and the administrator gets "proc" for a missing bill. The
    // code "auth" here shows that the right is checked before the bill is looked up.
    const QList<std::pair<const char*, QVariantList>> calls = {
        {"SY_NewReports", {"01", "TFrm", "乙", "乙.rmf", "1", "0", "0", "0"}},
        {"SY_ReNameReports", {reportId, "乙", "02", "0", "0", "0", "0", "0"}},
        {"SY_CopyReports", {reportId, "丙", "02"}},
        {"SY_DelReports", {reportId}},
        {"SY_GetTables", {}},
        {"SY_LogsDataMove", {logId, 0}},
        {"SY_DelDATA", {"CK_InBillMaster", "RK001"}},
        {"SY_GetGroupFuncAll", {"admin", 10}},
        {"SY_GetUserFuncs", {"admin", 10}},
    };
    for (const auto& [name, args] : calls) {
        SCOPED_TRACE(name);
        try {
            cashier->callProcedure(QString::fromLatin1(name), args);
            ADD_FAILURE() << "accepted";
        } catch (const ServerError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("auth"));
        }
    }
    EXPECT_EQ(count(snapshot), before);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM SY_Reports WHERE RepTitle = '甲' AND CompCode = '01' "
                             "AND IsDefault = 1")),
        1);
    // Its own special rights it may read.
    EXPECT_EQ(cashier->callProcedure(QStringLiteral("SY_GetUserFuncs"), {"li", 1005}).data.rows.size(), 9);
}

TEST_F(SystemProcedures, OperatorsAndGroupsAreSavedWholeOrNotAtAll) {
    auto save = [&](ProviderConnection& c, const QVariantList& args) { c.callProcedure(QStringLiteral("SY_SaveUser"), args); };
    // A new operator in the cashiers' group with one special right; company
    // lists keep each code once and never the operator's own company.
    save(*conn, {"A", "a01", "甲一", "说明", "01", 0, 1, "02;01;02;", "pw-a01", "sf;1", "1005004"});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT suCompanyLists FROM SY_Users WHERE suUserCode = 'a01'")).toString(),
              QStringLiteral("02;"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_UserGroups WHERE sugUserCode = 'a01'")), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sugGroupName FROM SY_UserGroups WHERE sugUserCode = 'a01'")).toString(),
              QStringLiteral("收费组"));
    auto a01 = std::make_unique<LocalConnection>(db.location());
    EXPECT_EQ(TestDb::login(*a01, QStringLiteral("a01"), QStringLiteral("pw-a01"), QStringLiteral("02-00-00-00-00-07"),
                            QStringLiteral("PC7")),
              QStringLiteral("0"));
    // One right through the group, 1005002, and one granted directly, 1005004.
    EXPECT_EQ(a01->callProcedure(QStringLiteral("SY_GetUserFuncList"), {"a01"}).data.rows.size(), 2);

    // Refusals change nothing: a bad group in the list, a right that does
    // not exist, an illegal code, a duplicate, an operator without the right.
    const QString snapshot = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM SY_Users) * 10000 + (SELECT COUNT(*) FROM SY_UserGroups) * 100 + "
        "(SELECT COUNT(*) FROM SY_UserFunc)");
    // Users weigh 10000, memberships 100 and rights 1: 5 users, 3 memberships and 2 rights give
    // 50302.
    const int before = count(snapshot);
    // The unknown group stands behind a valid one: the whole list has to be good before any of it
    // counts. "A01" clashes with a01, since codes that differ only in case are taken as the same
    // operator.
    const QList<std::pair<const char*, QVariantList>> refused = {
        {"unknown group", {"M", "a01", "甲一", "", "01", 0, 1, "", "", "sf;nosuch", ""}},
        {"unknown right", {"M", "a01", "甲一", "", "01", 0, 1, "", "", "sf", "999"}},
        {"illegal code", {"A", "a=1", "甲", "", "01", 0, 1, "", "pw", "", ""}},
        {"existing code", {"A", "A01", "甲", "", "01", 0, 1, "", "pw", "", ""}},
        {"no company", {"A", "a02", "甲", "", "", 0, 1, "", "pw", "", ""}},
        {"empty password", {"A", "a02", "甲", "", "01", 0, 1, "", "", "", ""}},
        {"password too long", {"A", "a02", "甲", "", "01", 0, 1, "", QString(21, u'x'), "", ""}},
    };
    for (const auto& [name, args] : refused) {
        SCOPED_TRACE(name);
        EXPECT_THROW(save(*conn, args), ServerError);
    }
    try {
        // a01 holds 1005002 and 1005004, and neither allows saving operators, not even the
        // caller's own entry.
        save(*a01, {"M", "a01", "甲一", "", "01", 0, 1, "", "", "admin", ""});
        ADD_FAILURE() << "an operator without the right gave himself the administrators' group";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("auth"));
    }
    EXPECT_EQ(count(snapshot), before);

    // Edit: memberships and rights replaced, password untouched.
    save(*conn, {"M", "a01", "甲一改", "", "01", 0, 0, "", "ignored", "", "1005003;1005004"});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_UserGroups WHERE sugUserCode = 'a01'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_UserFunc WHERE sufUserCode = 'a01'")), 2);
    auto again = std::make_unique<LocalConnection>(db.location());
    a01.reset();
    EXPECT_EQ(TestDb::login(*again, QStringLiteral("a01"), QStringLiteral("pw-a01"), QStringLiteral("02-00-00-00-00-07"),
                            QStringLiteral("PC7")),
              QStringLiteral("0"));

    // A group with its members and rights; the administrators keep 1004.
    auto group = [&](const QVariantList& args) { conn->callProcedure(QStringLiteral("SY_SaveGroup"), args); };
    // The call names no parent; the server puts a new group below the root '1'.
    group({"A", "cb", "抄表组", "抄表", "", "", ""});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sgGroupParent FROM SY_Groups WHERE sgGroupCode = 'cb'")).toString(),
              QStringLiteral("1"));
    group({"M", "cb", "抄表组", "抄表", "", "zhang;a01", "1005004"});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_UserGroups WHERE sugGroupCode = 'cb'")), 2);
    const int groupsBefore = count(QStringLiteral("SELECT COUNT(*) FROM SY_UserGroups"));
    EXPECT_THROW(group({"M", "cb", "抄表组", "抄表", "", "zhang;ghost", "1005004"}), ServerError);
    // This edit has an empty member list. Had it gone through, cb would have lost its two members
    // and the count below would be two lower. What is refused is the changed type.
    EXPECT_THROW(group({"M", "cb", "抄表组", "巡检", "", "", ""}), ServerError);
    // The rights given here leave out 1004, which the administrators' group has to keep.
    EXPECT_THROW(group({"M", "admin", "管理员", "管理", "", "admin", "1005"}), ServerError);
    EXPECT_THROW(group({"M", "1", "根", "管理", "", "", ""}), ServerError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_UserGroups")), groupsBefore);
}

TEST_F(SystemProcedures, PasswordsAreResetWithTheRightAndChangedWithTheOldOne) {
    auto cashier = std::make_unique<LocalConnection>(db.location());
    ASSERT_EQ(TestDb::login(*cashier, QStringLiteral("li"), kCashierPassword), QStringLiteral("0"));
    // A reset is the administrator's, also for one's own password.
    EXPECT_THROW(cashier->callProcedure(QStringLiteral("SY_SetUserPassword"), {"li", "new-li"}), ServerError);
    // The own change needs the old password, checked on the server.
    try {
        cashier->callMethod(QStringLiteral("ChangeOwnPassword"), {QStringLiteral("wrong"), QStringLiteral("new-li")});
        ADD_FAILURE() << "changed with a wrong old password";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("旧密码输入不正确,请核对后重新输入。"));
    }
    cashier->callMethod(QStringLiteral("ChangeOwnPassword"), {kCashierPassword, QStringLiteral("new-li")});
    // Shows that the change took effect: the old password, valid one line above, is refused now.
    EXPECT_THROW(cashier->callMethod(QStringLiteral("ChangeOwnPassword"), {kCashierPassword, QStringLiteral("x")}),
                 ServerError)
        << "the second change needs the new password as the old one";
    // The earlier session ends before each new login, so every password is tried on a fresh
    // connection.
    cashier.reset();
    auto next = std::make_unique<LocalConnection>(db.location());
    EXPECT_EQ(TestDb::login(*next, QStringLiteral("li"), QStringLiteral("new-li")), QStringLiteral("0"));
    next.reset();
    // The administrator resets it.
    conn->callProcedure(QStringLiteral("SY_SetUserPassword"), {"li", "reset-li"});
    auto after = std::make_unique<LocalConnection>(db.location());
    EXPECT_EQ(TestDb::login(*after, QStringLiteral("li"), QStringLiteral("reset-li")), QStringLiteral("0"));
    EXPECT_THROW(conn->callProcedure(QStringLiteral("SY_SetUserPassword"), {"li", ""}), ServerError);
}

} // namespace
