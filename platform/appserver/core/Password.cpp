/*
 * Hashes and checks passwords with libsodium and makes random hexadecimal tokens. Hashing and
 * verifying each hold a pass of one process-wide gate while libsodium computes, so the two
 * together stay within the configured width. The pass is taken after the text is converted and
 * given back by its destructor, on exceptions too. The width and peak functions work on the same
 * gate.
 */
#include "platform/appserver/core/Password.h"

#include "platform/appserver/ServerError.h"

#include <condition_variable>
#include <mutex>
#include <sodium.h>

namespace aq::server {
namespace {
namespace password_cpp {

void ensureSodium() {
    // The local static runs sodium_init() once, even when several threads arrive together. Later
    // calls only test the saved result, so a failed start keeps throwing.
    static const int rc = sodium_init();
    if (rc < 0)
        throw Error(err::kInternal, QStringLiteral("libsodium could not be initialised"));
}

// A counting gate whose width can change while hashes run.
class HashGate {
public:
    void setWidth(int width) {
        {
            std::lock_guard lock(m_mutex);
            m_width = qMax(1, width);
        }
        // A wider gate may admit several waiters, so all of them wake and test again. A narrower
        // one lets running hashes finish.
        m_cv.notify_all();
    }
    int width() {
        std::lock_guard lock(m_mutex);
        return m_width;
    }
    void enter() {
        std::unique_lock lock(m_mutex);
        // Served in arrival order, so a steady stream cannot starve anyone.
        const quint64 ticket = m_nextTicket++;
        // With tickets 5 and 6 waiting and m_serving at 5, ticket 6 sleeps on even if a slot is
        // free, until 5 has gone in.
        m_cv.wait(lock, [&] { return ticket == m_serving && m_running < m_width; });
        ++m_serving;
        ++m_running;
        m_peak = qMax(m_peak, m_running);
        lock.unlock();
        // m_serving has moved on, so the next ticket may have room already. Without this call it
        // could sleep until some hash finished.
        m_cv.notify_all();
    }
    void leave() {
        {
            std::lock_guard lock(m_mutex);
            --m_running;
        }
        m_cv.notify_all();
    }
    int peak() {
        std::lock_guard lock(m_mutex);
        return m_peak;
    }
    void resetPeak() {
        std::lock_guard lock(m_mutex);
        // Hashes still running belong to the new period, so the peak restarts from their number
        // and not from zero.
        m_peak = m_running;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_width = 2;
    int m_running = 0;
    int m_peak = 0;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
};

HashGate& gate() {
    static HashGate g;
    return g;
}

class GatePass {
public:
    GatePass() { gate().enter(); }
    ~GatePass() { gate().leave(); }
    GatePass(const GatePass&) = delete;
    GatePass& operator=(const GatePass&) = delete;
};

} // namespace password_cpp
} // namespace

void setMaxConcurrentHashes(int count) { password_cpp::gate().setWidth(count); }
int maxConcurrentHashes() { return password_cpp::gate().width(); }
int peakConcurrentHashes() { return password_cpp::gate().peak(); }
void resetPeakConcurrentHashes() { password_cpp::gate().resetPeak(); }

QString hashPassword(const QString& password, bool minimal) {
    using namespace password_cpp;
    ensureSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const auto ops = minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const auto mem = minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    int rc = 0;
    {
        GatePass pass;
        rc = crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), ops, mem);
    }
    if (rc != 0)
        throw Error(err::kInternal, QStringLiteral("password hashing ran out of memory"));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& password, const QString& storedHash) {
    using namespace password_cpp;
    ensureSodium();
    if (storedHash.isEmpty())
        return false;
    const QByteArray pw = password.toUtf8();
    const QByteArray hash = storedHash.toLatin1();
    GatePass pass;
    // The cost settings are read from the stored string, so hashes made with either setting can be
    // verified here.
    return crypto_pwhash_str_verify(hash.constData(), pw.constData(), quint64(pw.size())) == 0;
}

QString randomToken() {
    using namespace password_cpp;
    ensureSodium();
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

} // namespace aq::server
