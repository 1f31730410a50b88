/*
 * Supplies what the report tests share: small templates put together from bands and text objects,
 * a predictable customer dataset, and the way back from a PDF to comparable lines of text. The PDF
 * helpers run pdfinfo and pdftotext as separate processes, so both must be on the path. Failures
 * to read a file or run a tool are not reported here but come back as empty results, which the
 * comparisons in the tests then have to catch.
 */
#pragma once
// Helpers of the report tests: PDF text through poppler's pdftotext and
// pdfinfo, small in-memory datasets, case directories.

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportDocument.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace aq::report::test {

inline QString sourceDir()
{
    // The test run has to set AQ_SOURCE_DIR to the root of the source tree. If it is unset, the
    // path starts at /tests and no case is found.
    return qEnvironmentVariable("AQ_SOURCE_DIR") + QStringLiteral("/tests/platform/report");
}

/// The text pdftotext finds on each page, in its physical layout: one line
/// per line of the page, runs of blanks as one blank, empty lines dropped.
inline QList<QStringList> pdfPageTexts(const QString& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(30000);
    // Stays 0 if pdfinfo cannot run or prints no page count, and the result is then an empty list.
    int pages = 0;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:")))
            pages = line.mid(6).trimmed().toInt();
    QList<QStringList> out;
    // Each page gets its own run, with the first and last page set to the same number, so lines
    // cannot slip from one page into another. The closing dash sends the text to standard output.
    for (int p = 1; p <= pages; ++p) {
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"),
                    QString::number(p), pdf, QStringLiteral("-")});
        text.waitForFinished(30000);
        QStringList lines;
        for (const QString& l : QString::fromUtf8(text.readAllStandardOutput()).split(u'\n')) {
            // Also disposes of the form feed that pdftotext puts at the end of a page, which would
            // otherwise count as a line.
            const QString t = l.simplified().remove(u'\f');
            if (!t.isEmpty())
                lines << t;
        }
        out << lines;
    }
    return out;
}

/// The pages as text, each page introduced by "--- page N ---".
inline QString pagesAsText(const QList<QStringList>& pages)
{
    QString out;
    for (int i = 0; i < pages.size(); ++i)
        out += QStringLiteral("--- page %1 ---\n").arg(i + 1) + pages[i].join(u'\n') + u'\n';
    return out;
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives the same result as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// A dataset of customers with their arrears: CustID, CustName, AreaCode, Amount.
inline void fillArrears(ClientDataSet& ds, int rows, int perArea = 10)
{
    // Clearing the old fields first lets a dataset be filled again with another number of rows.
    ds.close();
    ds.clearFields();
    ds.addField(QStringLiteral("CustID"), FieldType::String, 10, QStringLiteral("户号"));
    ds.addField(QStringLiteral("CustName"), FieldType::WideString, 20, QStringLiteral("户名"));
    ds.addField(QStringLiteral("AreaCode"), FieldType::String, 4, QStringLiteral("区域"));
    ds.addField(QStringLiteral("Amount"), FieldType::Decimal, 0, QStringLiteral("金额"));
    ds.createDataSet();
    for (int i = 1; i <= rows; ++i) {
        ds.append();
        ds.fieldByName(QStringLiteral("CustID")).setValue(QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')));
        ds.fieldByName(QStringLiteral("CustName")).setValue(QStringLiteral("用户%1").arg(i));
        // Integer division forms the areas, so perArea must not be 0. With 4 to an area, row 4
        // gives 3 / 4 + 1 = 1 and row 5 gives 4 / 4 + 1 = 2, written as 01 and 02.
        ds.fieldByName(QStringLiteral("AreaCode")).setValue(QStringLiteral("%1").arg((i - 1) / perArea + 1, 2, 10, QLatin1Char('0')));
        // 12500 units are 1.25, so row n owes n times 1.25 and row 5 owes 6.25. Tests compare with
        // these very amounts.
        ds.fieldByName(QStringLiteral("Amount")).setValue(QVariant::fromValue(Decimal::fromUnits(qint64(i) * 12500)));
        ds.post();
    }
    ds.mergeChangeLog();
    // Leaves the cursor on the first row, not on the one appended last.
    ds.first();
}

inline ReportObject textObject(const QString& name, QRectF rect, const QString& text, const QString& format = {})
{
    ReportObject o;
    o.kind = ObjectKind::Text;
    o.name = name;
    o.rect = rect;
    o.text = text;
    o.format = format;
    return o;
}

inline Band band(BandKind kind, const QString& name, double height, QList<ReportObject> objects = {})
{
    Band b;
    b.kind = kind;
    b.name = name;
    b.height = height;
    b.objects = std::move(objects);
    // Only master bands are tied to a source here, and under this fixed name, so tests have to
    // register their main dataset as RMDBDataSet1.
    if (kind == BandKind::MasterData)
        b.dataSet = QStringLiteral("RMDBDataSet1");
    return b;
}

} // namespace aq::report::test
