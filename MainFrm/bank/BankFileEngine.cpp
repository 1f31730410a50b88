/*
 * Turns query rows into the bytes of a bank collection file and cuts a bank's return lines back
 * into values. On the way out a row passes through RenderCollectionLine, which asks
 * RenderCollectionColumn for each layout row in turn; the value's type picks one of the fit
 * functions, and the end string is added after fitting. On the way back ParseReturnFile strips
 * line ends and hands each line to ParseReturnLine, whose amounts and code are what
 * DecideReturnStatus judges. Both directions rely on layout rows already chosen and sorted by
 * FindBankLayout. The only state kept between calls is one GBK encoder and one decoder per thread,
 * reset before each use.
 */
#include "MainFrm/bank/BankFileEngine.h"

#include "platform/common/Common.h"
#include "platform/common/PlainText.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"

#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTime>
#include <algorithm>

namespace aq::bank {

namespace {

// The member pointer lets one template serve both row types, whose bank fields have different
// names. Rows of another company are dropped, so the result is own rows or shared rows and never a
// mix; input order is kept for the callers' stable sorts.
template <class Row>
QList<Row> pickRows(const QList<Row>& rows, const QString& bank, const QString& company,
                    QString Row::*bankField)
{
    QList<Row> own;
    QList<Row> shared;
    for (const Row& r : rows) {
        if (r.*bankField != bank)
            continue;
        if (!company.isEmpty() && r.compCode == company)
            own << r;
        else if (r.compCode.isEmpty())
            shared << r;
    }
    return own.isEmpty() ? shared : own;
}

// ColSeq 3 with ColDesc [应扣金额] gives 第3列[应扣金额].
QString columnName(const LayoutRow& layout)
{
    return QStringLiteral("第%1列%2").arg(layout.colSeq).arg(layout.colDesc);
}

// Being noreturn, it lets callers end a branch here without a return value. The three texts go
// into one arg() call, which replaces them in a single pass, so a percent sign inside a customer's
// text is not taken for a placeholder.
[[noreturn]] void refuse(const QString& customer, const LayoutRow& layout, const QString& why)
{
    throw BankFileError(QStringLiteral("用户编号[%1]的%2: %3").arg(customer.trimmed(), columnName(layout), why));
}

bool isTab(const QString& s)
{
    return s == u"#9" || s == u"Ta" || s == u"Tab";
}

// A date in a pattern of YYYY, YY, MM, DD (and HH, NN, SS), letters in any
// case; everything else is copied.
QString formatDate(const QDateTime& dt, const QString& pattern)
{
    QString out;
    const QString up = pattern.toUpper();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    for (int i = 0; i < up.size();) {
        const QStringView rest = QStringView(up).mid(i);
        // The four-letter year has to be tested before YY; otherwise 2024 would come out as 2424.
        // Each match steps over its whole token, so 5 March 2024 with YYYYMMDD gives 20240305.
        if (rest.startsWith(u"YYYY")) {
            out += QStringLiteral("%1").arg(dt.date().year(), 4, 10, QLatin1Char('0'));
            i += 4;
        } else if (rest.startsWith(u"YY")) {
            out += two(dt.date().year() % 100);
            i += 2;
        } else if (rest.startsWith(u"MM")) {
            out += two(dt.date().month());
            i += 2;
        } else if (rest.startsWith(u"DD")) {
            out += two(dt.date().day());
            i += 2;
        } else if (rest.startsWith(u"HH")) {
            out += two(dt.time().hour());
            i += 2;
        } else if (rest.startsWith(u"NN")) {
            // Minutes are NN because MM is already the month.
            out += two(dt.time().minute());
            i += 2;
        } else if (rest.startsWith(u"SS")) {
            out += two(dt.time().second());
            i += 2;
        } else {
            // Taken from the pattern, not its upper-case copy, so literal letters keep their case.
            out += pattern.at(i);
            ++i;
        }
    }
    return out;
}

// Every text other than the two names tested, an empty one included, means zero fill.
money::Fill fillOf(const QString& spaceFill)
{
    if (spaceFill == u"无")
        return money::Fill::None;
    if (spaceFill == u"空格")
        return money::Fill::Blank;
    return money::Fill::Zero;
}

// With no fill the text is empty, so repeating it adds nothing: a short right-aligned value then
// stays shorter than its column.
QString fillText(const QString& spaceFill)
{
    switch (fillOf(spaceFill)) {
    case money::Fill::None: return QString();
    case money::Fill::Blank: return QStringLiteral(" ");
    case money::Fill::Zero: break;
    }
    return QStringLiteral("0");
}

// Opening the codec costs more than encoding a column: one per thread, its
// state reset for every text.
QStringEncoder& gbkEncoder()
{
    thread_local QStringEncoder enc("GBK");
    enc.resetState();
    return enc;
}

bool rightAligned(const LayoutRow& layout)
{
    return layout.colAlign == u"右对齐";
}

// A text fitted to the column: cut between whole characters (a character that
// would straddle the cut goes, and a blank keeps the width), short texts
// filled in front when right-aligned, blanks appended when left-aligned.
QString fitText(const QString& text, const LayoutRow& layout, const QString& customer)
{
    // A text is one field of one debit line: a line break would start a line
    // of its own, a separator another column. A blank end string only pads a
    // file read by widths, where blanks in a text are harmless.
    const QString end = endString(layout.endStr);
    if (const QString why = fileFieldProblem(text, end.trimmed().isEmpty() ? QString() : end, true); !why.isEmpty())
        refuse(customer, layout, why + QStringLiteral(",不能写入银行文件"));
    QStringEncoder& enc = gbkEncoder();
    // Most texts fit: one encoding decides; only a cut walks the characters.
    const int whole = int(QByteArray(enc.encode(text)).size());
    // The error test comes first because the size of a text with unencodable characters proves
    // nothing. Such a text falls through to the walk below, which can name the character in the
    // message.
    if (!enc.hasError() && whole <= layout.colLength) {
        const int missing = layout.colLength - whole;
        if (rightAligned(layout))
            return fillText(layout.spaceFill).repeated(missing) + text;
        return text + QString(missing, u' ');
    }
    // The encoder remembers an earlier error; without this reset the first character of the walk
    // would be blamed for it.
    enc.resetState();
    int bytes = 0;
    QString kept;
    bool cut = false;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is handed over as one unit, since neither half is a character the
        // encoder could judge alone.
        const int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView ch = QStringView(text).mid(i, len);
        const QByteArray b = enc.encode(ch);
        if (enc.hasError())
            refuse(customer, layout, QStringLiteral("\"%1\"含有银行文件不能表示的字符\"%2\"").arg(text, ch.toString()));
        // Three Chinese characters in a column of 5 bytes: two take 4, the third would make 6, so
        // it is dropped and one byte is left over.
        if (bytes + b.size() > layout.colLength) {
            cut = true;
            break;
        }
        kept += ch;
        bytes += int(b.size());
        i += len;
    }
    const int missing = std::max(0, layout.colLength - bytes);
    // After a cut the leftover goes behind the text as blanks even in a right-aligned column; the
    // fill character is for short texts only.
    if (cut)
        return kept + QString(missing, u' ');
    if (rightAligned(layout))
        return fillText(layout.spaceFill).repeated(missing) + kept;
    return kept + QString(missing, u' ');
}

QString fitNumber(const Decimal& value, const LayoutRow& layout, const QString& customer)
{
    const bool debit = layout.colDesc == u"[应扣金额]";
    try {
        if (rightAligned(layout))
            return money::bankAmount(value, layout.colLength, fillOf(layout.spaceFill), layout.decimalPoint,
                                     layout.decimal, debit);
        // Left-aligned numbers are asked for without fill and get blanks behind them, because
        // zeros there would read as further digits of the amount.
        const QString text =
            money::bankAmount(value, layout.colLength, money::Fill::None, layout.decimalPoint, layout.decimal, debit);
        return text + QString(layout.colLength - int(text.size()), u' ');
    } catch (const MoneyError&) {
        // The refusal has already been made by bankAmount; these tests only choose its wording,
        // from the most specific cause to the plain width message. For 12.345 in a column without
        // a point, rounding to two places changes the value, so the decimals are named and not the
        // width.
        if (debit && value <= Decimal(0))
            refuse(customer, layout, QStringLiteral("应扣金额%1不大于0,不能出盘").arg(value.toString(2)));
        if (layout.decimalPoint)
            refuse(customer, layout,
                   QStringLiteral("金额%1的小数位多于%2位或超出列宽%3").arg(value.toString()).arg(layout.decimal).arg(layout.colLength));
        if (value.rounded(2) != value)
            refuse(customer, layout, QStringLiteral("金额%1的小数位多于两位").arg(value.toString()));
        refuse(customer, layout, QStringLiteral("金额%1超出列宽%2").arg(value.toString()).arg(layout.colLength));
    }
}

QString fitDate(const QDateTime& dt, const LayoutRow& layout, const QString& customer)
{
    // An invalid date is refused here because formatDate would still produce digits or signs from
    // it. A date too wide for its column is refused below and not cut, unlike a text.
    if (!dt.date().isValid())
        refuse(customer, layout, QStringLiteral("日期为空"));
    const QString text = formatDate(dt, layout.dateFormat);
    if (text.size() > layout.colLength)
        refuse(customer, layout, QStringLiteral("日期\"%1\"超出列宽%2").arg(text).arg(layout.colLength));
    const int missing = layout.colLength - int(text.size());
    if (rightAligned(layout))
        return fillText(layout.spaceFill).repeated(missing) + text;
    return text + QString(missing, u' ');
}

// The keys carry their brackets because they are compared with ColDesc as stored.
const QString kCustomer = QStringLiteral("[用户编号]");
const QString kAccount = QStringLiteral("[银行帐号]");
const QString kName = QStringLiteral("[帐户名称]");
const QString kDue = QStringLiteral("[应扣金额]");
const QString kActual = QStringLiteral("[实扣金额]");
const QString kCode = QStringLiteral("[返回码]");
const QString kNote = QStringLiteral("[备注]");

// The pointer leads into v, so a caller can write through it and also compare it with a member's
// address to learn which key it has. Null means the text is none of the seven keys.
QString* slotOf(ReturnValues& v, const QString& key)
{
    if (key == kCustomer) return &v.customer;
    if (key == kAccount) return &v.account;
    if (key == kName) return &v.name;
    if (key == kDue) return &v.dueText;
    if (key == kActual) return &v.actualText;
    if (key == kCode) return &v.code;
    if (key == kNote) return &v.note;
    return nullptr;
}

// Splits at every separator: an empty piece becomes one blank, and a
// separator at the very end leaves no empty last piece.
QStringList splitPieces(QString text, const QString& separator)
{
    QStringList list;
    // An empty separator must not reach the loop: indexOf would find it at 0 each time, nothing
    // would be removed, and the loop would never end. The whole text is returned as one piece
    // instead.
    if (text.isEmpty() || separator.isEmpty()) {
        if (!text.isEmpty())
            list << text;
        return list;
    }
    qsizetype at;
    // With | as separator, A||B| gives A, one blank and B. The blank keeps later pieces at their
    // numbers, which ParseReturnLine looks up by ColSeq.
    while ((at = text.indexOf(separator)) >= 0) {
        list << (at == 0 ? QStringLiteral(" ") : text.left(at));
        text.remove(0, at + separator.size());
    }
    if (!text.isEmpty())
        list << text;
    return list;
}

// Whether `count` bytes from `from` end on a character boundary (GBK: a byte
// from 0x81 opens a two-byte character); `from` is one.
bool endsOnBoundary(const QByteArray& bytes, qsizetype from, qsizetype count)
{
    // Walks whole characters and sees whether it lands exactly on the end. For bytes B0 A1 41 a
    // count of 1 steps to 2 and fails, while 2 and 3 succeed. The range must lie within the bytes.
    qsizetype i = from;
    const qsizetype end = from + count;
    while (i < end)
        i += quint8(bytes.at(i)) >= 0x81 ? 2 : 1;
    return i == end;
}

QString decodeGbk(const QByteArray& bytes, int lineNo)
{
    // Opening the codec costs more than decoding a line: one per thread.
    thread_local QStringDecoder dec("GBK");
    dec.resetState();
    // The conversion to QString is what runs the decoder, so hasError() has meaning only after
    // this line.
    QString text = dec.decode(bytes);
    if (dec.hasError())
        throw BankFileError(QStringLiteral("第%1行不是GBK编码的文本").arg(lineNo));
    return text;
}

} // namespace

QList<LayoutRow> FindBankLayout(const QList<LayoutRow>& rows, const QString& bank, const QString& company)
{
    QList<LayoutRow> picked = pickRows(rows, bank, company, &LayoutRow::bankCode);
    // Stable, so rows with the same ColSeq stay in the order they were read.
    std::stable_sort(picked.begin(), picked.end(),
                     [](const LayoutRow& a, const LayoutRow& b) { return a.colSeq < b.colSeq; });
    return picked;
}

QList<AnswerCode> FindBankCodes(const QList<AnswerCode>& codes, const QString& bank, const QString& company)
{
    QList<AnswerCode> picked = pickRows(codes, bank, company, &AnswerCode::banksCode);
    // Flags are compared as text, so 10 comes before 2.
    std::stable_sort(picked.begin(), picked.end(),
                     [](const AnswerCode& a, const AnswerCode& b) { return a.bankFlag < b.bankFlag; });
    return picked;
}

QString endString(const QString& endStr)
{
    return isTab(endStr) ? QStringLiteral("\t") : endStr;
}

int gbkWidth(const QString& text)
{
    return int(QByteArray(gbkEncoder().encode(text)).size());
}

std::optional<QString> RenderCollectionColumn(const QueryRow& row, const LayoutRow& layout, const QString& customer)
{
    const QVariant* value = nullptr;
    for (const auto& field : row) {
        // A field named 应扣金额 answers to the ColDesc [应扣金额]; the first match wins.
        if (QLatin1Char('[') + field.first + QLatin1Char(']') == layout.colDesc) {
            value = &field.second;
            break;
        }
    }
    if (!value)
        return std::nullopt;
    // The end string is not part of the column width: a full column of 10 with | takes 11 bytes.
    const QString end = endString(layout.endStr);
    const int type = value->typeId();
    // Tested outside the switch because the id of a registered type is not a constant and cannot
    // be a case label.
    if (type == qMetaTypeId<Decimal>())
        return fitNumber(value->value<Decimal>(), layout, customer) + end;
    switch (type) {
    case QMetaType::QString:
        return fitText(value->toString(), layout, customer) + end;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return fitNumber(Decimal(int64_t(value->toLongLong())), layout, customer) + end;
    case QMetaType::Double:
    case QMetaType::Float:
        return fitNumber(Decimal::fromDouble(value->toDouble()), layout, customer) + end;
    case QMetaType::QDate:
        // Midnight is supplied, so a pattern with HH, NN or SS prints zeros for a plain date.
        return fitDate(QDateTime(value->toDate(), QTime(0, 0)), layout, customer) + end;
    case QMetaType::QDateTime:
        return fitDate(value->toDateTime(), layout, customer) + end;
    case QMetaType::QTime:
        // fitDate refuses a value without a valid date, so a bare time borrows a fixed one; it
        // shows only if the pattern asks for year, month or day.
        return fitDate(QDateTime(QDate(1899, 12, 30), value->toTime()), layout, customer) + end;
    // An invalid QVariant ends here too. Nothing is written for the column then, neither padding
    // nor end string.
    default:
        return std::nullopt;
    }
}

QString RenderCollectionLine(const QueryRow& row, const QList<LayoutRow>& layout)
{
    QString customer;
    // Looked up before rendering because a refusal in any column names the customer; without the
    // field the name in the message is empty.
    for (const auto& field : row)
        if (field.first == u"用户编号") {
            customer = field.second.toString();
            break;
        }
    QString line;
    for (const LayoutRow& l : layout)
        if (auto text = RenderCollectionColumn(row, l, customer))
            line += *text;
    return line;
}

QByteArray WriteCollectionFile(const QList<QueryRow>& rows, const QList<LayoutRow>& layout)
{
    QByteArray out;
    // A refusal in one row leaves through this loop as an exception, so the caller gets no bytes
    // at all and not a file with rows left out.
    for (const QueryRow& row : rows) {
        const QString line = RenderCollectionLine(row, layout);
        out += QByteArray(gbkEncoder().encode(line));
        out += "\r\n";
    }
    return out;
}

ReturnValues ParseReturnLine(const QByteArray& line, const QList<LayoutRow>& layout, int customerLength, int lineNo)
{
    const auto bad = [lineNo](const QString& why) {
        return BankFileError(QStringLiteral("第%1行: %2").arg(lineNo).arg(why));
    };
    if (line.trimmed().isEmpty())
        throw bad(QStringLiteral("空行"));
    if (layout.isEmpty())
        throw bad(QStringLiteral("没有返回文件格式"));
    ReturnValues v;
    const QString first = layout.first().endStr;
    // The first layout row alone sets the separator for the line. A blank end string trims to
    // empty, which makes the whole line a single piece.
    const QString separator = isTab(first) ? QStringLiteral("\t") : first.trimmed();
    // The full line is decoded even when its columns are cut by width, so bad GBK in a part no
    // column reads still refuses the line.
    const QStringList pieces = splitPieces(decodeGbk(line, lineNo), separator);
    qsizetype at = 0; // bytes of the line taken by fixed-width columns
    for (const LayoutRow& l : layout) {
        QString* slot = slotOf(v, l.colDesc);
        // Any end string but 空 means the column is read from the pieces by its ColSeq, counted
        // from 1. A layout may therefore leave columns out: ColSeq 4 reads the fourth piece
        // whatever its place in the list.
        if (l.endStr != u"空") {
            if (!slot)
                continue;
            if (l.colSeq < 1 || l.colSeq > pieces.size())
                throw bad(QStringLiteral("只有%1段, 缺少第%2段%3").arg(pieces.size()).arg(l.colSeq).arg(l.colDesc));
            *slot = pieces.at(l.colSeq - 1).trimmed();
            continue;
        }
        // A filler column stores nothing but still takes its width, which keeps the columns after
        // it in position.
        const bool skipped = l.colDesc.isEmpty() || l.colDesc == u"无";
        if (!slot && !skipped)
            continue; // names no key: reads nothing and takes nothing
        const qsizetype width = std::max(0, l.colLength);
        qsizetype take = width;
        // With 5 bytes left and a width of 10, an account name takes the 5, while a return code
        // refuses the line.
        if (line.size() - at < width) {
            // Banks drop trailing blanks: a text column at the end may be short,
            // an amount, number or code never.
            if (!(skipped || slot == &v.name || slot == &v.note) || at > line.size())
                throw bad(QStringLiteral("行长不足, %1需要%2字节").arg(columnName(l)).arg(width));
            take = std::max<qsizetype>(0, line.size() - at);
        }
        // Checked before decoding so that the message can name the column. It also keeps the
        // position on a character boundary for the next column, which endsOnBoundary needs as its
        // start.
        if (!endsOnBoundary(line, at, take))
            throw bad(QStringLiteral("%1在汉字中间截断").arg(columnName(l)));
        if (slot)
            *slot = decodeGbk(line.mid(at, take), lineNo).trimmed();
        at += take;
    }
    // A missing or empty amount becomes 0, so the reading below gets a number; a due of 0 later
    // sends the decision to the return code.
    if (v.dueText.isEmpty())
        v.dueText = QStringLiteral("0");
    if (v.actualText.isEmpty())
        v.actualText = QStringLiteral("0");
    if (v.customer.size() < customerLength)
        v.customer = GetFormatStr(v.customer, customerLength, 0);
    // The first layout row with the key tells how to read the text: without a decimal point it
    // counts hundredths, so 1234 means 12.34.
    const auto amount = [&](const QString& key, const QString& text) {
        bool hundredths = false;
        for (const LayoutRow& l : layout)
            if (l.colDesc == key) {
                hundredths = !l.decimalPoint;
                break;
            }
        if (auto d = money::parseBankAmount(text, hundredths))
            return *d;
        throw bad(hundredths ? QStringLiteral("%1\"%2\"不是按分记的整数金额").arg(key, text)
                             : QStringLiteral("%1\"%2\"不是金额").arg(key, text));
    };
    v.due = amount(kDue, v.dueText);
    v.actual = amount(kActual, v.actualText);
    return v;
}

ReturnFile ParseReturnFile(const QByteArray& data, const QList<LayoutRow>& layout, int customerLength)
{
    ReturnFile file;
    QList<QByteArray> lines = data.split('\n');
    // A final line feed leaves one empty piece after it, which is no line. Only that one is
    // dropped; blank lines elsewhere are refused under their own numbers.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        // Caught per line, so the loop goes on after a bad one. Numbers count every line from 1,
        // refused ones included, and match the file as the user sees it.
        try {
            file.lines << qMakePair(int(i + 1), ParseReturnLine(line, layout, customerLength, int(i + 1)));
        } catch (const BankFileError& e) {
            file.refused << e.text();
        }
    }
    return file;
}

ReturnStatus DecideReturnStatus(Decimal due, Decimal actual, const QString& code, const QList<AnswerCode>& codes)
{
    if (auto ok = money::bankSucceeded(due, actual)) {
        if (*ok)
            return {QLatin1Char('1'), QStringLiteral("无返回码:实扣与应扣相符，扣款成功"), actual};
        // A failure by amounts keeps what the bank reports: due 100.00 and actual 80.00 gives
        // status 2 with 80.00. Failures by code store 0.
        return {QLatin1Char('2'), QStringLiteral("无返回码:实扣与应扣不相符，扣款失败"), actual};
    }
    // Has to come before the search, because every flag starts with an empty text and the first
    // one would match.
    if (code.isEmpty())
        return {QLatin1Char('2'), QStringLiteral("无返回码"), Decimal(0)};
    // Sorted again on a copy, so the result does not depend on the order in which the caller
    // passes the codes.
    QList<AnswerCode> ordered = codes;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const AnswerCode& a, const AnswerCode& b) { return a.bankFlag < b.bankFlag; });
    for (const AnswerCode& c : ordered) {
        // The flag must begin with the code read, not the other way round: 0 read from the file
        // matches the flags 00 and 01, and 00 wins by order, while 001 matches neither.
        if (c.bankFlag.startsWith(code)) {
            // A success code alone is not enough; with an actual amount of 0 the line fails,
            // though it keeps that code's description. The first match ends the search either way.
            if (c.isSucceed && !actual.isZero())
                return {QLatin1Char('1'), c.bkDesc, actual};
            return {QLatin1Char('2'), c.bkDesc, Decimal(0)};
        }
    }
    return {QLatin1Char('2'), QStringLiteral("未定义的返回码"), Decimal(0)};
}

} // namespace aq::bank
