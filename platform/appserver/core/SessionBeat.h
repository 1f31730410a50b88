#pragma once
// The heartbeat of this process's sessions. A session is enlisted when its
// login succeeds and leaves when it ends or its connection closes. While it
// is enlisted, one writer thread per database refreshes its
// SY_Online.LastSeen every heartbeatMs, in one statement for all of the
// process's sessions: a session stays online however long its client waits
// or a call runs, and goes stale within sessionTimeoutSecs once its process
// is gone (crashed client in-process, crashed server).

#include "platform/appserver/ServerSettings.h"
#include "platform/appserver/db/Dialect.h"

#include <QSqlDatabase>
#include <memory>

namespace aq::server {

class SessionBeat {
public:
    class Beater;
    /// Keeps one session enlisted while it lives.
    class Entry {
    public:
        Entry(std::shared_ptr<Beater> beater, QString sessionId);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        const QString& sessionId() const { return m_sessionId; }

    private:
        std::shared_ptr<Beater> m_beater;
        QString m_sessionId;
    };

    /// Enlists a session of the database `db` is open on; the beat runs on a
    /// connection of its own.
    static std::unique_ptr<Entry> enlist(const QSqlDatabase& db, const Dialect& dialect,
                                         const ServerSettings& settings, const QString& sessionId);
    /// True while the session is enlisted in this process (its connection is
    /// open): live whatever its LastSeen says.
    static bool isLive(const QString& sessionId);
};

} // namespace aq::server
