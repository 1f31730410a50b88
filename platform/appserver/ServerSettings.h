#pragma once
// Tunables of the application server and of the in-process connection. Every
// time-out and limit is here so tests can scale them.

#include <QtGlobal>

namespace aq::server {

struct ServerSettings {
    qint64 maxFrameBytes = 64ll * 1024 * 1024; ///< largest frame payload, compressed or not (after login)
    qint64 preLoginFrameBytes = 64 * 1024;     ///< the same before a login: login calls are small
    int maxInflateRatio = 200;                 ///< a payload above 1 MiB may inflate at most this many times
    int maxCborDepth = 32;                     ///< arrays, maps and tags open at once in a request
    /// What one connection's request may cost in memory once decoded: the
    /// payload plus kDecodedItemBytes per CBOR item must stay within it.
    qint64 connectionBudgetBytes = 256ll * 1024 * 1024;
    int maxConnections = 200;                  ///< concurrent socket connections
    int maxConnectionsPerAddress = 32;         ///< concurrent socket connections from one peer address
    /// Connections without a session (before login) take at most this many
    /// slots, 0: half of maxConnections; the others are kept for logged-in
    /// sessions. When they are taken, a newcomer from an address holding
    /// fewer of them takes the oldest one of the address holding the most.
    int maxUnboundConnections = 0;
    int loginIdleMs = 30000;                   ///< a connection without a session and silent this long is closed
    int compressAbove = 1024;                  ///< payloads larger than this travel compressed
    /// A session whose LastSeen is older than this is offline. The server
    /// refreshes LastSeen of its live connections' sessions every
    /// heartbeatMs, while they work or wait; a crashed client or server
    /// stops doing so.
    int sessionTimeoutSecs = 8;
    int heartbeatMs = 2000;
    int maxLoginFailures = 5;                  ///< failed checks per operator, and per workstation, before the lock
    int loginLockSecs = 900;                   ///< an operator locked by failures is refused this long (or until unlocked)
    int maxConcurrentHashes = 2;               ///< password hashes computed at once in the process (64 MiB each)
    int frameTimeoutMs = 30000;                ///< a started frame must complete within this
    int busyTimeoutMs = 5000;                  ///< SQLite busy wait
    int maxCursorsPerConnection = 32;          ///< open fetch cursors kept per connection
    int stopGraceMs = 10000;                   ///< at stop, running requests get this long before they are cancelled
    int maxStoredRows = 200000;                ///< rows a stored statement (report, pick list) may answer
    int storedStatementMs = 30000;             ///< how long a stored statement may run in one request
    /// Operation log entries (AddSysLogs) of one session: logBurst at once,
    /// then logsPerSecond on average; an entry beyond waits for its turn, or
    /// is refused when that would take longer than logWaitMs. A batch window
    /// that logs each row it handles writes an entry a row at the server's
    /// row rate (a millisecond or two a row): the average stays above that,
    /// so only a flood ever waits.
    int logBurst = 5000;
    double logsPerSecond = 1000;
    int logWaitMs = 1000;
};

/// Memory that decoding one CBOR item into values takes at most (the value
/// tree and the variant it becomes), for the connection budget.
inline constexpr qint64 kDecodedItemBytes = 128;

} // namespace aq::server
