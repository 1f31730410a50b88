/*
 * Turns preview rows into the bytes of an exchange file and turns such bytes back into checked
 * lines ready to send. For writing, previewRows adds the prefixes and the order, and exportFile
 * then tests, joins and encodes the fields. For reading, testFile drives the work: fileLines cuts
 * the text, readHeader finds the columns by title, and readLine picks each line's fields through
 * splitFields and normaliseMeter. The functions share no state, so findings travel in the returned
 * structures and in the refusal text.
 */
#include "MainFrm/charges/WSStandardFile.h"

#include "platform/common/Decimal.h"
#include "platform/common/Gbk.h"
#include "platform/common/PlainText.h"
#include "platform/money/Exact.h"

#include <algorithm>

namespace aq::wsfile {

QList<Column> allColumns() {
    return {{QStringLiteral("水表编号"), QStringLiteral("MeterNo")}, {QStringLiteral("用户编号"), QStringLiteral("CustID")},
            {QStringLiteral("用户名称"), QStringLiteral("CustName")}, {QStringLiteral("用户地址"), QStringLiteral("Address")},
            {QStringLiteral("用户电话"), QStringLiteral("Phone")},    {QStringLiteral("用户人数"), QStringLiteral("PNumber")},
            {QStringLiteral("用水性质"), QStringLiteral("WRName")},   {QStringLiteral("用水单价"), QStringLiteral("WRPrice")},
            {QStringLiteral("每吨单价"), QStringLiteral("WSPrice1")}, {QStringLiteral("每月金额"), QStringLiteral("WSPrice2")}};
}

QList<Column> defaultColumns() {
    QList<Column> out;
    // The list is built by leaving fields out, so a column added to allColumns is also written by
    // default unless it is excluded here.
    for (const Column& c : allColumns())
        if (c.field != u"CustID" && c.field != u"Phone" && c.field != u"PNumber")
            out << c;
    return out;
}

QString prefixed(const QString& number) {
    QString t = number;
    // Only blanks at the end go: "A12  " becomes "RVQTA12". An existing prefix is not looked for,
    // so a second call on the same number would double it.
    while (t.endsWith(u' '))
        t.chop(1);
    return QString::fromLatin1(kPrefix) + t;
}

QString numberText(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return QString();
    QString t;
    // canConvert also holds for types that merely convert to Decimal, so the exact type is
    // compared too; other values take the text path below.
    if (value.canConvert<Decimal>() && value.metaType() == QMetaType::fromType<Decimal>())
        t = value.value<Decimal>().toString();
    else
        t = value.toString().trimmed();
    if (t.isEmpty())
        return t;
    if (const auto e = Exact::parse(t))
        return e->toString();
    // A text that does not parse as a number comes back trimmed but otherwise unchanged.
    return t;
}

QString fieldText(const QVariant& value) {
    const int type = value.metaType().id();
    if (value.metaType() == QMetaType::fromType<Decimal>() || type == QMetaType::Double ||
        type == QMetaType::Int || type == QMetaType::LongLong)
        return numberText(value);
    QString t = value.toString();
    for (QChar& c : t)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return t;
}

QList<QVariantMap> previewRows(QList<QVariantMap> rows) {
    for (QVariantMap& r : rows) {
        r.insert(QStringLiteral("CustID"), prefixed(r.value(QStringLiteral("CustID")).toString()));
        r.insert(QStringLiteral("MeterNo"), prefixed(r.value(QStringLiteral("MeterNo")).toString()));
    }
    // The numbers are compared as texts, so "RVQT10" comes before "RVQT9". The prefix is the same
    // on each row and does not affect the order.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("CustID")).toString() < b.value(QStringLiteral("CustID")).toString();
    });
    return rows;
}

QByteArray exportFile(const QList<Column>& columns, const QList<QVariantMap>& rows, QString* refusal) {
    QStringList titles;
    for (const Column& c : columns)
        titles << c.title;
    QString text = titles.join(u'\t') + QStringLiteral("\r\n\r\n");
    for (const QVariantMap& r : rows) {
        QStringList fields;
        for (const Column& c : columns) {
            // A field the row lacks gives an invalid variant, which is written as an empty field,
            // so the columns after it keep their places.
            const QVariant v = r.value(c.field);
            // A text is one field of one line: a TAB would shift the
            // columns, a line break split the line.
            if (v.typeId() == QMetaType::QString) {
                if (const QString why = fileFieldProblem(v.toString(), u"\t", true); !why.isEmpty()) {
                    // The message shows the number without the prefix: "RVQT00012" is reported as
                    // 00012.
                    QString cust = r.value(QStringLiteral("CustID")).toString().trimmed();
                    if (cust.startsWith(QLatin1String(kPrefix)))
                        cust = cust.mid(int(qstrlen(kPrefix)));
                    if (refusal)
                        *refusal = QStringLiteral("用户编号[%1]的%2%3,不能写入环卫费标准文件").arg(cust, c.title, why);
                    return QByteArray();
                }
            }
            fields << fieldText(v);
        }
        text += fields.join(u'\t') + QStringLiteral("\r\n");
    }
    if (refusal)
        refusal->clear();
    return gbkEncode(text);
}

QStringList fileLines(const QByteArray& bytes) {
    const QString text = gbkDecode(bytes);
    QStringList out;
    QString cur;
    // open tells whether the text after the last line break holds a character. Thus "a\r\nb" gives
    // two lines and "a\r\n" one, while "a\r\n\r\n" gives "a" and an empty line.
    bool open = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            out << cur;
            cur.clear();
            open = false;
            // The LF of a CR LF pair is skipped; otherwise it would add an empty line and shift
            // the line numbers shown in the memo.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            cur += c;
            open = true;
        }
    }
    if (open)
        out << cur;
    return out;
}

QStringList splitFields(const QString& line) {
    if (line.isEmpty())
        return {};
    QStringList parts = line.split(u'\t');
    // One empty part at the end is dropped: "a\t\tb\t" gives "a", a blank and "b". readLine relies
    // on this, because a line that ends just before a column then has exactly as many fields as
    // that column's index.
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    for (QString& p : parts)
        if (p.isEmpty())
            p = QStringLiteral(" ");
    return parts;
}

Header readHeader(const QString& titleLine) {
    // Titles must match exactly, as nothing is trimmed, and the first of two equal titles counts.
    // The order of the columns in the file is free.
    const QStringList titles = titleLine.split(u'\t');
    auto find = [&](const char16_t* t) { return int(titles.indexOf(QString::fromUtf16(t))); };
    Header h;
    h.meter = find(u"水表编号");
    h.name = find(u"用户名称");
    h.persons = find(u"用户人数");
    h.price = find(u"每吨单价");
    h.amount = find(u"每月金额");
    return h;
}

QString normaliseMeter(const QString& text, const QString& company) {
    QString m = text.trimmed();
    if (m.isEmpty() || m.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return QString();
    const qsizetype at = m.indexOf(QLatin1String(kPrefix));
    // The 4 is the length of kPrefix, so the two must change together.
    if (at >= 0)
        m.remove(at, 4);
    const qsizetype width = gbkWidth(m);
    // Padding has to come before the test for width 8. With company "01", "RVQT123" becomes "123",
    // then "00000123", and finally "0100000123"; a number of 9 bytes skips both steps.
    if (width < 8)
        m = QString(8 - width, u'0') + m;
    if (gbkWidth(m) == 8)
        m = company.trimmed() + m;
    return m;
}

Line readLine(const QString& text, int number, const Header& header, const QString& company) {
    const QStringList f = splitFields(text);
    const int k = int(f.size());
    Line l;
    l.number = number;
    const QString at = QStringLiteral("行号:[%1],错误:").arg(number);
    // A line that stops right before the meter column gets a memo. A shorter line, or one whose
    // meter field is blank, leaves the meter empty without a word.
    if (header.meter >= 0 && k > header.meter)
        l.meter = normaliseMeter(f[header.meter], company);
    else if (header.meter >= 0 && k == header.meter)
        l.memo << at + QStringLiteral("水表编号为空");
    l.persons = header.persons >= 0 && k > header.persons ? f[header.persons] : QStringLiteral("0");
    // With the price at index 4, a line of 4 fields gets a memo and "0.00", one of 3 fields gets
    // "0.00" silently, and one of 5 or more supplies its own text. A blank field also becomes
    // "0.00", so it passes the later number check.
    auto amount = [&](int p, const char16_t* what) {
        if (p < 0 || k < p)
            return QStringLiteral("0.00");
        if (k == p) {
            l.memo << at + QString::fromUtf16(what) + QStringLiteral("为空。");
            return QStringLiteral("0.00");
        }
        const QString t = f[p].trimmed();
        return t.isEmpty() ? QStringLiteral("0.00") : t;
    };
    l.price = amount(header.price, u"每吨单价");
    l.amount = amount(header.amount, u"每月金额");
    return l;
}

bool isNumber(const QString& text) {
    return Exact::parse(text.trimmed()).has_value();
}

bool nonZero(const QString& text) {
    const auto e = Exact::parse(text.trimmed());
    return e && !e->isZero();
}

TestResult testFile(const QByteArray& bytes, int startLine, const QString& company, const LineProgress& progress) {
    TestResult r;
    const QStringList lines = fileLines(bytes);
    // A start equal to the number of lines is accepted, and an empty file is refused whatever the
    // start.
    if (lines.size() < startLine || lines.isEmpty()) {
        r.box = QStringLiteral("起始行数不能大于文件总行数！");
        r.memo << r.box;
        ++r.errors;
        return r;
    }
    r.memo << QStringLiteral("读取环卫费标准文件头:") + lines.first();
    const Header h = readHeader(lines.first());
    const QList<std::pair<const char16_t*, int>> titles = {
        {u"水表编号", h.meter}, {u"用户名称", h.name}, {u"每吨单价", h.price}, {u"每月金额", h.amount}};
    for (const auto& [t, at] : titles) {
        const QString title = QString::fromUtf16(t);
        r.memo << (at >= 0 ? QStringLiteral("读取标题列:[%1]在第[%2]列").arg(title).arg(at)
                           : QStringLiteral("读取标题列:[%1]未找到,请确认文件第一行含有[%1]字样").arg(title));
    }
    // With another separator the title line stays one single text and no title matches, which is
    // why the message points to the separator.
    if (!h.complete()) {
        r.box = QStringLiteral("文件格式不正确，请检查“分隔符”是否选择正确?");
        r.memo << r.box;
        ++r.errors;
        return r;
    }
    r.headerOk = true;
    // A start below 1 counts as 1. A start of 3 gives index 2, which passes over the titles and
    // the empty line.
    for (int i = std::max(startLine, 1) - 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        Line l = readLine(lines[i], i + 1, h, company);
        // The memo is taken over before the meter test, so remarks on a skipped line still appear,
        // though they do not raise errors.
        r.memo << l.memo;
        if (l.meter.isEmpty())
            continue;
        // The caller is asked before the number checks, so the line at which it stops is neither
        // checked nor added; lines accepted earlier stay in the result.
        if (progress && !progress(i, int(lines.size()), l)) {
            r.stopped = true;
            return r;
        }
        bool bad = false;
        // Both texts are checked even when the first fails, so one line can add two errors.
        for (const auto& [text, what] :
             QList<std::pair<QString, const char16_t*>>{{l.price, u"每吨单价"}, {l.amount, u"每月金额"}}) {
            if (!isNumber(text)) {
                r.memo << QStringLiteral("行号:[%1],错误:%2[%3]不是数字。").arg(l.number).arg(QString::fromUtf16(what), text);
                ++r.errors;
                bad = true;
            }
        }
        if (bad)
            continue;
        // This is only a notice: the line is still added and errors stays as it is.
        if (nonZero(l.price) && nonZero(l.amount))
            r.memo << QStringLiteral("行号:[%1],注意：表号[%2],[每吨单价]与[每月金额]都有给值，请确认！单价:[%3],金额:[%4]")
                          .arg(l.number)
                          .arg(l.meter, l.price, l.amount);
        r.lines << l;
    }
    r.memo << QStringLiteral("导入环卫标准文件完成！");
    return r;
}

QString refusedLine(const Line& line, const QString& serverMessage) {
    // All four texts go into one arg call, so a "%1" inside the server's message is not taken for
    // a placeholder.
    return QStringLiteral("数据错误,水表编号:[%1],每吨单价：[%2],每月金额:[%3],错误信息:[%4]")
        .arg(line.meter, line.price, line.amount, serverMessage);
}

} // namespace aq::wsfile
