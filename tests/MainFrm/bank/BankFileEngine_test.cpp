// The bank file engine: collection files and return files byte for byte in
// GBK, the column rendering table, refused values and lines, and the status
// decisions. Rows marked "departure" differ from the plain rule on purpose:
// a value wider than its column stops the run instead of losing digits.

#include "MainFrm/bank/BankFileEngine.h"

#include <QDateTime>
#include <QFile>
#include <QStringEncoder>
#include <gtest/gtest.h>

using aq::Decimal;
using namespace aq::bank;

namespace {

Decimal D(const char* t) { return Decimal::fromString(QString::fromLatin1(t)); }
QString U(const char* t) { return QString::fromUtf8(t); }

QByteArray golden(const char* name)
{
    QFile f(QStringLiteral(AQ_BANK_GOLDEN "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

QByteArray gbk(const QString& s)
{
    QStringEncoder enc("GBK");
    return enc.encode(s);
}

LayoutRow col(int seq, const char* desc, int width, const char* align = "左对齐", const char* fill = "无",
              const char* end = "|", bool point = false, int places = 0, const char* date = "YYYYMMDD")
{
    LayoutRow r;
    r.bankCode = QStringLiteral("B1");
    r.colSeq = seq;
    r.colDesc = U(desc);
    r.colLength = width;
    r.colAlign = U(align);
    r.spaceFill = U(fill);
    r.endStr = U(end);
    r.decimalPoint = point;
    r.decimal = places;
    r.dateFormat = U(date);
    return r;
}

QueryRow queryRow(const char* customer, const char* name, const char* account, const char* due, const char* adv)
{
    const QDateTime book(QDate(2026, 4, 15), QTime(10, 30));
    return {{U("用户编号"), U(customer)},
            {U("作帐日期"), book},
            {U("帐户名称"), U(name)},
            {U("银行帐号"), U(account)},
            {U("应扣金额"), QVariant::fromValue(D(due))},
            {U("预存结余"), QVariant::fromValue(D(adv))},
            {U("本期欠费"), QVariant::fromValue(D(due))},
            {U("手续费"), QVariant::fromValue(D("0"))},
            {U("开户银行"), U("工行城东支行")},
            {U("RecNo"), true}, // a type that cannot be written
            {U("协议编号"), U("XY-1")},
            {U("银行代码"), U("102")}};
}

const QList<QueryRow> kRun{queryRow("000123", "张三丰", "6222000011112222", "123.4", "0"),
                           queryRow("000456", "欧阳娜娜", "6222000033334444", "1056", "10.5")};

TEST(BankCollectionFile, GoldenFilesPerLayoutKind)
{
    // "|" delimited, fixed widths, left and right, fills "0" and "空格", a
    // Chinese name cut between characters, a description with a blank inside
    // its brackets and one naming a field that cannot be written (left out).
    const QList<LayoutRow> bar{col(1, "[用户编号]", 10),
                               col(2, "[帐户名称]", 5),
                               col(3, "[银行帐号]", 20),
                               col(4, "[应扣金额]", 10, "右对齐", "0"),
                               col(5, "[作帐日期]", 8),
                               col(6, "[协议编号 ]", 10),
                               col(7, "[RecNo]", 10),
                               col(8, "[预存结余]", 8, "右对齐", "空格")};
    EXPECT_EQ(WriteCollectionFile(kRun, bar), golden("collection_bar.txt"));

    // TAB ("#9") delimited: fill "无" keeps short values short, amounts with
    // a decimal point, the three offered date patterns.
    const QList<LayoutRow> tab{col(1, "[银行帐号]", 20, "右对齐", "无", "#9"),
                               col(2, "[帐户名称]", 8, "右对齐", "空格", "Ta"),
                               col(3, "[应扣金额]", 12, "右对齐", "无", "Tab", true, 2),
                               col(4, "[作帐日期]", 10, "左对齐", "无", "#9", false, 0, "yyyy-mm-dd"),
                               col(5, "[作帐日期]", 6, "左对齐", "无", "#9", false, 0, "MMDDYY"),
                               col(6, "[用户编号]", 6, "右对齐", "0", "#9")};
    EXPECT_EQ(WriteCollectionFile(kRun, tab), golden("collection_tab.txt"));
}

TEST(BankCollectionFile, ColumnTable)
{
    const QueryRow row = queryRow("000123", "张三丰", "6222", "123.4", "-12.34");
    struct Case {
        const char* name;
        LayoutRow layout;
        const char* expected; // UTF-8; its GBK bytes are compared
    } cases[] = {
        {"fill 0", col(1, "[应扣金额]", 10, "右对齐", "0"), "0000012340|"},
        {"fill none", col(1, "[应扣金额]", 10, "右对齐", "无"), "12340|"},
        {"left, any fill", col(1, "[应扣金额]", 10, "左对齐", "0"), "12340     |"},
        {"point, 2 places", col(1, "[应扣金额]", 10, "右对齐", "空格", ",", true, 2), "    123.40,"},
        {"no grouping", col(1, "[应扣金额]", 4, "右对齐", "无", ";", true, 0), ""}, // refused below
        {"other amount negative", col(1, "[预存结余]", 8, "右对齐", "0"), "-0001234|"},
        {"name cut at 5 bytes", col(1, "[帐户名称]", 5, "右对齐", "0"), "张三 |"},
        {"name right, fill 0", col(1, "[帐户名称]", 8, "右对齐", "0"), "00张三丰|"},
        {"tab end", col(1, "[银行帐号]", 4, "左对齐", "无", "#9"), "6222\t"},
        {"date", col(1, "[作帐日期]", 8, "右对齐", "0", "|", false, 0, "YYMMDD"), "00260415|"},
    };
    for (const Case& c : cases) {
        if (QByteArray(c.expected).isEmpty())
            continue;
        const auto text = RenderCollectionColumn(row, c.layout, QStringLiteral("000123"));
        ASSERT_TRUE(text) << c.name;
        EXPECT_EQ(gbk(*text), gbk(U(c.expected))) << c.name;
    }
    const auto cut = RenderCollectionColumn(row, col(1, "[帐户名称]", 5), {});
    EXPECT_EQ(gbk(*cut).size(), 6); // 5 bytes and the end string
    EXPECT_FALSE(RenderCollectionColumn(row, col(1, "[用户编号 ]", 5), {}));
    EXPECT_FALSE(RenderCollectionColumn(row, col(1, "[RecNo]", 5), {}));
}

TEST(BankCollectionFile, RefusalsNameCustomerAndColumn)
{
    // Departure: a value wider than its column stops the run (it is never cut).
    struct Case {
        const char* name;
        const char* due;
        LayoutRow layout;
        const char* says;
    } cases[] = {
        {"1234567 hundredths in 6", "12345.67", col(3, "[应扣金额]", 6, "右对齐", "0"), "超出列宽6"},
        {"negative debit", "-12.34", col(3, "[应扣金额]", 10, "右对齐", "0"), "不大于0"},
        {"zero debit", "0", col(3, "[应扣金额]", 10, "右对齐", "0"), "不大于0"},
        {"three places", "12.345", col(3, "[应扣金额]", 10, "右对齐", "0"), "小数位多于两位"},
        {"grouping never", "1234.5", col(3, "[应扣金额]", 6, "右对齐", "无", ",", true, 2), "超出列宽6"},
        {"date wider", "1", col(3, "[作帐日期]", 6, "左对齐", "无", "|", false, 0, "YYYY-MM-DD"), "超出列宽6"},
    };
    for (const Case& c : cases) {
        const QList<QueryRow> run{queryRow("000777", "王五", "6222", c.due, "0")};
        try {
            WriteCollectionFile(run, {c.layout});
            ADD_FAILURE() << c.name << " was written";
        } catch (const BankFileError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("000777"))) << c.name << e.what();
            EXPECT_TRUE(e.text().contains(QStringLiteral("第3列"))) << c.name << e.what();
            EXPECT_TRUE(e.text().contains(U(c.says))) << c.name << e.what();
        }
    }
    // No date is refused rather than written as zeros.
    const QueryRow noDate{{U("作帐日期"), QDateTime()}};
    EXPECT_THROW(RenderCollectionColumn(noDate, col(1, "[作帐日期]", 8), QStringLiteral("000779")), BankFileError);
    // A name GBK cannot carry is refused rather than written as "?".
    const QList<QueryRow> emoji{queryRow("000778", "王\xF0\x9F\x98\x80", "6222", "1", "0")};
    EXPECT_THROW(WriteCollectionFile(emoji, {col(2, "[帐户名称]", 10)}), BankFileError);
}

// The attack: a clerk saved an account holder name holding a line break and
// the separator, so that four customers would give five debit lines, the
// extra one debiting an account of the clerk's choosing. The run stops with
// the customer and the column named; nothing is written.
TEST(BankCollectionFile, TextsThatWouldAddLinesOrColumnsAreRefused)
{
    const QList<LayoutRow> bar{col(1, "[用户编号]", 10), col(2, "[帐户名称]", 20), col(3, "[银行帐号]", 20),
                               col(4, "[应扣金额]", 10, "右对齐", "0")};
    const QList<LayoutRow> tab{col(1, "[用户编号]", 10, "左对齐", "无", "#9"),
                               col(2, "[帐户名称]", 20, "左对齐", "无", "#9")};
    const QList<LayoutRow> blank{col(1, "[用户编号]", 10, "左对齐", "无", " "),
                                 col(2, "[帐户名称]", 20, "左对齐", "无", " ")};
    struct Case {
        const char* name;
        const char* holder;
        const char* account;
        const QList<LayoutRow>* layout;
        const char* says; // empty: written
    } cases[] = {
        {"a line break and a forged line", "李四\r\n000999|王五|6229999999999999|", "6222000055556666", &bar, "回车符"},
        {"a line feed alone", "李四\n王五", "6222000055556666", &bar, "换行符"},
        {"the separator", "李四|6229999999999999", "6222000055556666", &bar, "分隔符"},
        {"a separator in the account", "李四", "6222|6229", &bar, "分隔符"},
        {"a TAB in a TAB layout", "李四\t王五", "6222000055556666", &tab, "制表符"},
        {"another control character", "李\x1b四", "6222000055556666", &bar, "控制字符"},
        {"a blank in a layout padded by blanks", "Li Si", "6222000055556666", &blank, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QueryRow> run = kRun;
        run << queryRow("000789", c.holder, c.account, "10", "0") << queryRow("000790", "赵六", "6222", "20", "0");
        try {
            const QByteArray file = WriteCollectionFile(run, *c.layout);
            EXPECT_EQ(QByteArray(c.says), QByteArray()) << "written";
            EXPECT_EQ(file.count("\r\n"), 4);
        } catch (const BankFileError& e) {
            EXPECT_NE(QByteArray(c.says), QByteArray()) << e.what();
            EXPECT_TRUE(e.text().contains(QStringLiteral("用户编号[000789]"))) << e.what();
            EXPECT_TRUE(e.text().contains(QStringLiteral("第2列[帐户名称]")) ||
                        e.text().contains(QStringLiteral("第3列[银行帐号]")))
                << e.what();
            EXPECT_TRUE(e.text().contains(U(c.says))) << e.what();
        }
    }
}

TEST(BankLayouts, CompanyRowsReplaceSharedRows)
{
    LayoutRow s1 = col(2, "[应扣金额]", 10), s2 = col(1, "[用户编号]", 10);
    LayoutRow c1 = col(1, "[银行帐号]", 20);
    c1.compCode = QStringLiteral("02");
    LayoutRow other = col(1, "[备注]", 20);
    other.bankCode = QStringLiteral("B2");
    const QList<LayoutRow> all{s1, s2, c1, other};
    const auto shared = FindBankLayout(all, QStringLiteral("B1"), QStringLiteral("01"));
    ASSERT_EQ(shared.size(), 2);
    EXPECT_EQ(shared[0].colDesc, U("[用户编号]")); // ordered by ColSeq
    const auto own = FindBankLayout(all, QStringLiteral("B1"), QStringLiteral("02"));
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].colDesc, U("[银行帐号]"));
    EXPECT_TRUE(FindBankLayout(all, QStringLiteral("B3"), QStringLiteral("01")).isEmpty());

    AnswerCode a{QStringLiteral("B1"), QStringLiteral("0001"), U("余额不足"), false, {}};
    AnswerCode b{QStringLiteral("B1"), QStringLiteral("0000"), U("成功"), true, {}};
    AnswerCode c{QStringLiteral("B1"), QStringLiteral("00"), U("公司码"), true, QStringLiteral("02")};
    const auto codes = FindBankCodes({a, b, c}, QStringLiteral("B1"), QStringLiteral("01"));
    ASSERT_EQ(codes.size(), 2);
    EXPECT_EQ(codes[0].bankFlag, QStringLiteral("0000"));
    EXPECT_EQ(FindBankCodes({a, b, c}, QStringLiteral("B1"), QStringLiteral("02")).size(), 1);
}

TEST(BankReturnFile, FixedWidthGolden)
{
    // Widths in GBK bytes; the unused column is described "无" and skipped.
    QList<LayoutRow> fixed{col(1, "[用户编号]", 6, "左对齐", "无", "空"), col(2, "[帐户名称]", 8, "左对齐", "无", "空"),
                           col(3, "无", 4, "左对齐", "无", "空"),         col(4, "[应扣金额]", 10, "左对齐", "无", "空"),
                           col(5, "[实扣金额]", 10, "左对齐", "无", "空"), col(6, "[返回码]", 4, "左对齐", "无", "空")};
    const ReturnFile f = ParseReturnFile(golden("return_fixed.txt"), fixed, 6);
    EXPECT_TRUE(f.refused.isEmpty()) << f.refused.join(u'\n').toStdString();
    ASSERT_EQ(f.lines.size(), 2);
    const ReturnValues& a = f.lines[0].second;
    EXPECT_EQ(a.customer, QStringLiteral("000123"));
    EXPECT_EQ(a.name, U("张三丰"));
    EXPECT_EQ(a.due, D("123.40")); // hundredths: DecimalPoint false
    EXPECT_EQ(a.actual, D("123.40"));
    EXPECT_EQ(a.code, QStringLiteral("0000"));
    const ReturnValues& b = f.lines[1].second;
    EXPECT_EQ(b.customer, QStringLiteral("000456")); // "456" padded to the list's length
    EXPECT_EQ(b.name, U("欧阳娜娜"));
    EXPECT_EQ(b.due, D("1056"));
    EXPECT_EQ(b.actual, D("0"));
    EXPECT_EQ(b.code, QStringLiteral("0001"));

    // The unused column described by a field name reads nothing and takes no
    // width, so later columns shift (as the layout says, not a fault).
    fixed[2].colDesc = U("[开户银行]");
    const ReturnFile shifted = ParseReturnFile(golden("return_fixed.txt"), fixed, 6);
    ASSERT_FALSE(shifted.refused.isEmpty());
    EXPECT_TRUE(shifted.refused[0].startsWith(U("第1行")));
}

TEST(BankReturnFile, DelimitedGoldenWithBadLines)
{
    QList<LayoutRow> bar{col(1, "[用户编号]", 6, "左对齐", "无", " ┃ "), col(2, "[银行帐号]", 20, "左对齐", "无", "┃"),
                         col(3, "[应扣金额]", 10, "左对齐", "无", "┃", true), col(4, "[实扣金额]", 10, "左对齐", "无", "┃", true),
                         col(5, "[返回码]", 4, "左对齐", "无", "┃"),     col(6, "[备注]", 20, "左对齐", "无", "┃")};
    const ReturnFile f = ParseReturnFile(golden("return_bar.txt"), bar, 6);
    ASSERT_EQ(f.lines.size(), 3);
    EXPECT_EQ(f.lines[0].first, 1);
    EXPECT_EQ(f.lines[0].second.due, D("123.40"));
    EXPECT_EQ(f.lines[0].second.note, U("成功"));
    EXPECT_EQ(f.lines[1].second.code, QStringLiteral("0001"));
    EXPECT_EQ(f.lines[1].second.actual, D("0"));
    // The last good line comes after the bad ones; its empty pieces are blank.
    EXPECT_EQ(f.lines[2].first, 6);
    EXPECT_EQ(f.lines[2].second.customer, QStringLiteral("001000"));
    EXPECT_EQ(f.lines[2].second.code, QString());
    ASSERT_EQ(f.refused.size(), 3);
    EXPECT_TRUE(f.refused[0].startsWith(U("第3行"))) << f.refused[0].toStdString(); // a non-number
    EXPECT_TRUE(f.refused[1].startsWith(U("第4行"))) << f.refused[1].toStdString(); // blank
    EXPECT_TRUE(f.refused[2].startsWith(U("第5行"))) << f.refused[2].toStdString(); // too few pieces

    // Hundredths in a delimited layout with DecimalPoint false; a point there
    // contradicts the layout and refuses the line instead of guessing.
    bar[2].decimalPoint = bar[3].decimalPoint = false;
    const auto hundredths = ParseReturnLine(gbk(U("000123┃6222┃0000012340┃12340┃0000┃备注┃")), bar, 6, 1);
    EXPECT_EQ(hundredths.due, D("123.40"));
    EXPECT_EQ(hundredths.actual, D("123.40"));
    EXPECT_THROW(ParseReturnLine(gbk(U("000123┃6222┃123.40┃123.40┃0000┃备注┃")), bar, 6, 1), BankFileError);
}

TEST(BankReturnFile, ValuesResetForEachLine)
{
    // A layout without [实扣金额] and [返回码]: never the previous line's.
    const QList<LayoutRow> tab{col(1, "[用户编号]", 6, "左对齐", "无", "#9"), col(2, "[应扣金额]", 10, "左对齐", "无", "#9", true)};
    const ReturnFile f = ParseReturnFile(gbk(U("000001\t5.00\t\r\n000002\t\t\r\n")), tab, 6);
    ASSERT_EQ(f.lines.size(), 2);
    EXPECT_EQ(f.lines[1].second.due, D("0"));
    EXPECT_EQ(f.lines[1].second.actual, D("0"));
    EXPECT_EQ(f.lines[1].second.code, QString());
    // A fixed-width cut through a character, and a line too short for an amount.
    const QList<LayoutRow> fixed{col(1, "[帐户名称]", 3, "左对齐", "无", "空"), col(2, "[应扣金额]", 4, "左对齐", "无", "空", true)};
    EXPECT_THROW(ParseReturnLine(gbk(U("张三1.00")), fixed, 0, 1), BankFileError);
    EXPECT_THROW(ParseReturnLine(gbk(U("张 1.0")), fixed, 0, 1), BankFileError);
    EXPECT_EQ(ParseReturnLine(gbk(U("张 1.00")), fixed, 0, 1).due, D("1"));
}

TEST(BankReturnStatus, Table)
{
    const QList<AnswerCode> codes{{QStringLiteral("B1"), QStringLiteral("0001"), U("余额不足"), false, {}},
                                  {QStringLiteral("B1"), QStringLiteral("0000"), U("扣款成功"), true, {}}};
    struct Case {
        const char* name;
        const char* due;
        const char* actual;
        const char* code;
        char status;
        const char* desc;
        const char* stored;
    } cases[] = {
        // Kept as the banks rely on it: due = actual succeeds whatever the code.
        {"amounts equal, failure code", "100", "100", "0001", '1', "无返回码:实扣与应扣相符，扣款成功", "100"},
        {"partial debit", "100", "40", "0000", '2', "无返回码:实扣与应扣不相符，扣款失败", "40"},
        {"0 matches 0000 first", "0", "55", "0", '1', "扣款成功", "55"},
        {"success code, actual 0", "0", "0", "0000", '2', "扣款成功", "0"},
        {"failure code", "0", "55", "0001", '2', "余额不足", "0"},
        {"unknown code", "0", "55", "9", '2', "未定义的返回码", "0"},
        {"no code", "0", "55", "", '2', "无返回码", "0"},
    };
    for (const Case& c : cases) {
        const ReturnStatus s = DecideReturnStatus(D(c.due), D(c.actual), U(c.code), codes);
        EXPECT_EQ(s.status, QLatin1Char(c.status)) << c.name;
        EXPECT_EQ(s.desc, U(c.desc)) << c.name;
        EXPECT_EQ(s.actual, D(c.stored)) << c.name;
    }
}

} // namespace
