/*
 * Starts the programs that work beside the tool and opens files with the desktop's handler. Names
 * come from the settings, an ini file or the caller; start() resolves them with findProgram and
 * runs them in the settings folder. An empty optional means success, otherwise the Failure carries
 * the name or path concerned. Starting, opening and exiting go through function members, set here
 * to the real actions.
 */
#include "handbench/OutsideTools.h"

#include "handbench/Settings.h"
#include "links/common/IniFile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace hb {

OutsideTools::OutsideTools(HandbenchSettings& settings)
    : m_settings(settings),
      m_starter([](const QString& program, const QStringList& arguments, const QString& folder) {
          // Detached, so the started program lives on when this one exits, as update() needs.
          return QProcess::startDetached(program, arguments, folder);
      }),
      m_opener([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }),
      m_exit([](int code) {
          // _Exit runs no destructors or exit handlers and need not flush stdio, so the buffers
          // are written out first.
          std::fflush(nullptr);
          std::_Exit(code);
      })
{
}

QString OutsideTools::findProgram(const QString& name) const
{
    if (name.isEmpty())
        return {};
    const QDir folder(m_settings.folder());
    auto executable = [](const QString& path) {
        const QFileInfo info(path);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    };
    // A name with a slash is taken relative to the settings folder, or as it stands when absolute,
    // and never looked up on the search path. A bare name is tried in the folder first, then on
    // the path.
    if (name.contains(u'/'))
        return executable(folder.absoluteFilePath(name));
    if (const QString here = executable(folder.filePath(name)); !here.isEmpty())
        return here;
    return QStandardPaths::findExecutable(name);
}

std::optional<OutsideTools::Failure> OutsideTools::start(const QString& name, const QStringList& arguments)
{
    const QString program = findProgram(name);
    // The starter is not called when nothing was found; the Failure then carries the name as asked
    // for, otherwise the resolved path.
    if (program.isEmpty() || !m_starter(program, arguments, m_settings.folder()))
        return Failure{program.isEmpty() ? name : program, false};
    return std::nullopt;
}

std::optional<OutsideTools::Failure> OutsideTools::edit()
{
    const std::string ini = QFile::encodeName(QDir(m_settings.folder()).filePath(QStringLiteral("edit_source.ini")))
                                .toStdString();
    const QString file = QString::fromStdString(aq::link::iniReadString(ini, "INFO", "file_name", "")).left(149);
    // Cut to 149 characters and then trimmed; a name left empty makes start() fail.
    const QString editor =
        QString::fromStdString(aq::link::iniReadString(ini, "INFO", "edit_name", "notepad")).left(149).trimmed();
    return start(editor, file.isEmpty() ? QStringList() : QStringList{file});
}

std::optional<OutsideTools::Failure> OutsideTools::compile()
{
    return start(m_settings.toolSetting("compiler", QStringLiteral("Compiler.exe")), {});
}

std::optional<OutsideTools::Failure> OutsideTools::update()
{
    // The tool must exit only once the updater has started; on failure it keeps running and
    // reports.
    if (std::optional<Failure> failed = start(m_settings.toolSetting("updater", QStringLiteral("update_server.exe")), {}))
        return failed;
    m_exit(0);
    // Reached only if m_exit is a function that returns, which the default does not.
    return std::nullopt;
}

std::optional<OutsideTools::Failure> OutsideTools::help()
{
    const QString name = m_settings.toolSetting("help_file", QStringLiteral("Handbench使用说明.chm"));
    const QString path = QDir(m_settings.folder()).absoluteFilePath(name);
    // The file is checked first, so the opener is not asked to show a missing one.
    if (!QFileInfo(path).isFile() || !m_opener(path))
        return Failure{path, true};
    return std::nullopt;
}

bool OutsideTools::open(const QString& path)
{
    return m_opener(path);
}

std::optional<OutsideTools::Failure> OutsideTools::openWith(const QString& program, const QString& path)
{
    // The path travels as one list element, so spaces in it do not split it.
    return start(program, {path});
}

} // namespace hb
