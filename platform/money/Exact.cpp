/*
 * Fixed-point arithmetic on a signed 128-bit count of 10^-18 units, with text going in through
 * parse() and coming out through toString(). The operators cut what lies beyond 18 decimals, so
 * formulas chain them and round once at the end with the functions in the money namespace.
 * roundDecimal() then hands the result to toDecimal(), which refuses surplus decimals instead of
 * dropping them. Failures surface as MoneyError, except in parse(), which answers nullopt.
 */
#include "platform/money/Exact.h"

#include <limits>

namespace aq {

namespace {

constexpr __int128 kMax = std::numeric_limits<__int128>::max();

// Signed overflow is undefined in C++, so the builtin detects it and the sum is used only when it
// fits.
__int128 checkedAdd(__int128 a, __int128 b) {
    __int128 r;
    if (__builtin_add_overflow(a, b, &r))
        throw MoneyError("amount out of range");
    return r;
}

__int128 checkedMul(__int128 a, __int128 b) {
    __int128 r;
    if (__builtin_mul_overflow(a, b, &r))
        throw MoneyError("amount out of range");
    return r;
}

// Digits emerge lowest first, hence the prepend. Zero needs its own answer because the loop would
// leave the text empty.
QString int128Text(unsigned __int128 v) {
    if (v == 0)
        return QStringLiteral("0");
    QString s;
    while (v > 0) {
        s.prepend(QChar(char16_t(u'0' + int(v % 10))));
        v /= 10;
    }
    return s;
}

} // namespace

std::optional<Exact> Exact::parse(QStringView text) {
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    qsizetype i = 0;
    bool neg = false;
    if (text[0] == u'-' || text[0] == u'+') {
        neg = text[0] == u'-';
        ++i;
    }
    __int128 whole = 0;
    int wholeDigits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        whole = whole * 10 + (text[i].unicode() - u'0');
        // Leading zeros don't count towards the limit: "0007" has one whole digit. Nineteen digits
        // times 10^18 stay below 10^37, so the unchecked arithmetic here cannot overflow.
        if (whole != 0 && ++wholeDigits > kMaxWholeDigits)
            return std::nullopt;
    }
    // True when at least one digit followed the optional sign. It lets "5." and ".5" pass while
    // "-" and "." fail.
    const bool hadWhole = i > (neg || text[0] == u'+' ? 1 : 0);
    __int128 frac = 0;
    int fracDigits = 0;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            if (++fracDigits > kScale)
                return std::nullopt;
            frac = frac * 10 + (text[i].unicode() - u'0');
        }
    }
    if (i != text.size() || (!hadWhole && fracDigits == 0))
        return std::nullopt;
    // Scales the fraction by its missing digits: "0.25" gives 25 * 10^16 units.
    __int128 units = whole * one() + frac * pow10(kScale - fracDigits);
    return fromUnits(neg ? -units : units);
}

Exact Exact::fromText(QStringView text) {
    auto e = parse(text);
    // The quoted text is clipped because the input can be of any length.
    if (!e)
        throw MoneyError("not an exact number: \"" + text.left(80).toString().toStdString() + "\"");
    return *e;
}

Decimal Exact::toDecimal() const {
    const __int128 step = pow10(kScale - Decimal::kScale);
    if (m_units % step != 0)
        throw MoneyError("value " + toString().toStdString() + " carries more than four decimals");
    const __int128 u = m_units / step;
    if (u > std::numeric_limits<int64_t>::max() || u < std::numeric_limits<int64_t>::min())
        throw MoneyError("value " + toString().toStdString() + " out of range");
    return Decimal::fromUnits(int64_t(u));
}

QString Exact::toString() const {
    const bool neg = m_units < 0;
    // Negating in unsigned arithmetic also works for the lowest 128-bit value, which has no
    // positive counterpart.
    const unsigned __int128 a = neg ? (unsigned __int128)0 - (unsigned __int128)m_units : (unsigned __int128)m_units;
    const unsigned __int128 o = (unsigned __int128)one();
    QString s = int128Text(a / o);
    // Padding to 18 digits keeps the zeros after the point: 0.05 has the remainder 5 * 10^16, only
    // 17 digits long.
    QString f = int128Text(a % o).rightJustified(kScale, QLatin1Char('0'));
    while (f.endsWith(QLatin1Char('0')))
        f.chop(1);
    if (!f.isEmpty())
        s += QLatin1Char('.') + f;
    if (neg)
        s.prepend(QLatin1Char('-'));
    return s;
}

int Exact::places() const {
    int p = kScale;
    __int128 u = m_units;
    while (p > 0 && u % 10 == 0) {
        u /= 10;
        --p;
    }
    return m_units == 0 ? 0 : p;
}

Exact Exact::operator+(const Exact& o) const { return fromUnits(checkedAdd(m_units, o.m_units)); }
Exact Exact::operator-(const Exact& o) const { return fromUnits(checkedAdd(m_units, -o.m_units)); }

Exact Exact::operator*(const Exact& o) const {
    // a*b/10^18 without a 256-bit product: split each factor into its whole
    // units and its fraction (both below 10^18 apart from the whole part).
    const __int128 o1 = one();
    const __int128 a1 = m_units / o1, a0 = m_units % o1;
    const __int128 b1 = o.m_units / o1, b0 = o.m_units % o1;
    // Remainders take the sign of their dividend, so the four partial products never have opposing
    // signs, and only the last one is cut. 1.5 * 2.5 adds 2 + 0.5 + 1 + 0.25 = 3.75.
    __int128 r = checkedMul(checkedMul(a1, b1), o1);
    r = checkedAdd(r, checkedMul(a1, b0));
    r = checkedAdd(r, checkedMul(a0, b1));
    r = checkedAdd(r, a0 * b0 / o1); // |a0*b0| < 10^36
    return fromUnits(r);
}

Exact Exact::operator/(const Exact& o) const {
    if (o.m_units == 0)
        throw MoneyError("division by zero");
    const bool neg = (m_units < 0) != (o.m_units < 0);
    __int128 a = m_units < 0 ? -m_units : m_units;
    __int128 b = o.m_units < 0 ? -o.m_units : o.m_units;
    // Long division, one decimal at a time, so no intermediate exceeds 10*b.
    if (b > kMax / 10)
        throw MoneyError("amount out of range");
    // The units' scale cancels out here, leaving the whole quotient; each pass below appends one
    // decimal. For 1 / 8 they are 1, 2, 5, then zeros.
    __int128 q = a / b;
    __int128 r = a % b;
    for (int i = 0; i < kScale; ++i) {
        q = checkedMul(q, 10);
        r *= 10;
        q += r / b;
        r %= b;
    }
    return fromUnits(neg ? -q : q);
}

namespace money {

Exact round(const Exact& x, int places) {
    if (places < 0 || places > 5)
        throw MoneyError("decimal places " + std::to_string(places) + " outside 0-5");
    const __int128 step = Exact::pow10(Exact::kScale - places);
    __int128 u = x.units();
    __int128 q = u / step;
    __int128 r = u % step;
    if (r < 0)
        r = -r;
    // An exact half moves away from zero: 1.005 to 2 places has q = 100 and 2 * r equal to step,
    // giving 1.01. The direction comes from u because q is 0 for values such as -0.5.
    if (2 * r >= step)
        q += u < 0 ? -1 : 1;
    return Exact::fromUnits(checkedMul(q, step));
}

Decimal roundDecimal(const Exact& x, int places) {
    // Five places are valid for round() but not for Decimal; negative places are left for round()
    // to reject.
    if (places > Decimal::kScale)
        throw MoneyError("decimal places " + std::to_string(places) + " outside 0-4");
    return round(x, places).toDecimal();
}

Exact roundHalfEven(const Exact& x) {
    const __int128 o = Exact::one();
    const __int128 u = x.units();
    __int128 q = u / o;
    __int128 r = u % o;
    const __int128 ar = r < 0 ? -r : r;
    const int dir = u < 0 ? -1 : 1;
    // On a tie only an odd q moves, so -2.5 stays at -2 and -3.5 becomes -4.
    if (2 * ar > o || (2 * ar == o && (q % 2 != 0)))
        q += dir;
    return Exact::fromUnits(q * o);
}

} // namespace money
} // namespace aq
