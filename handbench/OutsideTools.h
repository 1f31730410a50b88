#pragma once
// The programs Handbench starts and the files it has opened, none of which
// belong to it: the editor for the handheld program source (edit_source.ini
// names it and the file), the compiler, the system updater, the help file,
// and a PC file opened with its usual program or with one the operator
// picks. Programs are started directly with an argument list, never
// through a shell, so a name with blanks or shell characters stays one
// argument. A program that cannot be found or started is reported back.
//
// Where each one is: key `compiler` (default "Compiler.exe"), `updater`
// (default "update_server.exe") and `help_file` (default
// "Handbench使用说明.chm") of section Info of hclink.ini; a name without a
// folder is looked for in the program folder (the folder of hclink.ini),
// then on the search path.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace hb {

class HandbenchSettings;

class OutsideTools {
public:
    /// Starts @p program with @p arguments in @p folder, detached; true when it started.
    using Starter = std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)>;
    /// Has the platform open @p path with its usual program; true when it did.
    using Opener = std::function<bool(const QString& path)>;
    /// Ends the process at once with the given code.
    using Exit = std::function<void(int)>;

    explicit OutsideTools(HandbenchSettings& settings);

    void setStarter(Starter s) { m_starter = std::move(s); }
    void setOpener(Opener o) { m_opener = std::move(o); }
    void setExit(Exit e) { m_exit = std::move(e); }

    /// What failed: the program or file that is missing or did not start.
    struct Failure {
        QString path;
        bool helpFile = false;
    };

    /// The editor of edit_source.ini (`edit_name`, default "notepad") on its
    /// `file_name` (no argument when empty).
    std::optional<Failure> edit();
    std::optional<Failure> compile();
    /// Starts the updater and, once it runs, ends this program with code 0
    /// (the window's closing steps are not taken).
    std::optional<Failure> update();
    std::optional<Failure> help();
    /// @p path opened with its usual program.
    bool open(const QString& path);
    /// @p program started on @p path (one argument).
    std::optional<Failure> openWith(const QString& program, const QString& path);

    /// Where a program named @p name is: a path (relative ones from the
    /// program folder), else the program folder, else the search path;
    /// empty when there is no executable file there.
    QString findProgram(const QString& name) const;

private:
    std::optional<Failure> start(const QString& name, const QStringList& arguments);

    HandbenchSettings& m_settings;
    Starter m_starter;
    Opener m_opener;
    Exit m_exit;
};

} // namespace hb
