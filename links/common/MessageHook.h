#pragma once
/**
 * @file MessageHook.h
 * The seam through which a link library shows message boxes and asks
 * questions. Headless by default: a notice or error box is only traced and
 * answered OK; a question gets the headless answer (No unless
 * setHeadlessAnswer() or the environment variable AQ_LINK_ANSWER=yes|no says
 * otherwise), so nothing is overwritten or deleted without a person. A GUI
 * program registers a callback through the library's own export.
 *
 * Texts handed to the callback are UTF-8 and zero-terminated.
 * Each library holds its own hook (one per library instance).
 */

#include <mutex>
#include <string_view>

namespace aq::link {

/** What kind of box; the values are part of the libraries' C hook signature. */
enum class MessageKind : int {
    Notice = 0,    ///< OK button, information icon
    Error = 1,     ///< OK button, stop icon
    Question = 2,  ///< Yes and No buttons, question icon
};

/** Answers, valued as the platform's classic dialog results. */
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

/** int callback(context, kind, caption, text) -> kAnswerOk / kAnswerYes / kAnswerNo. */
using MessageCallback = int (*)(void *context, int kind, const char *caption, const char *text);

class MessageHook {
public:
    /** Registers a callback; null returns to headless answers. */
    void setCallback(MessageCallback callback, void *context);

    /** Answer to questions while no callback is registered: kAnswerYes or kAnswerNo. */
    void setHeadlessAnswer(int answer);

    /** Shows a box and returns the answer; a question's answer is kAnswerYes or kAnswerNo. */
    int show(MessageKind kind, std::string_view caption, std::string_view text);

    /** Convenience: show(Question, ...) == kAnswerYes. */
    bool ask(std::string_view caption, std::string_view text);

private:
    std::mutex m_mutex;
    MessageCallback m_callback = nullptr;
    void *m_context = nullptr;
    int m_headlessAnswer = 0;  // 0: from the environment, else kAnswerYes / kAnswerNo
};

/** The hook of this library instance. */
MessageHook &messageHook();

} // namespace aq::link
