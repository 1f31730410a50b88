// The copies of bank layout rows and answer codes to another bank and
// company, the lists of shared and company rows, and the unique answer code,
// on both backends through an in-process connection.

#include "MainFrm/bank/BankFileEngine.h"
#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

using namespace aq;
using aq::test::TestDb;

namespace {

// Calls the copy procedures for bank layout rows and answer codes through a local connection and
// counts what the tables hold afterwards. SetUp seeds two banks, two companies, shared and company
// rows and a clerk with limited rights, then logs in as the administrator. Most calls run in that
// session; the last test opens a second one for the clerk on the same database. A NULL or an empty
// company marks a shared row, and a copy that meets its own earlier result must not add a second
// one. The password here is hashed in SetUp and typed in again for the clerk's login.
const QString kClerkPassword = QStringLiteral("zhang-pw");

// Each test gets a fresh fixture object and its own run of SetUp, so rows copied by one test do
// not enter the counts of another.
class BankCopy : public ::testing::Test {
protected:
    void SetUp() override {
        // Banks A and B; companies 01 and 02; layout rows of bank A: two
        // shared, one of company 02; shared codes of bank A. The clerk zhang
        // of 01 holds the list rights but works in 01 only.
        for (const char* sql : {
                 "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                 "VALUES (1, '01', '城东分公司', '城东', 0)",
                 "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                 "VALUES (1, '02', '城西分公司', '城西', 0)",
                 "INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (1, 'A', '工商银行')",
                 "INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (2, 'B', '建设银行')",
                 "INSERT INTO BK_FormatOut (BankCode, CompCode, ColSeq, ColName, ColDesc, DataType, ColLength, "
                 "Decimal, ColAlign, SpaceFill, DecimalPoint, outDesc, DateFormat, EndStr) VALUES "
                 "('A', NULL, 1, '客户号', '[用户编号]', '字符型', 10, 0, '左对齐', '无', 0, '', 'YYYYMMDD', '|')",
                 "INSERT INTO BK_FormatOut (BankCode, CompCode, ColSeq, ColName, ColDesc, DataType, ColLength, "
                 "Decimal, ColAlign, SpaceFill, DecimalPoint, outDesc, DateFormat, EndStr) VALUES "
                 "('A', '', 2, '金额', '[应扣金额]', '数值型', 10, 0, '右对齐', '0', 0, '', 'YYYYMMDD', '|')",
                 "INSERT INTO BK_FormatOut (BankCode, CompCode, ColSeq, ColName, ColDesc, DataType, ColLength, "
                 "Decimal, ColAlign, SpaceFill, DecimalPoint, outDesc, DateFormat, EndStr) VALUES "
                 "('A', '02', 1, '账号', '[银行帐号]', '字符型', 20, 0, '左对齐', '无', 0, '', 'YYYYMMDD', '#9')",
                 "INSERT INTO BK_Flags (BanksCode, BankFlag, bkDesc, IsSucceed, CompCode) "
                 "VALUES ('A', '0000', '扣款成功', 1, NULL)",
                 "INSERT INTO BK_Flags (BanksCode, BankFlag, bkDesc, IsSucceed, CompCode) "
                 "VALUES ('A', '0001', '余额不足', 0, NULL)",
                 "INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                 "VALUES ('yw', '业务组', '1', '业务', '')",
                 "INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                 "VALUES ('zhang', 'yw', '张三', '业务组')",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('yw', 5204)",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('yw', 5204001)",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('yw', 5206)",
             })
            db.exec(QString::fromUtf8(sql));
        // Kept out of the list above because the hash is computed at run time and bound as a
        // parameter.
        db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                               "suStates, suChangePSWSelf, suCompanyLists) VALUES ('zhang', '张三', :p, '', '01', 0, 1, '')"),
                {{QStringLiteral("p"), server::hashPassword(kClerkPassword, true)}});
        conn = std::make_unique<LocalConnection>(db.location());
        // A fatal failure in SetUp keeps the test body from running, so no test works on without a
        // session.
        ASSERT_EQ(TestDb::loginAdmin(*conn), QStringLiteral("0"));
    }

    // Record numbers are looked up, not assumed. The condition is inserted as SQL text and should
    // match a single row, since one value is read.
    int recNo(const char* table, const char* where) {
        return db.scalar(QStringLiteral("SELECT RecNo FROM %1 WHERE %2").arg(QString::fromLatin1(table), QString::fromUtf8(where)))
            .toInt();
    }
    int count(const QString& sql) { return db.scalar(sql).toInt(); }
    // Turns a refused call into code:message, for example text starting with auth:, and gives an
    // empty string when the call succeeds. A check for a prefix therefore also fails if the server
    // lets the call through.
    QString refusal(ProviderConnection& c, const QString& procedure, const QVariantList& args) {
        try {
            c.callProcedure(procedure, args);
        } catch (const ServerError& e) {
            return e.code() + u':' + e.message();
        }
        return QString();
    }

    // Declared before conn: members are destroyed in reverse order, so the connection is closed
    // before its database goes away.
    TestDb db;
    std::unique_ptr<LocalConnection> conn;
};

TEST_F(BankCopy, TwoRowsToTheSharedRowsOfAnotherBank) {
    // The company condition is needed, because bank A has a second row numbered 1 that belongs to
    // company 02.
    const int first = recNo("BK_FormatOut", "BankCode = 'A' AND ColSeq = 1 AND CompCode IS NULL");
    const int second = recNo("BK_FormatOut", "BankCode = 'A' AND ColSeq = 2");
    // "共用" travels as "null" and is stored as NULL; copying again replaces.
    for (int round = 0; round < 2; ++round) {
        // The arguments are the source record, the target bank, the target company and the column
        // number for the copy. Two rounds make four calls, and two rows must remain.
        conn->callProcedure(QStringLiteral("BK_CopyBK_FormatOut"), {first, QStringLiteral("B"), QStringLiteral("null"), 1});
        // This source row holds an empty company instead of NULL, yet its copy is counted below
        // among the rows with NULL.
        conn->callProcedure(QStringLiteral("BK_CopyBK_FormatOut"), {second, QStringLiteral("B"), QStringLiteral("null"), 2});
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BK_FormatOut WHERE BankCode = 'B' AND CompCode IS NULL")), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ColDesc FROM BK_FormatOut WHERE BankCode = 'B' AND ColSeq = 2")).toString(),
              QString::fromUtf8("[应扣金额]"));
}

TEST_F(BankCopy, ListsAndTheRunsRows) {
    const int first = recNo("BK_FormatOut", "BankCode = 'A' AND ColSeq = 1 AND CompCode IS NULL");
    // Number 5 is used by no seeded row, so the copy can be told apart from its source, shared row
    // 1.
    conn->callProcedure(QStringLiteral("BK_CopyBK_FormatOut"), {first, QStringLiteral("A"), QStringLiteral("01"), 5});
    const DataPacket shared =
        conn->open(QStringLiteral("BK_FormatOut.shared"), {{QStringLiteral("bank"), QStringLiteral("A")}});
    // One of the two has a NULL company and the other an empty one; the new row of 01 must not be
    // among them.
    EXPECT_EQ(shared.rows.size(), 2);
    const DataPacket own = conn->open(QStringLiteral("BK_FormatOut.company"),
                                      {{QStringLiteral("bank"), QStringLiteral("A")}, {QStringLiteral("company"), QStringLiteral("02")}});
    EXPECT_EQ(own.rows.size(), 1);
    // The run's rows: company 01 has one row of its own now, company 02 one.
    const DataPacket run = conn->open(QStringLiteral("BK_FormatOut.forRun"),
                                      {{QStringLiteral("bank"), QStringLiteral("A")}, {QStringLiteral("company"), QStringLiteral("01")}});
    QList<bank::LayoutRow> rows;
    // The packet gives values by position, so the positions are found by field name first, in
    // lower case so that a backend's spelling of the names does not matter.
    int seqAt = -1, compAt = -1, descAt = -1, bankAt = -1;
    for (int i = 0; i < run.fields.size(); ++i) {
        const QString n = run.fields[i].name.toLower();
        if (n == u"colseq") seqAt = i;
        if (n == u"compcode") compAt = i;
        if (n == u"coldesc") descAt = i;
        if (n == u"bankcode") bankAt = i;
    }
    for (const auto& r : run.rows) {
        bank::LayoutRow l;
        // Codes are trimmed so that padding blanks cannot spoil the comparison with A and 01; the
        // description is taken as it is.
        l.bankCode = r.value(bankAt).toString().trimmed();
        l.compCode = r.value(compAt).toString().trimmed();
        l.colSeq = r.value(seqAt).toInt();
        l.colDesc = r.value(descAt).toString();
        rows << l;
    }
    // The answer must be row 5 alone: the shared rows 1 and 2 are not mixed in once the company
    // has a row of its own.
    const auto picked = bank::FindBankLayout(rows, QStringLiteral("A"), QStringLiteral("01"));
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0].colSeq, 5);
    // The text comes from shared row 1, so the copy kept the content and changed the company and
    // the number.
    EXPECT_EQ(picked[0].colDesc, QString::fromUtf8("[用户编号]"));
}

TEST_F(BankCopy, CodesStayUniqueAndRefusalsWriteNothing) {
    // Looked up before any copy is made, while bank A's row is still the only one with 0000.
    const int ok = recNo("BK_Flags", "BankFlag = '0000'");
    conn->callProcedure(QStringLiteral("BK_CopyBackCodes"), {ok, QStringLiteral("B"), QStringLiteral("02"), QStringLiteral("0000")});
    // The same call again must succeed and still leave one row; an error thrown here would fail
    // the test.
    conn->callProcedure(QStringLiteral("BK_CopyBackCodes"), {ok, QStringLiteral("B"), QStringLiteral("02"), QStringLiteral("0000")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BK_Flags WHERE BanksCode = 'B' AND CompCode = '02'")), 1);
    // A second shared "0001" of bank A is refused by the unique index, NULL
    // and empty company counting as one set.
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO BK_Flags (BanksCode, BankFlag, bkDesc, IsSucceed, CompCode) "
                                        "VALUES ('A', '0001', 'x', 0, '')")),
                 std::runtime_error);

    const int layout = recNo("BK_FormatOut", "BankCode = 'A' AND ColSeq = 2");
    const int other = recNo("BK_FormatOut", "CompCode = '02'");
    // Taken before the first refused call and compared after the clerk's, so any row written by
    // one of them would show.
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM BK_FormatOut"));
    // The expected code separates two kinds of refusal: proc for a record, bank or company that
    // does not exist, and args for a value of the wrong type, such as text where the record number
    // belongs.
    struct Case {
        const char* what;
        const char* procedure;
        QVariantList args;
        const char* code;
    } cases[] = {
        {"unknown row", "BK_CopyBK_FormatOut", {9999, QStringLiteral("B"), QStringLiteral("null"), 1}, "proc"},
        {"unknown bank", "BK_CopyBK_FormatOut", {layout, QStringLiteral("Z"), QStringLiteral("null"), 1}, "proc"},
        {"unknown company", "BK_CopyBK_FormatOut", {layout, QStringLiteral("B"), QStringLiteral("77"), 1}, "proc"},
        {"record number not a number", "BK_CopyBK_FormatOut", {QStringLiteral("1 OR 1=1"), QStringLiteral("B"), QStringLiteral("null"), 1}, "args"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The colon belongs to the comparison, so the whole code has to match and not just its
        // beginning.
        EXPECT_TRUE(refusal(*conn, QString::fromLatin1(c.procedure), c.args).startsWith(QString::fromLatin1(c.code) + u':'));
    }
    // The clerk of 01 may not copy into or out of company 02, nor copy codes.
    LocalConnection clerk(db.location());
    ASSERT_EQ(TestDb::login(clerk, QStringLiteral("zhang"), kClerkPassword), QStringLiteral("0"));
    EXPECT_TRUE(refusal(clerk, QStringLiteral("BK_CopyBK_FormatOut"), {layout, QStringLiteral("B"), QStringLiteral("02"), 2})
                    .startsWith(u"auth:"));
    // The target is the clerk's own company, so the refusal comes from the source row, which
    // belongs to 02.
    EXPECT_TRUE(refusal(clerk, QStringLiteral("BK_CopyBK_FormatOut"), {other, QStringLiteral("B"), QStringLiteral("01"), 1})
                    .startsWith(u"auth:"));
    // Neither company 01 nor the shared source is the obstacle here: the functions granted to
    // group yw do not include copying codes.
    EXPECT_TRUE(refusal(clerk, QStringLiteral("BK_CopyBackCodes"), {ok, QStringLiteral("B"), QStringLiteral("01"), QStringLiteral("0000")})
                    .startsWith(u"auth:"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BK_FormatOut")), before);
    // The same clerk and source row as in the first refusal, now with company 01 as the target. It
    // goes through, which ties that refusal to the company. It has to follow the count above,
    // because it adds a row.
    clerk.callProcedure(QStringLiteral("BK_CopyBK_FormatOut"), {layout, QStringLiteral("B"), QStringLiteral("01"), 2});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BK_FormatOut WHERE BankCode = 'B' AND CompCode = '01'")), 1);
}

} // namespace
