#pragma once
// The verify code of a reading row: MD5 of LastTon, ThisTon, CountTon with
// three decimals and one fixed character, in lower-case hex. The character is
// shared by the server and every reading window: change it here only (every
// stored code would then stop matching).

#include "platform/common/Decimal.h"

#include <QString>

namespace aq::reading {

/// The fixed last character of the verify text (ASCII).
inline constexpr char kVerifySuffix = 'W';

/// The text the digest is taken of ("1200" "1234" "34.000" suffix).
QString verifyText(qint64 lastTon, qint64 thisTon, Decimal countTon);
/// The verify code: 32 lower-case hexadecimal digits.
QString verifyCode(qint64 lastTon, qint64 thisTon, Decimal countTon);

} // namespace aq::reading
