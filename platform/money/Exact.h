#pragma once
// An exact intermediate for money formulas: a signed 128-bit number of
// 10^-18 units. Products and quotients keep 18 decimals (the rest is cut
// towards zero, which never moves a value across a rounding boundary of 18
// places or fewer), so a formula rounds once, at its end, with
// aq::money::round. Overflow, division by zero and malformed text throw.

#include "platform/common/Decimal.h"

#include <QString>
#include <QStringView>
#include <compare>
#include <optional>
#include <stdexcept>

namespace aq {

/// A money computation that cannot go on: malformed or too long a number,
/// a value out of range, a division by zero, decimals outside 0-5.
class MoneyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Exact {
public:
    static constexpr int kScale = 18;
    /// The longest whole part accepted from text (NUMERIC(38,18) would allow
    /// 20; money columns hold 15).
    static constexpr int kMaxWholeDigits = 19;

    constexpr Exact() = default;
    constexpr Exact(int v) : m_units(__int128(v) * one()) {}
    Exact(Decimal d) : m_units(__int128(d.units()) * pow10(kScale - Decimal::kScale)) {}

    static constexpr __int128 one() { return pow10(kScale); }
    static constexpr __int128 pow10(int n) {
        __int128 r = 1;
        for (int i = 0; i < n; ++i)
            r *= 10;
        return r;
    }
    static constexpr Exact fromUnits(__int128 units) {
        Exact e;
        e.m_units = units;
        return e;
    }
    /// NUMERIC text as the database answers it ("-12.34567", "7", "0.5");
    /// at most kMaxWholeDigits whole and 18 fractional digits, nothing else
    /// (no exponent, no blanks inside). Malformed: nullopt.
    static std::optional<Exact> parse(QStringView text);
    /// Like parse(), but throws MoneyError naming the text.
    static Exact fromText(QStringView text);

    constexpr __int128 units() const { return m_units; }
    /// The value as Decimal; throws MoneyError when it carries more than four
    /// decimals or is out of Decimal's range (round first).
    Decimal toDecimal() const;
    /// Plain text, as many decimals as needed ("12.5", "-3", "0.000001").
    QString toString() const;
    /// Number of decimals the value carries (0-18).
    int places() const;

    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }
    constexpr Exact abs() const { return fromUnits(m_units < 0 ? -m_units : m_units); }
    constexpr int sign() const { return m_units < 0 ? -1 : (m_units > 0 ? 1 : 0); }

    Exact operator+(const Exact& o) const;
    Exact operator-(const Exact& o) const;
    Exact operator-() const { return fromUnits(-m_units); }
    /// Product at 18 decimals (the rest cut towards zero).
    Exact operator*(const Exact& o) const;
    /// Quotient at 18 decimals (the rest cut towards zero); throws MoneyError
    /// on division by zero.
    Exact operator/(const Exact& o) const;
    Exact& operator+=(const Exact& o) { return *this = *this + o; }
    Exact& operator-=(const Exact& o) { return *this = *this - o; }

    constexpr auto operator<=>(const Exact&) const = default;
    constexpr bool operator==(const Exact&) const = default;

private:
    __int128 m_units = 0;
};

namespace money {

/// The system's one rounding (RoundPlus): `x` to `places` decimals, halves
/// away from zero. Places 0-5 (5 only for the sanitation price per ton);
/// others throw MoneyError.
Exact round(const Exact& x, int places);
/// round() for places 0-4, as the money type.
Decimal roundDecimal(const Exact& x, int places);
/// Rounding to a whole number with halves to the even neighbour (a meter's
/// multiplier: 2.5 -> 2, 3.5 -> 4).
Exact roundHalfEven(const Exact& x);

} // namespace money
} // namespace aq
