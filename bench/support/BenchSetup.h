#pragma once
// What the database benchmarks set up alike, beside their rounds
// (BenchRounds.h): sizes and rounds from the environment, the backend's name
// in the printed lines, the administrator's login on a connection, the
// offscreen platform for benchmarks that draw, and a series of numbered rows
// made by the database itself for filling tables fast on either backend.
// The database is the test support's (tests/support/TestDb.h, included by
// the benchmarks that use one): SQLite, or PostgreSQL when AQ_TEST_DB is
// "postgres" and AQ_TEST_PG names the server. Benchmarks without a database
// use this header too, so it needs no more than QtCore.

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace aq::test {
class TestDb;
}

namespace aq::bench {

/// The whole number in the environment variable `name` (AQ_BENCH_N,
/// AQ_BENCH_ROUNDS ...), or `fallback` when it is not set.
inline int envInt(const char* name, int fallback) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

/// The backend as the printed lines name it: "postgres" or "sqlite".
template <class Db> const char* backendName(const Db& db) {
    return db.isPostgres() ? "postgres" : "sqlite";
}

/// Logs `connection` in as the administrator; prints "login failed" and
/// answers false when the server refuses.
template <class Db = test::TestDb, class Connection> bool loginAdmin(Connection& connection) {
    if (Db::loginAdmin(connection) == QLatin1String("0"))
        return true;
    std::printf("login failed\n");
    return false;
}

/// False, after saying so, when the in-process server (test::ServerTestDb)
/// has no database (the PostgreSQL backend asked for without AQ_TEST_PG);
/// the benchmark then exits with 2.
template <class ServerDb> bool haveServer(const ServerDb& db) {
    if (!db.skipped)
        return true;
    std::fprintf(stderr, "AQ_TEST_PG is not set\n");
    return false;
}

/// Windows and pictures are drawn offscreen unless QT_QPA_PLATFORM names
/// another platform; called before the application is made.
inline void offscreenUnlessChosen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

/// A FROM item of the numbers 1 to the bound value :n, each in a column i.
inline QString numberSeries(bool postgres) {
    return postgres ? QStringLiteral("generate_series(1, :n) i")
                    : QStringLiteral("(WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < :n) "
                                     "SELECT i FROM c)");
}

/// The series' number i as text of `width` digits with leading zeros.
inline QString paddedNumber(bool postgres, int width) {
    return postgres ? QStringLiteral("lpad(i::text, %1, '0')").arg(width)
                    : QStringLiteral("printf('%0") + QString::number(width) + QStringLiteral("d', i)");
}

} // namespace aq::bench
