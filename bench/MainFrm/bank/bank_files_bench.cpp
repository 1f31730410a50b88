// The bank file engine over 100 000 rows: rendering a collection file
// against writing the same bytes to a file, and parsing a return file
// against reading it line by line. Prints medians and the ratios.
// Run by hand: bank_files_bench [rows] (or AQ_BENCH_N rows; AQ_BENCH_ROUNDS
// rounds, default 5).

#include "MainFrm/bank/BankFileEngine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/support/BenchRounds.h"
#include "bench/support/BenchSetup.h"

using namespace aq;
using namespace aq::bank;

namespace {

// Builds one layout column. The decimal count is fixed at 2 for text columns too; point defaults
// to false, and only the return layout's amounts set it.
LayoutRow col(int seq, const char* desc, int width, const char* align, const char* fill, const char* end, bool point = false)
{
    LayoutRow r;
    r.colSeq = seq;
    r.colDesc = QString::fromUtf8(desc);
    r.colLength = width;
    r.colAlign = QString::fromUtf8(align);
    r.spaceFill = QString::fromUtf8(fill);
    r.endStr = QString::fromUtf8(end);
    r.decimalPoint = point;
    r.decimal = 2;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : bench::envInt("AQ_BENCH_N", 100000);
    const int rounds = bench::envInt("AQ_BENCH_ROUNDS", 5);
    // Holds both files and removes them when main ends.
    QTemporaryDir dir;
    // A fixed date and time keeps the rendered bytes the same from run to run.
    const QDateTime book(QDate(2026, 4, 15), QTime(10, 0));
    QList<QueryRow> rows;
    rows.reserve(n);
    // Row 100, for example, gets customer 00000100, a name ending in 3 (100 % 97) and the 16-digit
    // account 6222000000000100, which fits its 20-wide column.
    for (int i = 0; i < n; ++i)
        rows.append({{QStringLiteral("用户编号"), QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'))},
                     {QStringLiteral("作帐日期"), book},
                     {QStringLiteral("帐户名称"), QStringLiteral("欧阳娜娜%1").arg(i % 97)},
                     {QStringLiteral("银行帐号"), QStringLiteral("6222%1").arg(i, 12, 10, QLatin1Char('0'))},
                     {QStringLiteral("应扣金额"), QVariant::fromValue(Decimal::fromUnits(10000 + i * 100))}});
    const QList<LayoutRow> out{col(1, "[用户编号]", 10, "左对齐", "无", "|"), col(2, "[帐户名称]", 12, "左对齐", "无", "|"),
                               col(3, "[银行帐号]", 20, "左对齐", "无", "|"), col(4, "[应扣金额]", 12, "右对齐", "0", "|"),
                               col(5, "[作帐日期]", 8, "左对齐", "无", "|")};
    // Rendered once outside the timing, so the first side below writes finished bytes and the gap
    // between the two sides is the cost of rendering.
    const QByteArray file = WriteCollectionFile(rows, out);
    const QString outPath = dir.filePath(QStringLiteral("out.txt"));
    std::printf("collection file: %d rows, %lld bytes\n", n, static_cast<long long>(file.size()));
    bench::compare(rounds, {{"write the bytes",
                        [&] {
                            QFile f(outPath);
                            // WriteOnly truncates, so each round writes the file anew; the
                            // destructor closes it inside the timed call, so flushing counts on
                            // both sides.
                            f.open(QIODevice::WriteOnly);
                            f.write(file);
                        }},
                       {"render and write",
                        [&] {
                            QFile f(outPath);
                            f.open(QIODevice::WriteOnly);
                            f.write(WriteCollectionFile(rows, out));
                        }}});

    // The return file: customer, name, due, actual, code, delimited by "┃".
    QByteArray back;
    QStringEncoder enc("GBK");
    // Both %2 markers take the same number, so due equals actual: i = 5 gives 00000005, the name,
    // 105.00, 105.00 and 0000. The name's four characters are eight bytes in GBK, matching its
    // column width of 8.
    for (int i = 0; i < n; ++i)
        back += QByteArray(enc.encode(QStringLiteral("%1┃欧阳娜娜┃%2.00┃%2.00┃0000┃\r\n")
                                          .arg(i, 8, 10, QLatin1Char('0'))
                                          .arg(100 + i)));
    const QString inPath = dir.filePath(QStringLiteral("in.txt"));
    {
        // The enclosing block closes the file, and so flushes it, before the timed reads open it.
        QFile f(inPath);
        f.open(QIODevice::WriteOnly);
        f.write(back);
    }
    // The amounts set the point flag because their text carries a written decimal point, as in
    // 105.00.
    const QList<LayoutRow> in{col(1, "[用户编号]", 8, "左对齐", "无", "┃"), col(2, "[帐户名称]", 8, "左对齐", "无", "┃"),
                              col(3, "[应扣金额]", 12, "左对齐", "无", "┃", true), col(4, "[实扣金额]", 12, "左对齐", "无", "┃", true),
                              col(5, "[返回码]", 4, "左对齐", "无", "┃")};
    std::printf("return file: %d lines, %lld bytes\n", n, static_cast<long long>(back.size()));
    // Collects a result from both sides so that their work is used; the exit status depends on it.
    qsizetype sink = 0;
    bench::compare(rounds, {{"read the lines",
                        [&] {
                            QFile f(inPath);
                            f.open(QIODevice::ReadOnly);
                            while (!f.atEnd())
                                sink += f.readLine().size();
                        }},
                       {"read and parse",
                        [&] {
                            QFile f(inPath);
                            f.open(QIODevice::ReadOnly);
                            // Reads the whole file at once, where the other side goes line by
                            // line, so the ratio covers that difference as well as parsing.
                            const ReturnFile r = ParseReturnFile(f.readAll(), in, 8);
                            // Refused lines count too, so the sum covers both lists the parser
                            // returns.
                            sink += r.lines.size() + r.refused.size();
                        }}});
    return sink > 0 ? 0 : 1;
}
