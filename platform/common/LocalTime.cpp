/*
 * Looks up the offset of the date's day in a per-thread table keyed by Julian day, and leaves
 * invalid input and days of changing offset to the plain QDateTime constructor.
 */
#include "platform/common/LocalTime.h"

#include <QHash>
#include <limits>

namespace aq {

namespace {

// Marks a day without one fixed offset; no real offset from UTC comes near the smallest int.
constexpr int kChanges = std::numeric_limits<int>::min();

int offsetOfDay(QDate date) {
    thread_local QHash<qint64, int> offsets;
    const qint64 day = date.toJulianDay();
    if (auto it = offsets.constFind(day); it != offsets.cend())
        return it.value();
    if (offsets.size() > 20000)
        offsets.clear();
    // The day's first and last millisecond stand for the whole day: 3600 at midnight and 7200 at
    // its end give kChanges.
    const int first = QDateTime(date, QTime(0, 0)).offsetFromUtc();
    const int last = QDateTime(date, QTime(23, 59, 59, 999)).offsetFromUtc();
    const int offset = first == last ? first : kChanges;
    offsets.insert(day, offset);
    return offset;
}

} // namespace

QDateTime localDateTime(QDate date, QTime time) {
    if (!date.isValid() || !time.isValid())
        return QDateTime(date, time);
    const int offset = offsetOfDay(date);
    if (offset == kChanges)
        return QDateTime(date, time);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

} // namespace aq
