#pragma once
// The bank file engine shared by the collection and the return runs: which
// layout rows and answer codes apply to a bank and company, how one value is
// written into a collection-file column, how a return-file line is cut back
// into its values, and how a returned line is judged.
//
// Bank files are GBK bytes: widths count GBK bytes (a Chinese character is
// two), texts are cut only between whole characters, and amounts go through
// the money core (money::bankAmount, money::parseBankAmount,
// money::bankSucceeded) so that no digit is ever cut or guessed. Nothing here
// touches a database or a widget.

#include "platform/common/Decimal.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <stdexcept>

namespace aq::bank {

/// A run that cannot go on, or a return line that cannot be read; the text
/// names the customer, the column or the line and is shown as it stands.
class BankFileError : public std::runtime_error {
public:
    explicit BankFileError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

/// One row of BK_FormatOut or BK_FormatIn (note is outDesc or InDesc).
struct LayoutRow {
    qint64 recNo = 0;
    QString bankCode;
    QString compCode;
    int colSeq = 0;
    QString colName;
    QString colDesc;
    QString dataType = QStringLiteral("字符型");
    int colLength = 10;
    int decimal = 0;
    QString colAlign = QStringLiteral("左对齐");
    QString spaceFill = QStringLiteral("无");
    bool decimalPoint = false;
    QString note;
    QString dateFormat = QStringLiteral("YYYYMMDD");
    QString endStr = QStringLiteral("|");
};

/// One row of BK_Flags.
struct AnswerCode {
    QString banksCode;
    QString bankFlag;
    QString bkDesc;
    bool isSucceed = false;
    QString compCode;
};

/// The layout rows of `bank` for `company`: the company's own rows (NULL read
/// as empty), else the shared rows (NULL or empty company), ordered by
/// ColSeq. A company with one row of its own never sees the shared rows.
/// Empty when the bank has neither.
QList<LayoutRow> FindBankLayout(const QList<LayoutRow>& rows, const QString& bank, const QString& company);
/// The answer codes of `bank` for `company` by the same rule, in BankFlag
/// order.
QList<AnswerCode> FindBankCodes(const QList<AnswerCode>& codes, const QString& bank, const QString& company);

/// "#9", "Ta" and "Tab" stand for a TAB; any other end string as it stands.
QString endString(const QString& endStr);
/// Bytes of the text in GBK.
int gbkWidth(const QString& text);

/// One field of a collection query row: its name and value. The value's type
/// decides the rendering: QString text; aq::Decimal, integers and doubles
/// numbers; QDate, QDateTime and QTime dates; anything else is not written.
using QueryRow = QList<QPair<QString, QVariant>>;

/// The text (value and end string) that one layout row contributes to a
/// collection line, or nullopt when its ColDesc names no field of the row or
/// a field that cannot be written. Throws BankFileError naming `customer`
/// and the column when the debit amount is not above 0, an amount has more
/// than two decimals (without a point), a number or date is wider than its
/// column, or a text has characters GBK cannot carry.
std::optional<QString> RenderCollectionColumn(const QueryRow& row, const LayoutRow& layout,
                                              const QString& customer = QString());
/// One collection line (without its line end) over the layout rows in the
/// order given. The customer is read from the row's 用户编号 for messages.
QString RenderCollectionLine(const QueryRow& row, const QList<LayoutRow>& layout);
/// The whole collection file in GBK: one line per row, each followed by CR LF,
/// no header or total line.
QByteArray WriteCollectionFile(const QList<QueryRow>& rows, const QList<LayoutRow>& layout);

/// The seven values of one return line. Each line starts from empty values:
/// a key the layout does not name is empty, never the previous line's.
struct ReturnValues {
    QString customer;   ///< [用户编号]
    QString account;    ///< [银行帐号]
    QString name;       ///< [帐户名称]
    QString dueText;    ///< [应扣金额] as read ("0" when empty)
    QString actualText; ///< [实扣金额] as read ("0" when empty)
    QString code;       ///< [返回码]
    QString note;       ///< [备注]
    Decimal due;        ///< dueText read exactly
    Decimal actual;     ///< actualText read exactly
};

/// Cuts one return line (GBK bytes, without its line end) by the layout rows
/// ordered by ColSeq. `customerLength` is the length of the customer numbers
/// of the run's list: a shorter returned customer number is left-padded with
/// zeros to it. Throws BankFileError naming `lineNo` for a blank line, too
/// few pieces, a fixed-width column past the end of the line or through the
/// middle of a character, or an amount that is not a number.
ReturnValues ParseReturnLine(const QByteArray& line, const QList<LayoutRow>& layout, int customerLength,
                             int lineNo = 0);

/// A whole return file: every line read, the bad ones refused with their
/// line numbers while the rest are read.
struct ReturnFile {
    QList<QPair<int, ReturnValues>> lines; ///< line number, values
    QStringList refused;                   ///< one message per refused line
};
ReturnFile ParseReturnFile(const QByteArray& data, const QList<LayoutRow>& layout, int customerLength);

/// The result of one returned line.
struct ReturnStatus {
    QChar status;  ///< '1' succeeded, '2' failed
    QString desc;  ///< stored with the settled row
    Decimal actual; ///< the actual amount to store
};
/// With a due not 0 the amounts decide (actual = due succeeds; the code is
/// not consulted, as the banks' files rely on). With a due of 0 the code
/// decides: the first of `codes` in BankFlag order that begins with the code
/// read; unknown codes and no code fail with an actual amount of 0.
ReturnStatus DecideReturnStatus(Decimal due, Decimal actual, const QString& code, const QList<AnswerCode>& codes);

} // namespace aq::bank
