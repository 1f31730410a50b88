#pragma once
// The application object of the main program: every exception that no
// window handled reaches one handler (the main window's), instead of ending
// the program.

#include <QApplication>
#include <exception>
#include <functional>

namespace aq {

/// The message of an exception of ours or of the library; lost tells
/// whether it says the server connection is gone.
QString exceptionMessage(const std::exception& e, bool* lost = nullptr);

/// Loads Qt's own texts in Chinese (the buttons of every box: 确定, 取消, 是,
/// 否; the edit menus; the file dialogs) and makes Chinese the default
/// locale. False when Qt's translations are not installed; the texts then
/// stay English.
bool installChineseTexts(QCoreApplication& app);

/// Read-only text boxes (line edits, text edits) take the window's colour as
/// background, so they do not look like boxes to type in; installed on the
/// application, it follows every box as it is shown or switched. Answers
/// the watcher (the application owns it; deleting it ends the look).
QObject* installReadOnlyLook(QCoreApplication& app);
/// The same for one box, at once.
void applyReadOnlyLook(QWidget* box);

class AqApplication : public QApplication {
public:
    /// message, and whether the server connection itself is gone.
    using ExceptionHandler = std::function<void(const QString& message, bool connectionLost)>;

    AqApplication(int& argc, char** argv) : QApplication(argc, argv) { installReadOnlyLook(*this); }
    void setExceptionHandler(ExceptionHandler handler) { m_handler = std::move(handler); }
    bool notify(QObject* receiver, QEvent* event) override;

    /// Hands a caught exception to the handler (also for code that catches
    /// outside the event loop, such as the start-up).
    void deliver(const std::exception& e);

private:
    ExceptionHandler m_handler;
};

} // namespace aq
