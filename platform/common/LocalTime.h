#pragma once
// Local wall-clock date-times built fast. QDateTime(date, time) asks the
// time-zone rules for every value, which costs about a microsecond; reading a
// hundred thousand rows spent most of its time there. Here the offset from
// UTC of each day is looked up once per thread and the value carries it as a
// fixed offset: it compares, formats and converts like the local value.
// Days on which the offset changes (daylight saving) take the ordinary road.

#include <QDateTime>

namespace aq {

QDateTime localDateTime(QDate date, QTime time);

} // namespace aq
