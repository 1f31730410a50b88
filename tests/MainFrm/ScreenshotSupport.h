#pragma once
// What the programs that draw windows for docs/screenshots do alike (they
// are not tests; scripts/screenshots.sh runs them): the application with the
// font the pictures are drawn in, the output folder named first on the
// command line, and each picture grabbed from its window, saved there and
// reported on standard output ("wrote <path>" or "FAILED <path>"). Their
// windows' session is in ScreenshotSession.h.

#include <QApplication>
#include <QDir>
#include <QVariant>
#include <QFont>
#include <QString>
#include <QWidget>
#include <cstdio>

namespace aq::test {

/// Shows `window` (a master list with its tree), lets it load its rows and
/// moves to the master row whose `field` holds `value` as a click there
/// would; false, nothing clicked, when no row holds it.
template <class Window> bool showOnMaster(Window& window, const QString& field, const QVariant& value) {
    window.show();
    QApplication::processEvents();
    if (!window.cdsMaster->locate(field, {value}))
        return false;
    window.dxDBTreeMasterClick();
    return true;
}

class ScreenshotProgram {
public:
    /// Makes the application and sets its font (Noto Sans CJK SC at
    /// `pointSize` points).
    ScreenshotProgram(int& argc, char** argv, int pointSize = 10)
        : m_app(argc, argv), m_argc(argc), m_argv(argv) {
        QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), pointSize));
    }

    /// Takes the output folder from the first argument; when none is given,
    /// prints "usage: <program> <output folder>" and answers false (the
    /// program then exits with 2).
    bool takeFolder(const char* program) {
        if (m_argc < 2) {
            std::fprintf(stderr, "usage: %s <output folder>\n", program);
            return false;
        }
        m_out = QString::fromLocal8Bit(m_argv[1]);
        return true;
    }

    /// Takes the output folder from the first argument, `fallback` when none
    /// is given, and makes it when it is missing.
    void takeFolderOr(const QString& fallback) {
        m_out = m_argc > 1 ? QString::fromLocal8Bit(m_argv[1]) : fallback;
        QDir().mkpath(m_out);
    }

    /// The output folder as given.
    const QString& folder() const { return m_out; }

    /// The file `name` in the output folder.
    QString path(const QString& name) const { return QDir(m_out).filePath(name); }

    /// Lets `window` settle (its queued events handled), grabs it into the
    /// picture `name` in the output folder and says so; false, and the
    /// program's result a failure, when the picture was not written.
    bool save(QWidget& window, const QString& name) {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return report(window.grab().save(path(name)), path(name));
    }
    bool save(QWidget& window, const char* name) { return save(window, QString::fromLatin1(name)); }

    /// Says "wrote <file>" or "FAILED <file>" for a picture written another
    /// way, and keeps a failure for the program's result; answers `written`.
    bool report(bool written, const QString& file) {
        std::printf("%s %s\n", written ? "wrote" : "FAILED", qPrintable(file));
        m_ok = m_ok && written;
        return written;
    }

    /// True while every picture has been written.
    bool ok() const { return m_ok; }
    /// The program's exit code: 0 when every picture was written.
    int exitCode() const { return m_ok ? 0 : 1; }

private:
    QApplication m_app;
    int m_argc;
    char** m_argv;
    QString m_out;
    bool m_ok = true;
};

} // namespace aq::test
