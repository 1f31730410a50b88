#pragma once
// The boxes and questions of libhclink (the overwrite question of a
// transfer, say) shown through Handbench's message seam. The library asks
// from its worker thread as well as from the caller's; a question from
// another thread is handed to the GUI thread and the worker waits for the
// answer. Once the window closes, pending and later questions are answered
// No without a box, so no worker is left waiting for a window that is gone.
//
// The library keeps one hook per process, so the hook's context is one
// process-wide bridge that outlives every window; an HclinkPrompts object
// connects a seam to it for its own lifetime.

#include <QString>

class QObject;

namespace hb {

class HclinkApi;
class MessageSeam;

class HclinkPrompts {
public:
    /// @p gui is the object on whose thread the boxes are shown.
    HclinkPrompts(const HclinkApi& api, MessageSeam& seam, QObject* gui);
    ~HclinkPrompts();
    HclinkPrompts(const HclinkPrompts&) = delete;
    HclinkPrompts& operator=(const HclinkPrompts&) = delete;

    /// Connects the seam and registers the library's hook.
    void install();
    /// Unregisters the hook and answers every waiting question No.
    void shutdown();

    /// What the hook does (also callable directly): shows the box on the GUI
    /// thread and answers the library's code (1 OK, 6 Yes, 7 No).
    /// kind: 0 notice, 1 error, 2 question.
    static int show(int kind, const QString& caption, const QString& text);

private:
    const HclinkApi& m_api;
    MessageSeam& m_seam;
    QObject* m_gui;
    bool m_installed = false;
};

} // namespace hb
