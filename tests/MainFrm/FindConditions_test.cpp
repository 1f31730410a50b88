// The find dialog's rows as the condition the server applies, and the SQL
// and bound values the server composes from it (SQLite's form).

#include "MainFrm/Common/FindConditions.h"
#include "platform/appserver/core/StatementRunner.h"
#include "platform/catalog/StatementCatalog.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq;

namespace {

// A row refers to its field by position in this list, and the tests use the bare numbers: 0 is the
// name, 1 the amount, 2 the small integer, 3 the date, 4 the integer. New fields belong at the
// end.
const QList<FindField> kFields{
    {QStringLiteral("CustName"), QStringLiteral("用户名称"), FieldType::String},
    {QStringLiteral("Amount"), QStringLiteral("金额"), FieldType::Decimal},
    {QStringLiteral("Persons"), QStringLiteral("人口"), FieldType::SmallInt},
    {QStringLiteral("CreateDate"), QStringLiteral("日期"), FieldType::Date},
    {QStringLiteral("RecNo"), QStringLiteral("编号"), FieldType::Integer},
};

// The SQL the server composes for a condition on a statement with those columns.
QString sqlOf(const Condition& where, QVariantMap& bound) {
    // Runs the server's own composer over a trivial statement, so the tests compare the final SQL
    // and not just the condition tree. The bound values come back through the second parameter.
    statements::Statement s;
    s.name = QStringLiteral("find");
    s.sql = QStringLiteral("SELECT * FROM T");
    QList<FieldDef> columns;
    for (const FindField& f : kFields)
        columns << FieldDef{f.name, f.type};
    // The company column is not offered as a find field, but the company condition names it, so it
    // is added to the columns given to the composer.
    columns << FieldDef{QStringLiteral("CompCode"), FieldType::String};
    const auto& dialect = server::Dialect::forBackend(server::DbConfig::Backend::Sqlite);
    return server::composeSelect(dialect, s, RowQuery{where, {}}, columns, bound);
}

// The values contain Chinese text, hence UTF-8. A logic of 0 joins the row to the next one with
// AND, 1 with OR, and -1 means that no joint was chosen.
FindRow row(int field, int op, const char* value, int logic = -1) {
    return FindRow{field, op, QString::fromUtf8(value), logic};
}

} // namespace

TEST(FindConditions, RowsBecomeBoundConditionsWithSqlPrecedence) {
    using F = FindConditions;
    struct Case {
        const char* name;
        QList<FindRow> rows;
        QString company;
        QString where;
        QVariantList values;
    };
    // Like wraps its value in wildcards, while Not Like binds it as typed. In the third case the
    // rows "1 AND 2 OR date" must group as (1 AND 2) OR date. A company is placed in front and the
    // rows are bracketed behind it, so their OR cannot reach other companies. A row with field -1
    // is skipped, and the joint of the row before it then leads nowhere and is dropped.
    const Case cases[] = {
        {"like and a number, company first",
         {row(0, F::Like, "王", 0), row(1, F::Gt, "100")},
         QStringLiteral("01"),
         QStringLiteral("(aq_q.CompCode = :aq_w0) AND ((aq_q.CustName LIKE :aq_w1) AND (aq_q.Amount > :aq_w2))"),
         {QStringLiteral("01"), QStringLiteral("%王%"), QStringLiteral("100.0000")}},
        {"OR stays inside the company",
         {row(4, F::Eq, "1", 1), row(4, F::Eq, "2")},
         QStringLiteral("01"),
         QStringLiteral("(aq_q.CompCode = :aq_w0) AND ((aq_q.RecNo = :aq_w1) OR (aq_q.RecNo = :aq_w2))"),
         {QStringLiteral("01"), 1, 2}},
        {"AND binds before OR",
         {row(4, F::Eq, "1", 0), row(4, F::Ne, "2", 1), row(3, F::Ge, "2026-01-31")},
         QString(),
         QStringLiteral("((aq_q.RecNo = :aq_w0) AND (aq_q.RecNo <> :aq_w1)) OR (aq_q.CreateDate >= :aq_w2)"),
         {1, 2, QStringLiteral("2026-01-31")}},
        {"skipped rows, trailing joint dropped",
         {row(0, F::Eq, "O'Neil", 0), row(-1, F::Eq, "x", 1)},
         QString(),
         QStringLiteral("aq_q.CustName = :aq_w0"),
         {QStringLiteral("O'Neil")}},
        {"injected text stays a value",
         {row(0, F::NotLike, "x' OR '1'='1")},
         QString(),
         QStringLiteral("NOT (aq_q.CustName LIKE :aq_w0)"),
         {QStringLiteral("x' OR '1'='1")}},
        // "Not Like": the pattern as typed, the operator's own wildcards only,
        // on any field whose type rule takes the value.
        {"not like takes the pattern as typed",
         {row(0, F::NotLike, "王%", 0), row(4, F::NotLike, "12")},
         QString(),
         QStringLiteral("(NOT (aq_q.CustName LIKE :aq_w0)) AND (NOT (aq_q.RecNo LIKE :aq_w1))"),
         {QStringLiteral("王%"), QStringLiteral("12")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Condition where;
        // The company column is passed only together with a company; with both empty no company
        // condition is added.
        const auto refusal = F::build(c.rows, kFields, c.company.isEmpty() ? QString() : QStringLiteral("CompCode"),
                                      c.company, where);
        ASSERT_FALSE(refusal.has_value()) << refusal->message.toStdString();
        QVariantMap bound;
        EXPECT_EQ(sqlOf(where, bound).toStdString(),
                  (QStringLiteral("SELECT * FROM (SELECT * FROM T) aq_q WHERE ") + c.where).toStdString());
        QVariantList values;
        // Values are fetched by placeholder number because the map sorts its keys as text, which
        // would put aq_w10 before aq_w2.
        for (int i = 0; i < bound.size(); ++i) {
            const QVariant v = bound.value(QStringLiteral("aq_w%1").arg(i));
            // Brings typed values into the plain forms used in the table: a Decimal of 100 becomes
            // "100.0000", a date its ISO text, a 64-bit integer an int.
            values << (v.metaType() == QMetaType::fromType<Decimal>() ? QVariant(v.value<Decimal>().toString(4))
                       : v.typeId() == QMetaType::QDate ? QVariant(v.toDate().toString(Qt::ISODate))
                       : v.typeId() == QMetaType::LongLong ? QVariant(int(v.toLongLong()))
                                                           : v);
        }
        EXPECT_EQ(values, c.values);
    }
    // No rows and no company: every row.
    Condition none;
    // The empty value is no reason for refusal here, because a row without a field is skipped
    // before its value matters.
    EXPECT_FALSE(F::build({row(-1, 0, "")}, kFields, QString(), QString(), none).has_value());
    EXPECT_TRUE(none.isEmpty());
}

TEST(FindConditions, RowsThatCannotBeBuiltAreRefusedWithTheirBox) {
    using F = FindConditions;
    using Box = FindRefusal::Box;
    struct Case {
        const char* name;
        QList<FindRow> rows;
        int row;
        Box box;
        QString message;
    };
    // The row number counts from zero and names the row to correct. 40000 is above the small
    // integer limit of 32767, and 30 February is not a date. Not Like on an integer field takes
    // "12" in the test above but refuses "1%", since the value must still be an integer. A missing
    // joint is reported on the earlier of the two rows, with the same text as an empty value but a
    // different box.
    const Case cases[] = {
        {"empty value", {row(0, F::Eq, "", 0), row(1, F::Eq, "1")}, 0, Box::Value, QStringLiteral("必须输入一个值！")},
        {"empty value in row 2", {row(0, F::Eq, "a", 0), row(1, F::Eq, "")}, 1, Box::Value, QStringLiteral("必须输入一个值！")},
        {"like on a number", {row(1, F::Like, "1")}, 0, Box::Value, QStringLiteral("不能使用 LIKE ！")},
        {"not like on an integer takes the integer rule", {row(4, F::NotLike, "1%")}, 0, Box::Value,
         QStringLiteral("非法的整型值！")},
        {"small integer out of range", {row(2, F::Eq, "40000")}, 0, Box::Value,
         QStringLiteral("当前值域必须介于 -32768 和 32767 之间！")},
        {"not an integer", {row(4, F::Eq, "12a")}, 0, Box::Value, QStringLiteral("非法的整型值！")},
        {"not an amount", {row(1, F::Eq, "1,5")}, 0, Box::Value, QStringLiteral("非法的金额值！")},
        {"not a date", {row(3, F::Eq, "2026-02-30")}, 0, Box::Value, QStringLiteral("非法的日期值！")},
        {"no operator", {row(0, -1, "a")}, 0, Box::Operator, QStringLiteral("必须选择一个运算符！")},
        {"no joint between rows", {row(0, F::Eq, "a"), row(0, F::Eq, "b")}, 0, Box::Logic, QStringLiteral("必须输入一个值！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Condition where;
        const auto refusal = F::build(c.rows, kFields, QString(), QString(), where);
        // Must stop the test, since the lines below dereference the refusal.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->row, c.row);
        EXPECT_EQ(refusal->box, c.box);
        EXPECT_EQ(refusal->message, c.message);
    }
}

TEST(FindConditions, SavedRowsComeBackForTheSameFileOnly) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("admincm_filesmngfrm.ini"));
    // A file that does not exist gives one blank row, not an empty list: first field, first
    // operator, no value and no joint.
    EXPECT_EQ(FindConditions::load(file), (QList<FindRow>{FindRow{0, 0, QString(), -1}}));
    // Two rows with a joint, a non-ASCII value and different fields, so each part of a row has to
    // survive the round trip.
    const QList<FindRow> rows{row(0, FindConditions::Like, "王", 1), row(2, FindConditions::Gt, "3")};
    ASSERT_TRUE(FindConditions::save(file, rows));
    EXPECT_EQ(FindConditions::load(file), rows);
    // One row is saved over two; if the second old row stayed in the file, load() would return
    // two.
    ASSERT_TRUE(FindConditions::save(file, {row(1, FindConditions::Eq, "0")}));
    EXPECT_EQ(FindConditions::load(file).size(), 1) << "old rows are erased";
    // The single row here is the blank one again, because nothing was saved under this name.
    EXPECT_EQ(FindConditions::load(dir.filePath(QStringLiteral("other.ini"))).size(), 1);
}

TEST(FindConditions, PresetsFollowTheFieldType) {
    FindRow r;
    FindConditions::preset(r, kFields[0], QDate(2026, 12, 17));
    EXPECT_EQ(r.op, FindConditions::Like);
    // The same row is reused, so the Like left by the text field must be replaced; Like on an
    // amount would be refused by build().
    FindConditions::preset(r, kFields[1], QDate(2026, 12, 17));
    EXPECT_EQ(r.op, FindConditions::Eq);
    EXPECT_EQ(r.value, QStringLiteral("0"));
    // The date passed in becomes the value, in the ISO form that build() accepts for a date field.
    FindConditions::preset(r, kFields[3], QDate(2026, 12, 17));
    EXPECT_EQ(r.value, QStringLiteral("2026-12-17"));
    r.op = FindConditions::Like;
    // Field 1 is the amount. Like is reported as misused on it while Not Like is not, which agrees
    // with build(), where only Like is refused because of the field's type.
    r.field = 1;
    EXPECT_TRUE(FindConditions::likeMisused(r, kFields));
    r.op = FindConditions::NotLike;
    EXPECT_FALSE(FindConditions::likeMisused(r, kFields));
}
