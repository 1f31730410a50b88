// The sanitation-standard file: a fixture's rows written byte for byte as the
// stored GBK file, that file read back to the same standards, and the import
// reader's table of edge cases with its memo lines.

#include "MainFrm/charges/WSStandardFile.h"
#include "platform/common/Decimal.h"
#include "platform/common/Gbk.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::wsfile;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

QByteArray golden() {
    QFile f(QStringLiteral(AQ_WS_GOLDEN));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QVariant dec(const char* t) {
    return QVariant::fromValue(Decimal::fromString(QString::fromLatin1(t)));
}

QVariantMap row(const char* cust, const char* meter, const char* name, const char* address, const QVariant& kind,
                const QVariant& price, const char* p1, const char* p2) {
    return {{u("CustID"), u(cust)},    {u("MeterNo"), u(meter)}, {u("CustName"), u(name)},
            {u("Address"), u(address)}, {u("Phone"), u("123")},   {u("PNumber"), 3},
            {u("WRName"), kind},        {u("WRPrice"), price},    {u("WSPrice1"), dec(p1)},
            {u("WSPrice2"), dec(p2)}};
}

// Two ranges as the queries answer them: 李四's book first, then 张三's two
// meters (one stored with trailing blanks); 李四's meter has no water kind.
QList<QVariantMap> fixtureRows() {
    return {row("01000002", "0100000201", "李四", "幸福路 2号 3单元", QVariant(), QVariant(), "0.33300", "12.0000"),
            row("01000001", "0100000101  ", "张三", "幸福路1号", u("居民"), dec("2.5000"), "0.85000", "0"),
            row("01000001", "0100000102", "张三", "幸福路1号", u("居民"), dec("2.5"), "0", "5")};
}

} // namespace

TEST(WSStandardFile, ExportIsByteExact) {
    const QList<QVariantMap> rows = previewRows(fixtureRows());
    EXPECT_EQ(rows.first().value(u("MeterNo")).toString(), u("RVQT0100000101"));
    EXPECT_EQ(exportFile(defaultColumns(), rows), golden());
    // Numbers without trailing zeros, empty for null.
    EXPECT_EQ(numberText(dec("0.8500")), u("0.85"));
    EXPECT_EQ(numberText(dec("12")), u("12"));
    EXPECT_EQ(numberText(u("1.50000")), u("1.5"));
    EXPECT_EQ(numberText(QVariant()), QString());
    // A grid layout that shows the hidden columns writes them at their place.
    QList<Column> cols = {allColumns()[1], allColumns()[0], allColumns()[5]};
    EXPECT_EQ(gbkDecode(exportFile(cols, rows)).section(u("\r\n"), 2, 2), u("RVQT01000001\tRVQT0100000101\t3"));
}

TEST(WSStandardFile, ATextAFieldCannotCarryWritesNothingAndNamesCustomerAndColumn) {
    const struct {
        const char* name;
        const char* address;
        const char* why;
    } cases[] = {
        {"a TAB", "幸福路\t2号", "制表符"},
        {"a line break", "幸福路2号\r\nRVQT09999999\t", "回车符"},
        {"a character GBK lacks", "幸福路😀2号", "GBK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QVariantMap> rows = fixtureRows();
        rows[2][u("Address")] = u(c.address);
        QString refusal;
        EXPECT_TRUE(exportFile(defaultColumns(), previewRows(rows), &refusal).isEmpty());
        EXPECT_TRUE(refusal.contains(u("用户编号[01000001]"))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(u("用户地址"))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(u(c.why))) << refusal.toStdString();
    }
}

TEST(WSStandardFile, TheExportedFileImportsToTheSameStandards) {
    const TestResult r = testFile(golden(), 2, u("01"));
    EXPECT_EQ(r.errors, 0);
    ASSERT_EQ(r.lines.size(), 3);
    QStringList got;
    for (const Line& l : r.lines)
        got << l.meter + u'=' + l.price + u'/' + l.amount;
    EXPECT_EQ(got, QStringList({u("0100000101=0.85/0"), u("0100000102=0/5"), u("0100000201=0.333/12")}));
    EXPECT_EQ(r.memo.first(), u("读取环卫费标准文件头:水表编号\t用户名称\t用户地址\t用水性质\t用水单价\t每吨单价\t每月金额"));
    EXPECT_TRUE(r.memo.contains(u("读取标题列:[每月金额]在第[6]列")));
    EXPECT_TRUE(r.memo.contains(u("行号:[5],注意：表号[0100000201],[每吨单价]与[每月金额]都有给值，请确认！单价:[0.333],金额:[12]")));
    EXPECT_EQ(r.memo.last(), u("导入环卫标准文件完成！"));
}

TEST(WSStandardFile, ReaderEdgeCases) {
    const QString head = u("水表编号\t用户名称\t用户人数\t每吨单价\t每月金额");
    struct Case {
        const char* name;
        QString line;
        const char* expected; // meter=price/amount persons, or "skip"
        QStringList memo;
    };
    const QList<Case> cases = {
        {"short meter", u("RVQT123\t张\t2\t1\t0"), "0100000123=1/0 2", {}},
        {"eight characters", u("12345678\t张\t2\t1\t0"), "0112345678=1/0 2", {}},
        {"ten characters", u("1234567890\t张\t\t1\t0"), "1234567890=1/0  ", {}},
        {"null", u("Null\t张\t2\t1\t0"), "skip", {}},
        {"empty meter", u("\t张\t2\t1\t0"), "skip", {}},
        {"empty last amount", u("RVQT0100000101\t张\t2\t1\t"), "0100000101=1/0.00 2",
         {u("行号:[7],错误:每月金额为空。")}},
        {"missing amount and price", u("RVQT0100000101\t张\t2"), "0100000101=0.00/0.00 2",
         {u("行号:[7],错误:每吨单价为空。")}},
        {"persons last and empty", u("RVQT0100000101\t张\t"), "0100000101=0.00/0.00 0", {}},
        {"empty price between TABs", u("RVQT0100000101\t张\t2\t\t5"), "0100000101=0.00/5 2", {}},
    };
    const Header h = readHeader(head);
    EXPECT_EQ(h.meter, 0);
    EXPECT_EQ(h.persons, 2);
    for (const Case& c : cases) {
        const Line l = readLine(c.line, 7, h, u("01"));
        const QString got =
            l.meter.isEmpty() ? u("skip") : l.meter + u'=' + l.price + u'/' + l.amount + u' ' + l.persons;
        EXPECT_EQ(got, u(c.expected)) << c.name;
        EXPECT_EQ(l.memo, c.memo) << c.name;
    }
    // The whole pass: line 2 blank, RVQT123, null, an empty last field, both
    // amounts, a price that is not a number (counted as an error).
    const QString file = head + u("\r\n\r\nRVQT123\t张\t2\t0.5\t3\r\nnull\t李\t1\t1\t1\r\n") +
                         u("RVQT0100000101\t王\t1\t2\t\r\nRVQT0100000102\t赵\t1\tabc\t1\r\n");
    const TestResult r = testFile(gbkEncode(file), 2, u("01"));
    EXPECT_EQ(r.errors, 1);
    QStringList sent;
    for (const Line& l : r.lines)
        sent << l.meter;
    EXPECT_EQ(sent, QStringList({u("0100000123"), u("0100000101")}));
    EXPECT_TRUE(r.memo.contains(u("行号:[3],注意：表号[0100000123],[每吨单价]与[每月金额]都有给值，请确认！单价:[0.5],金额:[3]")));
    EXPECT_TRUE(r.memo.contains(u("行号:[5],错误:每月金额为空。")));
    EXPECT_TRUE(r.memo.contains(u("行号:[6],错误:每吨单价[abc]不是数字。")));
    // Start line 1 reads the titles as data: no meter column value is a number.
    EXPECT_GE(testFile(gbkEncode(file), 1, u("01")).errors, 1);
    // A wrong delimiter: the titles are not found, the test counts an error.
    const TestResult wrong = testFile(gbkEncode(u("水表编号,用户名称,每吨单价,每月金额\r\n\r\n1,2,3,4\r\n")), 2, u("01"));
    EXPECT_EQ(wrong.errors, 1);
    EXPECT_EQ(wrong.box, u("文件格式不正确，请检查“分隔符”是否选择正确?"));
    EXPECT_TRUE(wrong.memo.contains(u("读取标题列:[每月金额]未找到,请确认文件第一行含有[每月金额]字样")));
    // Fewer lines than the start line.
    EXPECT_EQ(testFile(gbkEncode(head + u("\r\n")), 3, u("01")).box, u("起始行数不能大于文件总行数！"));
    // The refusal line of the run.
    Line l;
    l.meter = u("0100000101");
    l.price = u("1");
    l.amount = u("0.00");
    EXPECT_EQ(refusedLine(l, u("水表编号[0100000101]不存在!")),
              u("数据错误,水表编号:[0100000101],每吨单价：[1],每月金额:[0.00],错误信息:[水表编号[0100000101]不存在!]"));
}
