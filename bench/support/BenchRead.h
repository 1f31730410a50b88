#pragma once
// Reading many rows, as the readers' benchmarks time it on each side: a
// select walked on the database itself (the floor), and a provider's
// packets fetched in turn until the last.

#include "platform/common/ProviderConnection.h"

#include <QSqlQuery>
#include <cstdio>

namespace aq::bench {

/// Walks the executed query to its end, reading the first `columns` values
/// of every row; says so when it read no row.
inline void readEveryRow(QSqlQuery& q, int columns) {
    qint64 n = 0;
    while (q.next())
        for (int i = 0; i < columns; ++i)
            n += q.value(i).isNull() ? 0 : 1;
    if (n == 0)
        std::printf("no rows read\n");
}

/// Fetches the packets that follow `first` from `c`, `packet` rows each (-1:
/// all that are left); says so when the rows in all are not `expected`.
inline void fetchEveryPacket(DataPacket first, ProviderConnection& c, int packet, int expected) {
    qint64 rows = first.rows.size();
    while (first.more()) {
        first = c.fetchMore(first.cursor, packet);
        rows += first.rows.size();
    }
    if (rows != expected)
        std::printf("expected %d rows, got %lld\n", expected, rows);
}

} // namespace aq::bench
