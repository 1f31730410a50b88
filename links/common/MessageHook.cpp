/*
 * Routes a library's message boxes to a registered callback or, without one, to a headless answer.
 * show() copies the callback, its context and the headless answer under the mutex and then works
 * on these copies, while ask() reduces its result to yes or no.
 */
#include "links/common/MessageHook.h"

#include "links/common/Trace.h"

#include <cstdlib>
#include <string>
#include <strings.h>

namespace aq::link {

void MessageHook::setCallback(MessageCallback callback, void *context)
{
    std::lock_guard lock(m_mutex);
    m_callback = callback;
    m_context = context;
}

void MessageHook::setHeadlessAnswer(int answer)
{
    std::lock_guard lock(m_mutex);
    // Any value but yes or no becomes 0, which sends show() back to the environment variable.
    m_headlessAnswer = (answer == kAnswerYes || answer == kAnswerNo) ? answer : 0;
}

int MessageHook::show(MessageKind kind, std::string_view caption, std::string_view text)
{
    MessageCallback cb;
    void *ctx;
    int headless;
    {
        // The lock ends before the callback runs, so a callback may itself call setCallback()
        // without deadlock.
        std::lock_guard lock(m_mutex);
        cb = m_callback;
        ctx = m_context;
        headless = m_headlessAnswer;
    }
    // A string_view need not end in a zero byte; these copies do.
    std::string c(caption), t(text);
    if (cb) {
        int a = cb(ctx, int(kind), c.c_str(), t.c_str());
        // Anything but kAnswerYes counts as No, so a callback that returns 0 or kAnswerOk to a
        // question does not consent.
        if (kind == MessageKind::Question)
            return a == kAnswerYes ? kAnswerYes : kAnswerNo;
        return kAnswerOk;
    }
    int answer = kAnswerOk;
    if (kind == MessageKind::Question) {
        if (headless == 0) {
            const char *env = std::getenv("AQ_LINK_ANSWER");
            headless = (env && strcasecmp(env, "yes") == 0) ? kAnswerYes : kAnswerNo;
        }
        answer = headless;
    }
    tracef("message", "box kind %d [%s] %s -> %d", int(kind), c.c_str(), t.c_str(), answer);
    return answer;
}

bool MessageHook::ask(std::string_view caption, std::string_view text)
{
    return show(MessageKind::Question, caption, text) == kAnswerYes;
}

MessageHook &messageHook()
{
    static MessageHook hook;
    return hook;
}

} // namespace aq::link
