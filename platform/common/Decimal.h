#pragma once
// The exact money type: a signed fixed-point number with four decimal places,
// the scale of the database's money columns. Arithmetic never goes through a
// binary double; results that need more places are rounded half away from zero.

#include <QMetaType>
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace aq {

class Decimal {
public:
    static constexpr int kScale = 4;
    static constexpr int64_t kOne = 10000;

    constexpr Decimal() = default;
    constexpr Decimal(int v) : m_units(int64_t(v) * kOne) {}
    constexpr Decimal(int64_t v) : m_units(v * kOne) {}

    /// From raw units of 0.0001.
    static constexpr Decimal fromUnits(int64_t units) {
        Decimal d;
        d.m_units = units;
        return d;
    }
    /// Parses "-12.3456", "12", "+0.5", " 1e2" is refused. More than four
    /// decimals are rounded half away from zero. Empty or malformed text: nullopt.
    static std::optional<Decimal> parse(QStringView text);
    /// Like parse(), but throws std::invalid_argument on malformed text.
    static Decimal fromString(QStringView text);
    /// Only for values that arrive as doubles from outside (a spin box, a
    /// workbook cell): rounded to four places from the shortest decimal text.
    static Decimal fromDouble(double v);

    constexpr int64_t units() const { return m_units; }
    /// For display and charts only, never for arithmetic.
    double toDouble() const { return double(m_units) / double(kOne); }
    /// Whole part towards zero.
    int64_t toInt64() const { return m_units / kOne; }

    /// Text with exactly `places` decimals (0..4), rounded half away from zero.
    /// places < 0: as few decimals as the value needs ("12.5", "3").
    QString toString(int places = -1) const;

    /// Rounded to `places` decimals (0..4), halves away from zero.
    Decimal rounded(int places) const;
    /// Cut to `places` decimals towards zero.
    Decimal truncated(int places) const;

    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }
    constexpr Decimal abs() const { return fromUnits(m_units < 0 ? -m_units : m_units); }

    Decimal operator+(Decimal o) const;
    Decimal operator-(Decimal o) const;
    Decimal operator-() const { return fromUnits(-m_units); }
    /// Product rounded to four places, halves away from zero.
    Decimal operator*(Decimal o) const;
    /// Quotient rounded to four places, halves away from zero; throws
    /// std::domain_error on division by zero.
    Decimal operator/(Decimal o) const;
    Decimal& operator+=(Decimal o) { return *this = *this + o; }
    Decimal& operator-=(Decimal o) { return *this = *this - o; }
    Decimal& operator*=(Decimal o) { return *this = *this * o; }
    Decimal& operator/=(Decimal o) { return *this = *this / o; }

    constexpr auto operator<=>(const Decimal&) const = default;
    constexpr bool operator==(const Decimal&) const = default;

private:
    int64_t m_units = 0;
};

} // namespace aq

Q_DECLARE_METATYPE(aq::Decimal)
