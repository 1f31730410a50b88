/*
 * Keeps SY_Online.LastSeen fresh for enlisted sessions, with one background thread and connection
 * per database key. enlist() finds or starts the beater for that key and returns an Entry, whose
 * lifetime is the session's enlistment. Entries alone own a beater, so the last one to go stops
 * its thread. isLive() answers from a process-wide set of ids, without a query.
 */
#include "platform/appserver/core/SessionBeat.h"

#include "platform/appserver/db/Database.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QSet>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace aq::server {

class SessionBeat::Beater {
public:
    Beater(ConnectionSpec spec, const Dialect& dialect, const ServerSettings& settings)
        : m_spec(std::move(spec)), m_dialect(dialect), m_settings(settings) {
        // Started in the body because run() uses the mutex, condition and stop flag, which are
        // declared after m_thread and so constructed after it.
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
    }
    ~Beater() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        // Blocks until a beat in progress ends, since the thread uses this object's members.
        m_thread->wait();
    }
    void add(const QString& id) {
        std::lock_guard lock(m_mutex);
        m_sessions.insert(id);
    }
    void remove(const QString& id) {
        std::lock_guard lock(m_mutex);
        m_sessions.remove(id);
    }

private:
    void run() {
        const QString name = uniqueConnectionName(QStringLiteral("aq-beat"));
        bool open = false;
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            // Waiting releases the mutex, so add() and remove() can run; only m_stop ends the wait
            // early. A heartbeatMs of 10 still waits 50 ms.
            m_wake.wait_for(lock, std::chrono::milliseconds(qMax(50, m_settings.heartbeatMs)), [this] { return m_stop; });
            if (m_stop)
                break;
            // A writer holding the database longer than the busy time-out
            // (SQLite) only delays the beat: it waits again, with the
            // sessions enlisted by then, until it gets through or stops.
            for (bool done = false; !done && !m_stop;) {
                // The copy lets the update run without the mutex. An id removed meanwhile may get
                // one last update.
                const QStringList ids(m_sessions.cbegin(), m_sessions.cend());
                lock.unlock();
                done = true;
                try {
                    // Opened here because a Qt SQL connection belongs to the thread that created
                    // it. A failed opening leaves the flag false, so the next pass tries again.
                    if (!open) {
                        openDatabase(m_spec, m_dialect, m_settings, name);
                        open = true;
                    }
                    beat(QSqlDatabase::database(name, false), ids);
                } catch (const DbBusy&) {
                    done = false;
                } catch (const Error& e) {
                    // Unlike a busy database, other errors end this beat, and the next try comes
                    // after a full interval.
                    qWarning().noquote() << "session heartbeat failed:" << e.message();
                }
                lock.lock();
            }
        }
        lock.unlock();
        if (open)
            closeDatabase(name);
    }

    void beat(QSqlDatabase db, const QStringList& ids) {
        const QDateTime now = QDateTime::currentDateTime();
        // 450 ids make updates of 200, 200 and 50, each numbering its marks from s0; no ids, no
        // statement.
        constexpr qsizetype kChunk = 200;
        for (qsizetype from = 0; from < ids.size(); from += kChunk) {
            QVariantMap params{{QStringLiteral("t"), now}};
            QStringList marks;
            for (qsizetype i = from; i < qMin(ids.size(), from + kChunk); ++i) {
                const QString key = QStringLiteral("s%1").arg(i - from);
                marks << u':' + key;
                params.insert(key, ids[i]);
            }
            runStatement(db, m_dialect,
                         QStringLiteral("UPDATE SY_Online SET LastSeen = :t WHERE SessionID IN (%1)").arg(marks.join(u',')),
                         params);
        }
    }

    ConnectionSpec m_spec;
    const Dialect& m_dialect;
    ServerSettings m_settings;
    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    QSet<QString> m_sessions;
};

namespace {
namespace session_beat_cpp {

std::mutex g_mutex;
// Weak, so that the registry does not keep a thread running; guarded by g_mutex, as is g_live.
QHash<QString, std::weak_ptr<SessionBeat::Beater>> g_beaters;
QSet<QString> g_live;

} // namespace session_beat_cpp
} // namespace

SessionBeat::Entry::Entry(std::shared_ptr<Beater> beater, QString sessionId)
    : m_beater(std::move(beater)), m_sessionId(std::move(sessionId)) {
    m_beater->add(m_sessionId);
}

SessionBeat::Entry::~Entry() {
    using namespace session_beat_cpp;
    m_beater->remove(m_sessionId);
    std::shared_ptr<Beater> last;
    {
        std::lock_guard lock(g_mutex);
        g_live.remove(m_sessionId);
        // Declared outside the block, `last` is destroyed after the lock is released, so joining
        // the thread does not hold up enlist() or isLive().
        last = std::move(m_beater);
    }
    // The last entry of a database stops its beater here, outside the lock.
}

std::unique_ptr<SessionBeat::Entry> SessionBeat::enlist(const QSqlDatabase& db, const Dialect& dialect,
                                                        const ServerSettings& settings, const QString& sessionId) {
    using namespace session_beat_cpp;
    const ConnectionSpec spec = connectionSpec(db);
    std::shared_ptr<Beater> beater;
    {
        std::lock_guard lock(g_mutex);
        // A running beater keeps the settings and dialect of the session that started it.
        beater = g_beaters.value(spec.key()).lock();
        if (!beater) {
            g_beaters.removeIf([](auto it) { return it.value().expired(); });
            beater = std::make_shared<Beater>(spec, dialect, settings);
            g_beaters.insert(spec.key(), beater);
        }
        g_live.insert(sessionId);
    }
    return std::make_unique<Entry>(std::move(beater), sessionId);
}

bool SessionBeat::isLive(const QString& sessionId) {
    using namespace session_beat_cpp;
    std::lock_guard lock(g_mutex);
    return g_live.contains(sessionId);
}

} // namespace aq::server
