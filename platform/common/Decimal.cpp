/*
 * Does exact money arithmetic on one int64_t that counts units of 0.0001. Sums, differences,
 * products, quotients and rounding are worked out in __int128; divRound settles halves and
 * checkedUnits narrows the result, throwing instead of wrapping. Text enters through parse, which
 * answers bad input with nullopt; fromString turns that into an exception, and fromDouble goes
 * through fromString. toString rounds first and then prints from an unsigned magnitude.
 */
#include "platform/common/Decimal.h"

#include <QLocale>
#include <limits>

namespace aq {

namespace {

// Indexed by the number of decimals to drop, 0 to kScale, so a larger kScale needs more entries.
constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000};

int64_t checkedUnits(__int128 v) {
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
        throw std::overflow_error("decimal value out of range");
    return int64_t(v);
}

// num / den rounded half away from zero; den > 0.
__int128 divRound(__int128 num, __int128 den) {
    __int128 q = num / den;
    __int128 r = num % den;
    if (r < 0)
        r = -r;
    // The sign comes from num because q may already be 0: -5000 / 10000 gives q 0 and r 5000, and
    // must become -1.
    if (2 * r >= den)
        q += (num < 0) ? -1 : 1;
    return q;
}

} // namespace

std::optional<Decimal> Decimal::parse(QStringView text) {
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool neg = false;
    if (text[0] == u'-' || text[0] == u'+') {
        neg = text[0] == u'-';
        ++i;
    }
    __int128 whole = 0;
    int digits = 0;
    for (; i < text.size() && text[i].isDigit(); ++i, ++digits) {
        whole = whole * 10 + (text[i].unicode() - u'0');
        // Tested at each digit so that a very long text cannot overflow the __int128 either.
        if (whole > __int128(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
    }
    __int128 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        for (; i < text.size() && text[i].isDigit(); ++i) {
            int d = text[i].unicode() - u'0';
            if (fracDigits < kScale) {
                frac = frac * 10 + d;
                ++fracDigits;
            } else if (fracDigits == kScale) {
                // Only the fifth decimal decides; later ones are read but change nothing.
                // "1.23456" gives frac 2345 and roundUp, so 12346 units.
                roundUp = d >= 5;
                ++fracDigits;
            }
            ++digits;
        }
    }
    // Refuses leftover characters and texts without a digit, such as "-" or "."; "5." and ".5"
    // pass.
    if (i != text.size() || digits == 0)
        return std::nullopt;
    for (int k = std::min(fracDigits, kScale); k < kScale; ++k)
        frac *= 10;
    // Rounding is added to the magnitude before the sign, so halves move away from zero. A carry
    // runs into the whole part: "0.99995" gives 9999 + 1 = 10000 units.
    __int128 units = whole * kOne + frac + (roundUp ? 1 : 0);
    if (neg)
        units = -units;
    if (units > std::numeric_limits<int64_t>::max() || units < std::numeric_limits<int64_t>::min())
        return std::nullopt;
    return fromUnits(int64_t(units));
}

Decimal Decimal::fromString(QStringView text) {
    auto d = parse(text);
    if (!d)
        throw std::invalid_argument("not a decimal number: " + text.toString().toStdString());
    return *d;
}

Decimal Decimal::fromDouble(double v) {
    // v != v catches NaN. The bounds stay just inside the int64_t limit of about 9.22e14 whole
    // units.
    if (v != v || v > 9.2e14 || v < -9.2e14)
        throw std::overflow_error("decimal value out of range");
    // The shortest text that reads back as v is what the sender meant.
    return fromString(QString::number(v, 'f', QLocale::FloatingPointShortest));
}

QString Decimal::toString(int places) const {
    int64_t u = m_units;
    int shown = places;
    if (places >= 0) {
        if (places > kScale)
            places = kScale;
        shown = places;
        u = rounded(places).m_units;
    }
    bool neg = u < 0;
    // Negated as unsigned because the magnitude of the smallest int64_t does not fit in int64_t.
    uint64_t a = neg ? uint64_t(0) - uint64_t(u) : uint64_t(u);
    uint64_t whole = a / kOne;
    uint64_t frac = a % kOne;
    QString s = QString::number(whole);
    QString f = QStringLiteral("%1").arg(frac, kScale, 10, QLatin1Char('0'));
    if (shown < 0) {
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
    } else {
        // The digits cut here are zeros, since u was already rounded to this many places.
        f.truncate(shown);
    }
    if (!f.isEmpty())
        s += QLatin1Char('.') + f;
    if (neg && (whole != 0 || frac != 0))
        s.prepend(QLatin1Char('-'));
    return s;
}

Decimal Decimal::rounded(int places) const {
    if (places >= kScale)
        return *this;
    if (places < 0)
        places = 0;
    const int64_t step = kPow10[kScale - places];
    // 1.2350 to two places: step 100, 12350 / 100 rounds to 124, giving 12400 units. Rounding up
    // near the limit can leave the range, hence the check.
    return fromUnits(checkedUnits(divRound(m_units, step) * step));
}

Decimal Decimal::truncated(int places) const {
    if (places >= kScale)
        return *this;
    if (places < 0)
        places = 0;
    const int64_t step = kPow10[kScale - places];
    // Needs no range check, as the magnitude cannot grow: -12399 with step 100 gives -12300.
    return fromUnits(m_units / step * step);
}

Decimal Decimal::operator+(Decimal o) const {
    return fromUnits(checkedUnits(__int128(m_units) + o.m_units));
}

Decimal Decimal::operator-(Decimal o) const {
    return fromUnits(checkedUnits(__int128(m_units) - o.m_units));
}

Decimal Decimal::operator*(Decimal o) const {
    // The raw product carries the scale twice, so one kOne is divided out: 1.5 * 2.5 is 15000 *
    // 25000 / 10000 = 37500 units.
    return fromUnits(checkedUnits(divRound(__int128(m_units) * o.m_units, kOne)));
}

Decimal Decimal::operator/(Decimal o) const {
    if (o.m_units == 0)
        throw std::domain_error("division by zero");
    // Scaled up before dividing to keep four decimals: 1 / 3 is 100000000 / 30000, rounded to 3333
    // units.
    __int128 num = __int128(m_units) * kOne;
    __int128 den = o.m_units;
    // divRound needs a positive denominator, so the sign moves to the numerator.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return fromUnits(checkedUnits(divRound(num, den)));
}

} // namespace aq
