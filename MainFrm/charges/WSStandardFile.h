#pragma once
// The sanitation-standard exchange file: a tab-separated GBK text file with
// the column titles on line 1, an empty line 2 and one meter per line, every
// line ending in CR LF. Customer and meter numbers carry the prefix "RVQT".
// Writing (the export wizard) and reading (the import dialog's test and run
// passes) are pure functions here so both are tested byte for byte.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>

namespace aq::wsfile {

inline constexpr auto kPrefix = "RVQT";

/// A column of the file: its title and the preview field it is written from.
struct Column {
    QString title;
    QString field;
};

/// Every column the preview knows, and the ones written by default
/// (水表编号, 用户名称, 用户地址, 用水性质, 用水单价, 每吨单价, 每月金额).
QList<Column> allColumns();
QList<Column> defaultColumns();

/// "RVQT" followed by the number without trailing blanks.
QString prefixed(const QString& number);

/// An amount as the file writes it: plain decimal, no thousands separator,
/// no trailing zeros after the point (1.5, 12, 0.85); empty for null.
QString numberText(const QVariant& value);

/// A value as the preview shows it: numbers by numberText, texts with TAB,
/// CR and LF shown as a space.
QString fieldText(const QVariant& value);

/// The preview rows of the chosen ranges: CustID and MeterNo prefixed, the
/// rows ordered by the prefixed customer number (stable: a customer's meters
/// keep their order).
QList<QVariantMap> previewRows(QList<QVariantMap> rows);

/// The file's bytes (GBK): titles, an empty line, one line per row. A text
/// that a field cannot carry (a TAB, a line break or another control
/// character, a character GBK lacks) writes nothing: the answer is empty and
/// `refusal` names the customer and the column.
QByteArray exportFile(const QList<Column>& columns, const QList<QVariantMap>& rows, QString* refusal = nullptr);

// ---- reading ----------------------------------------------------------------

/// The lines of a file as a text editor sees them (CR LF, LF or CR end a
/// line; a final line break opens no further line), decoded from GBK.
QStringList fileLines(const QByteArray& bytes);

/// A line cut at every TAB: an empty field between two TABs, or before the
/// first, holds one blank; the text after the last TAB is a field only when
/// it is not empty.
QStringList splitFields(const QString& line);

/// Where the titles stand (counted from 0), -1 when missing.
struct Header {
    int meter = -1, name = -1, persons = -1, price = -1, amount = -1;
    bool complete() const { return name >= 0 && price >= 0 && amount >= 0; }
};
Header readHeader(const QString& titleLine);

/// A meter number as the server knows it: trimmed; empty or "NULL" (any
/// case) skips the line; the first "RVQT" removed; shorter than 8 GBK bytes
/// padded with zeros on the left to 8; exactly 8 gets the company code in
/// front; longer stays as it is. Empty for a skipped line.
QString normaliseMeter(const QString& text, const QString& company);

/// One data line read: the meter (empty: the line is skipped), the texts of
/// the person count, price per ton and amount per month, and the memo lines
/// for empty fields.
struct Line {
    int number = 0; ///< 1-based line number
    QString meter, persons, price, amount;
    QStringList memo;
};
Line readLine(const QString& line, int number, const Header& header, const QString& company);

/// A price or amount text as a number: nullopt-like "ok" false for a text
/// that is not a number.
bool isNumber(const QString& text);
/// Whether the text converts to a value other than 0.
bool nonZero(const QString& text);

/// The outcome of the test pass over a file: the memo lines, the file-level
/// errors counted (a gate for the run), the data lines ready to send and a
/// message to show in a box (empty when none).
struct TestResult {
    QStringList memo;
    int errors = 0;
    QList<Line> lines;
    QString box;
    bool headerOk = false;
    bool stopped = false;
};

/// What the test pass tells its caller before each data line (its index
/// from 0 among the file's lines, the number of lines and the line as
/// read); false stops the pass there.
using LineProgress = std::function<bool(int index, int count, const Line& line)>;

/// The test pass: titles, every data line from `startLine` (1-based) with
/// its findings. A price or amount that is not a number is an error of its
/// line (memo, counted) instead of ending the test. `progress`, when given,
/// is asked before each line that names a meter; a stopped pass is marked.
TestResult testFile(const QByteArray& bytes, int startLine, const QString& company,
                    const LineProgress& progress = {});

/// The memo line of a line the server refused.
QString refusedLine(const Line& line, const QString& serverMessage);

} // namespace aq::wsfile
