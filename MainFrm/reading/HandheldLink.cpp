/*
 * Binds the two makers' C libraries with dlopen and runs one file transfer at a time through them.
 * start() checks the request and hands the library call to a worker thread; the worker and the
 * owner's thread share a State object, and a 100 ms timer drives poll(), which reports progress
 * and finishes through end(). For Beltmoor the worker's return ends the transfer. For Norvale it
 * ends only the start call, and poll() then follows the library's own status. The worker is joined
 * before its plain results are read or another worker is assigned.
 */
#include "MainFrm/reading/HandheldLink.h"

#include "links/hclink/hclink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace aq::handheld {

// GetErrorMsg gets no buffer length, so a constant that is too small has to stop the build rather
// than let the library write past the stack array.
static_assert(kLinkMessageBufferSize >= HCLINK_MSG_SIZE, "the message buffer holds hclink's longest text");

namespace {

// The exports the reading wizards call (C ABI, bound by name).
using ThrdSend = uint32_t (*)(uint32_t, uint32_t, const char*, const char*, uint32_t, uint32_t);
using ThrdGet = uint32_t (*)(uint32_t, uint32_t, const char*, const char*, uint32_t);
using ThrdQuery = uint32_t (*)();
using ThrdStop = uint32_t (*)(uint32_t);
using GetErrorMsg = uint32_t (*)(uint32_t, char*);
using ExFile = int (*)(const char*, const char*, int, unsigned, unsigned short);

// rdrlink's dialog seam (rdrlink.h).
struct RdrDialogHook {
    // The library reads this struct by position, so its members must keep their order and types;
    // user comes back as the first argument of each callback.
    void* user;
    void (*open)(void*, int, const char*);
    void (*text)(void*, int, const char*);
    void (*progress)(void*, int);
    int (*cancelled)(void*);
    void (*close)(void*, int);
    void (*beep)(void*);
};
using SetDialogHook = void (*)(const RdrDialogHook*);

// Values of thrdQueryStatus as poll() takes them: 0 ended, 0x8000 failed, anything else still
// under way.
constexpr uint32_t kStatusIdle = 0;
constexpr uint32_t kStatusFailed = 0x8000;
constexpr uint32_t kLastError = 65535;

struct Hclink {
    ThrdSend send = nullptr;
    ThrdGet get = nullptr;
    ThrdQuery status = nullptr;
    ThrdQuery percent = nullptr;
    ThrdStop stop = nullptr;
    GetErrorMsg message = nullptr;
    bool ok() const { return send && get && status && percent && stop && message; }
};
struct Rdrlink {
    ExFile put = nullptr;
    ExFile get = nullptr;
    SetDialogHook hook = nullptr;
    bool ok() const { return put && get && hook; }
};

std::mutex g_mutex;
QString g_hclinkPath, g_rdrlinkPath;

// A configured path is the sole candidate, so a wrong one gives an error instead of quietly
// loading another copy.
void* openLibrary(const QString& configured, const char* file, QString* error) {
    QStringList tries;
    if (!configured.isEmpty())
        tries << configured;
    else {
        if (QCoreApplication::instance())
            tries << QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(file));
        tries << QString::fromLatin1(file);
    }
    QString last;
    for (const QString& path : tries) {
        // Only a name with a slash can be tested as a file; the bare name must reach dlopen, which
        // searches the system's library path for it.
        if (path.contains(u'/') && !QFile::exists(path))
            continue;
        // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a transfer;
        // RTLD_LOCAL keeps the library's symbols out of later lookups.
        if (void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
            return h;
        last = QString::fromLocal8Bit(dlerror());
    }
    *error = QStringLiteral("无法加载抄表机通讯库%1: %2").arg(QString::fromLatin1(file), last);
    return nullptr;
}

// Bound once per process; the libraries stay loaded (a worker of theirs
// may still be finishing when a window closes).
const Hclink* hclink(QString* error) {
    std::lock_guard lock(g_mutex);
    static Hclink api;
    // A failed load is not tried again; later calls find error still empty and get the shorter
    // text below.
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (void* h = openLibrary(g_hclinkPath, "libhclink.so", error)) {
            api.send = reinterpret_cast<ThrdSend>(dlsym(h, "thrdSendFileToHc"));
            api.get = reinterpret_cast<ThrdGet>(dlsym(h, "thrdGetHcFile"));
            api.status = reinterpret_cast<ThrdQuery>(dlsym(h, "thrdQueryStatus"));
            api.percent = reinterpret_cast<ThrdQuery>(dlsym(h, "thrdQueryPercent"));
            api.stop = reinterpret_cast<ThrdStop>(dlsym(h, "thrdStop"));
            api.message = reinterpret_cast<GetErrorMsg>(dlsym(h, "GetErrorMsg"));
        }
    }
    if (!api.ok() && error->isEmpty())
        *error = QStringLiteral("抄表机通讯库libhclink.so不能使用");
    return api.ok() ? &api : nullptr;
}

const Rdrlink* rdrlink(QString* error) {
    std::lock_guard lock(g_mutex);
    static Rdrlink api;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (void* h = openLibrary(g_rdrlinkPath, "librdrlink.so", error)) {
            api.put = reinterpret_cast<ExFile>(dlsym(h, "ExFPut"));
            api.get = reinterpret_cast<ExFile>(dlsym(h, "ExFGet"));
            api.hook = reinterpret_cast<SetDialogHook>(dlsym(h, "RdrSetDialogHook"));
        }
    }
    if (!api.ok() && error->isEmpty())
        *error = QStringLiteral("抄表机通讯库librdrlink.so不能使用");
    return api.ok() ? &api : nullptr;
}

} // namespace

// Owned jointly by the worker and the link through shared_ptr. result and libraryText need no lock
// because the worker writes them before setting done, and poll() reads them only after seeing done
// and joining.
struct HandheldLink::State {
    std::atomic<int> percent{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    int result = 0;      // the library's answer, read after done
    QString libraryText; // hclink's text of a refused start
};

unsigned rateOfIndex(int index) {
    switch (index) {
    case 1:
        return 19200;
    case 2:
        return 38400;
    case 3:
        return 57600;
    case 4:
        return 115200;
    default:
        return 9600;
    }
}

// Has to run before a library is first asked for: its binding is tried once per process, and a
// path set later changes nothing.
void HandheldLink::setLibraryPaths(const QString& hclinkPath, const QString& rdrlinkPath) {
    std::lock_guard lock(g_mutex);
    g_hclinkPath = hclinkPath;
    g_rdrlinkPath = rdrlinkPath;
}

HandheldLink::HandheldLink(QObject* parent) : QObject(parent) {
    // poll() runs from the event loop of this object's thread; while that loop is blocked, neither
    // progress nor the time limit is looked at.
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
}

// Destroying a joinable std::thread ends the program, hence the join in any case. It blocks until
// the library call under way returns.
HandheldLink::~HandheldLink() {
    if (m_running)
        cancel();
    join();
}

void HandheldLink::join() {
    if (m_worker.joinable())
        m_worker.join();
}

bool HandheldLink::start(const Transfer& t) {
    m_error.clear();
    if (m_running) {
        m_error = QStringLiteral("上一次传输还没有结束");
        return false;
    }
    join();
    m_transfer = t;
    auto state = std::make_shared<State>();
    // Captured by value, since the worker goes on after start() has returned and the caller's
    // Transfer may be gone.
    const QByteArray pc = QFile::encodeName(t.pcPath);
    const QByteArray hc = t.hcName.toUtf8();
    const unsigned rate = rateOfIndex(t.rateIndex);
    if (t.maker == Maker::Beltmoor) {
        // The port box counts USB first; rdrlink counts COM1 as 0.
        if (t.portIndex < 1 || t.portIndex > 4) {
            m_error = QStringLiteral("Beltmoor抄表机只能通过串口(COM1至COM4)连接,请重新选择端口!");
            return false;
        }
        const Rdrlink* api = rdrlink(&m_error);
        if (!api)
            return false;
        const int port = t.portIndex - 1;
        const bool send = t.send;
        m_worker = std::thread([api, state, pc, hc, port, rate, send] {
            RdrDialogHook hook{};
            hook.user = state.get();
            // Only lambdas without captures convert to C function pointers, so the state travels
            // through user. They touch atomics alone.
            hook.progress = [](void* user, int percent) { static_cast<State*>(user)->percent = percent; };
            hook.cancelled = [](void* user) { return static_cast<State*>(user)->cancel.load() ? 1 : 0; };
            api->hook(&hook);
            state->result = send ? api->put(pc.constData(), hc.constData(), port, rate, 0)
                                 : api->get(pc.constData(), hc.constData(), port, rate, 0);
            // The hook lives on this thread's stack, so it is withdrawn before the lambda returns.
            api->hook(nullptr);
            // Set last: this atomic store is what makes the result visible to poll().
            state->done = true;
        });
    } else {
        const Hclink* api = hclink(&m_error);
        if (!api)
            return false;
        // An index of -1, a box with nothing chosen, would otherwise turn into port 4294967295.
        const uint32_t port = uint32_t(std::max(0, t.portIndex));
        const bool send = t.send;
        // The start call finds the handheld first (USB, then the COM ports):
        // it may take a while, so it runs off the window's thread too.
        m_worker = std::thread([api, state, pc, hc, port, rate, send] {
            // hclink takes the handheld's name before the PC path, the reverse of rdrlink's order.
            const uint32_t r = send ? api->send(port, rate, hc.constData(), pc.constData(), 1, 1)
                                    : api->get(port, rate, hc.constData(), pc.constData(), 1);
            state->result = int(r);
            if (r != 0) {
                char text[kLinkMessageBufferSize];
                std::memset(text, 0, sizeof text);
                api->message(kLastError, text);
                text[sizeof text - 1] = '\0';
                state->libraryText = QString::fromUtf8(text).trimmed();
            }
            state->done = true;
        });
    }
    // Reached only with a worker under way; the refusals above return with no timer running, so no
    // finished() follows them.
    m_state = state;
    m_running = true;
    m_startDone = false;
    m_stopAskedAt = -1;
    m_clock.start();
    m_timer.start();
    return true;
}

void HandheldLink::cancel() {
    if (!m_running || !m_state)
        return;
    m_state->cancel = true;
    // Only the first request sets the time, because poll() calls cancel() again at each tick past
    // the limit. A Norvale stop asked at 5000 ms is thus given up at the first poll after 65000
    // ms.
    if (m_stopAskedAt < 0)
        m_stopAskedAt = m_clock.elapsed();
    if (m_transfer.maker == Maker::Norvale && m_startDone) {
        QString ignored;
        if (const Hclink* api = hclink(&ignored))
            api->stop(0);
    }
}

void HandheldLink::poll() {
    if (!m_running)
        return;
    if (m_clock.elapsed() > m_limitMs)
        cancel();
    State& s = *m_state;
    if (m_transfer.maker == Maker::Beltmoor) {
        emit progress(s.percent.load());
        if (s.done) {
            join();
            // A cancelled transfer counts as failed even when the library answers 0.
            end(s.result == 0 && !s.cancel, QString());
        }
        return;
    }
    if (!m_startDone) {
        if (!s.done)
            return;
        join();
        m_startDone = true;
        if (s.result != 0) {
            end(false, s.libraryText);
            return;
        }
        // A cancel during the start call could only set the flag; with m_startDone true, this
        // second call reaches thrdStop.
        if (s.cancel)
            cancel();
    }
    QString ignored;
    // Not null here: start() would have refused the transfer, and a binding once made is kept.
    const Hclink* api = hclink(&ignored);
    const uint32_t status = api->status();
    emit progress(int(api->percent()));
    if (status == kStatusIdle) {
        end(!s.cancel, QString());
    } else if (status == kStatusFailed) {
        end(false, QString());
    } else if (m_stopAskedAt >= 0 && m_clock.elapsed() - m_stopAskedAt > 60000) {
        // The library did not give the transfer up: report it failed rather
        // than wait for ever; its status word refuses the next start as busy.
        end(false, QString());
    }
}

// The timer and m_running are settled before the signal, so a slot that starts the next transfer
// is not refused as busy and its timer is not stopped afterwards.
void HandheldLink::end(bool ok, const QString& text) {
    m_timer.stop();
    m_running = false;
    emit finished(ok, text);
}

} // namespace aq::handheld
