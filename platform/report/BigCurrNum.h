#pragma once
// Chinese capital money numerals ("大写金额"), as printed on invoices and
// receipts: 壹佰贰拾叁元肆角伍分.
//
// Rules (the banks' rules for filling in amounts):
//  - the amount is rounded to fen (two places), halves away from zero;
//  - digits 零壹贰叁肆伍陆柒捌玖, units 拾佰仟 inside a section of four
//    digits, sections 万 and 亿; above 亿 the next section is written with
//    万 (壹万亿, 玖佰贰拾贰万叁仟叁佰柒拾贰亿);
//  - 10 is 壹拾, never 拾;
//  - a run of zeros inside the number is one 零, zeros at the end of a
//    section are dropped, and a section below 1000 after a higher one
//    starts with 零 (壹亿零壹拾元, 壹拾万零壹元);
//  - a whole amount ends in 元整; an amount with 角 and no 分 ends in 角整;
//    an amount with 分 ends in 分; 元 with 分 but no 角 puts 零 between
//    (壹元零伍分); an amount below one yuan has no 元 (伍角整, 伍分);
//  - zero is 零元整; a negative amount starts with 负.

#include "platform/common/Decimal.h"

#include <QString>

namespace aq::report {

/// The amount in Chinese capital money numerals.
QString BigCurrNum(const Decimal& amount);

} // namespace aq::report
