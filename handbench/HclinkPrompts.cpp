/*
 * Carries the library's message boxes to the GUI thread and returns the answer to the thread that
 * asked. The hook calls show(), which shows the box directly when already on the GUI thread, or
 * else queues a request there and sleeps on the bridge's condition variable. The bridge's mutex
 * guards the seam, the generation and the request's fields. install() connects a seam; shutdown()
 * withdraws it and wakes the sleepers by raising the generation.
 */
#include "handbench/HclinkPrompts.h"

#include "handbench/HclinkApi.h"
#include "handbench/MessageSeam.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace hb {

namespace {

constexpr int kOk = 1;
constexpr int kYes = 6;
constexpr int kNo = 7;

// The bridge the library's hook points at; it lives as long as the process.
struct Bridge {
    std::mutex lock;
    std::condition_variable answered;
    MessageSeam* seam = nullptr;  // read and used on the GUI thread only
    QPointer<QObject> gui;
    unsigned generation = 0;      // raised by every shutdown: releases the waiting workers
};

Bridge& bridge()
{
    static Bridge* b = new Bridge;  // never destroyed: a worker may still call in at exit
    return *b;
}

int showOnSeam(MessageSeam& seam, int kind, const QString& caption, const QString& text)
{
    if (kind == 2)
        return seam.ask(caption, text, BoxButtons::YesNo, BoxIcon::Question) == BoxAnswer::Yes ? kYes : kNo;
    seam.showMessage(caption, text, kind == 1 ? BoxIcon::Error : BoxIcon::Information);
    return kOk;
}

int hook(void*, int kind, const char* caption, const char* text)
{
    return HclinkPrompts::show(kind, QString::fromUtf8(caption ? caption : ""), QString::fromUtf8(text ? text : ""));
}

} // namespace

HclinkPrompts::HclinkPrompts(const HclinkApi& api, MessageSeam& seam, QObject* gui)
    : m_api(api), m_seam(seam), m_gui(gui)
{
}

HclinkPrompts::~HclinkPrompts()
{
    shutdown();
}

void HclinkPrompts::install()
{
    Bridge& b = bridge();
    {
        std::lock_guard lock(b.lock);
        b.seam = &m_seam;
        b.gui = m_gui;
    }
    if (m_api.setMessageHook)
        m_api.setMessageHook(&hook, &b);
    m_installed = true;
}

void HclinkPrompts::shutdown()
{
    if (!m_installed)
        return;
    m_installed = false;
    if (m_api.setMessageHook)
        m_api.setMessageHook(nullptr, nullptr);
    Bridge& b = bridge();
    std::lock_guard lock(b.lock);
    // Another object may have installed its own seam since; that one is left in place.
    if (b.seam == &m_seam) {
        b.seam = nullptr;
        b.gui = nullptr;
    }
    ++b.generation;
    b.answered.notify_all();
}

int HclinkPrompts::show(int kind, const QString& caption, const QString& text)
{
    const int refused = kind == 2 ? kNo : kOk;
    Bridge& b = bridge();
    std::unique_lock lock(b.lock);
    QObject* gui = b.gui.data();
    if (!b.seam || !gui)
        return refused;
    if (QThread::currentThread() == gui->thread()) {
        MessageSeam* seam = b.seam;
        // The box runs with the mutex free, since a nested event loop may reach show() or
        // shutdown(), which lock it again.
        lock.unlock();
        return showOnSeam(*seam, kind, caption, text);
    }
    struct Request {
        int answer = 0;
        bool done = false;
    };
    // Shared, because after a shutdown the worker returns while the queued call may still run and
    // write its answer.
    auto request = std::make_shared<Request>();
    const unsigned generation = b.generation;
    QMetaObject::invokeMethod(
        gui,
        [request, kind, caption, text, generation] {
            Bridge& br = bridge();
            MessageSeam* seam;
            {
                std::lock_guard l(br.lock);
                // A request from before a shutdown shows no box, even if a new seam has been
                // installed since.
                if (br.generation != generation || !br.seam)
                    return;
                seam = br.seam;
            }
            const int answer = showOnSeam(*seam, kind, caption, text);
            std::lock_guard l(br.lock);
            request->answer = answer;
            request->done = true;
            br.answered.notify_all();
        },
        Qt::QueuedConnection);
    // wait() frees the mutex so the GUI thread can answer. A request made at generation 3 ends
    // with refused when a shutdown raises it to 4, unless its answer is already in.
    b.answered.wait(lock, [&] { return request->done || b.generation != generation; });
    return request->done ? request->answer : refused;
}

} // namespace hb
