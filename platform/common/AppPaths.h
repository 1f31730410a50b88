#pragma once
// Where the program keeps its files: the program folder `AppPath` and one
// function per family of files below it, so that every reader and writer of
// a family builds the same path whatever letter case its caller spells.
//
// Layout under AppPath (all folder names spelt exactly like this):
//   Aquabill.ini                       the settings file
//   Comm/<operator>/<name>             lookup cache files, name in lower case
//   Grid/<operator><form>.ini          grid layouts, file name in lower case
//   Grid/<group>_defaultfun.xml        a group's default rights
//   Query/<operator><window>.ini       saved finds, file name in lower case
//   Reports/<title>_<id>.rmf           cached print templates, lower case
//   Logs/  Temp/  Web/  HT/
//
// Operator codes, form names, titles and company codes come from the
// database or from input, so every piece that becomes part of a path goes
// through pathComponent(): it can never name another folder ("/", "\",
// "..", NUL and control characters are encoded), and an empty piece is
// refused. A function that refuses returns an empty string; callers treat
// an empty path as "cannot store this".

#include <QString>
#include <QStringList>
#include <QStringView>

namespace aq {

class AppPaths {
public:
    /** Chooses the program folder, in this order: the value of the
     *  command-line option (when not empty); the environment variable
     *  AQ_APP_PATH (tests); the program's own folder when it is writable (a
     *  portable install); else the per-user data folder of the XDG
     *  conventions (QStandardPaths::AppDataLocation, "aquabill" when the
     *  application has no name). The folder is created when missing.
     *  @param[in] optionValue the command-line option's value, may be empty
     *  @param[in] programDir  the program's folder; empty means
     *                         QCoreApplication::applicationDirPath()
     *  @return an absolute path ending in "/". */
    static QString resolveAppPath(const QString& optionValue = {}, const QString& programDir = {});

    /** @param[in] appPath the program folder; a missing trailing "/" is added. */
    explicit AppPaths(QString appPath);
    const QString& appPath() const { return m_appPath; }

    QString settingsFile() const;                                   ///< AppPath/Aquabill.ini
    QString commDir() const;                                        ///< AppPath/Comm/
    QString commOperatorDir(QStringView operatorCode) const;        ///< AppPath/Comm/<operator>/
    QString commFile(QStringView operatorCode, QStringView fileName) const;
    /// The operators with a cache folder under Comm/ (the login's pick list),
    /// decoded back to operator codes, sorted.
    QStringList commOperators() const;
    QString gridDir() const;                                        ///< AppPath/Grid/
    QString gridFile(QStringView operatorCode, QStringView formName) const;
    QString defaultRightsFile(QStringView groupCode) const;
    QString queryDir() const;                                       ///< AppPath/Query/
    QString queryFile(QStringView operatorCode, QStringView windowName) const;
    QString reportsDir() const;                                     ///< AppPath/Reports/
    /// Reports/<trimmed title>_<id>.rmf
    QString reportFile(QStringView title, QStringView id) const;
    QString logsDir() const;                                        ///< AppPath/Logs/
    QString tempDir() const;                                        ///< AppPath/Temp/
    QString tempFile(QStringView fileName) const;
    QString webDir() const;                                         ///< AppPath/Web/
    QString htDir() const;                                          ///< AppPath/HT/

    /** Makes text safe as one file or folder name: trims it, encodes "%",
     *  "/", "\", NUL and every control character as "%XX", and a name that is
     *  all dots ("." or "..") as "%2E...". The encoding is reversible
     *  (componentToName), so the operator folders under Comm/ give back the
     *  operator codes.
     *  @return the name; empty when text is empty or blank (refused). */
    static QString pathComponent(QStringView text);
    /** Undoes pathComponent. */
    static QString componentToName(QStringView component);

private:
    QString m_appPath;
};

} // namespace aq
