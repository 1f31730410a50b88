#include "platform/report/BigCurrNum.h"

#include <array>

namespace aq::report {

namespace {

const std::array<QChar, 10> kDigits = {u'零', u'壹', u'贰', u'叁', u'肆', u'伍', u'陆', u'柒', u'捌', u'玖'};
const std::array<QChar, 4> kUnits = {QChar(), u'拾', u'佰', u'仟'};

// One section of up to four digits, without its section name; zeros inside
// collapse to one 零 and trailing zeros are dropped.
QString sectionText(int value)
{
    QString out;
    bool zero = false;
    for (int pos = 3; pos >= 0; --pos) {
        int div = 1;
        for (int i = 0; i < pos; ++i)
            div *= 10;
        const int d = (value / div) % 10;
        if (d == 0) {
            zero = !out.isEmpty();
            continue;
        }
        if (zero)
            out += kDigits[0];
        zero = false;
        out += kDigits[size_t(d)];
        if (pos > 0)
            out += kUnits[size_t(pos)];
    }
    return out;
}

QString integerText(quint64 n)
{
    // Sections from the lowest: ones, 万, 亿, 万亿.
    std::array<int, 4> sections{};
    for (int& s : sections) {
        s = int(n % 10000);
        n /= 10000;
    }
    QString out;
    bool pendingZero = false;
    for (int i = 3; i >= 0; --i) {
        const int s = sections[size_t(i)];
        if (s == 0) {
            pendingZero = !out.isEmpty();
            // 壹万亿: the 亿 of the section below is written even when it is empty.
            if (i == 2 && sections[3] != 0)
                out += u'亿';
            continue;
        }
        if (!out.isEmpty() && (pendingZero || s < 1000))
            out += kDigits[0];
        pendingZero = false;
        out += sectionText(s);
        switch (i) {
        case 3: out += u'万'; break;
        case 2: out += u'亿'; break;
        case 1: out += u'万'; break;
        default: break;
        }
    }
    return out;
}

} // namespace

QString BigCurrNum(const Decimal& amount)
{
    const Decimal v = amount.rounded(2);
    const bool negative = v.isNegative();
    // |units| fits: the smallest Decimal rounded to fen is well inside int64.
    const quint64 units = negative ? quint64(-v.units()) : quint64(v.units());
    const quint64 cents = units / 100;
    const quint64 yuan = cents / 100;
    const int jiao = int((cents / 10) % 10);
    const int fen = int(cents % 10);

    QString out;
    if (yuan > 0)
        out = integerText(yuan) + u'元';
    if (jiao == 0 && fen == 0) {
        if (yuan == 0)
            out = QStringLiteral("零元");
        out += u'整';
    } else {
        if (jiao > 0)
            out += kDigits[size_t(jiao)] + QStringLiteral("角");
        else if (yuan > 0)
            out += kDigits[0];
        if (fen > 0)
            out += kDigits[size_t(fen)] + QStringLiteral("分");
        else
            out += u'整';
    }
    return negative ? u'负' + out : out;
}

} // namespace aq::report
