/*
 * Turns a field name and a value into the text of one comparison and reads such a text back. What
 * text() writes, parse() has to accept, so the quoting rule lives in both.
 */
#include "MainFrm/Common/KeyCondition.h"

#include <QRegularExpression>

namespace aq {

QString KeyCondition::text(const QString& field, const QVariant& value, bool integerKey) {
    if (integerKey)
        return field + QStringLiteral(" = ") + value.toString();
    QString v = value.toString();
    // O'Neil becomes 'O''Neil', which keeps the inner quote from ending the value.
    v.replace(u'\'', QStringLiteral("''"));
    return field + QStringLiteral(" = '") + v + u'\'';
}

std::optional<KeyCondition> KeyCondition::parse(const QString& text) {
    static const QRegularExpression head(QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*"));
    const QRegularExpressionMatch m = head.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    KeyCondition k;
    k.field = m.captured(1);
    const QString rest = text.mid(m.capturedEnd()).trimmed();
    if (rest.startsWith(u'\'')) {
        QString value;
        qsizetype i = 1;
        bool closed = false;
        while (i < rest.size()) {
            if (rest[i] == u'\'') {
                if (i + 1 < rest.size() && rest[i + 1] == u'\'') {
                    value += u'\'';
                    i += 2;
                    continue;
                }
                // A single quote ends the value; whatever follows it leaves i short of the end,
                // and the text is refused.
                closed = true;
                ++i;
                break;
            }
            value += rest[i++];
        }
        if (!closed || i != rest.size())
            return std::nullopt;
        k.value = value;
        return k;
    }
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+$"));
    if (!number.match(rest).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern doesn't limit the digits, so a number too big for 64 bits fails here.
    const qlonglong n = rest.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    k.value = n;
    k.integer = true;
    return k;
}

} // namespace aq
