#pragma once
// Tunables of the application server and of the in-process connection. Every
// time-out and limit is here so tests can scale them.

#include <QtGlobal>

namespace aq::server {

struct ServerSettings {
    qint64 maxFrameBytes = 64ll * 1024 * 1024; ///< largest frame payload, compressed or not
    int maxConnections = 200;                  ///< concurrent socket connections
    int compressAbove = 1024;                  ///< payloads larger than this travel compressed
    int sessionTimeoutSecs = 120;              ///< a session not seen for this long is offline
    int maxLoginFailures = 5;                  ///< failed checks per operator and workstation before the lock
    int frameTimeoutMs = 30000;                ///< a started frame must complete within this
    int busyTimeoutMs = 5000;                  ///< SQLite busy wait
    int maxCursorsPerConnection = 32;          ///< open fetch cursors kept per connection
};

} // namespace aq::server
