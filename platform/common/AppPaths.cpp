/*
 * Chooses the program folder and builds the paths below it by plain string joining, so the stored
 * root must end in a slash, which withSlash ensures. resolveAppPath is static and the one function
 * here that creates a folder; of the path functions, only commOperators reads the disk. Names
 * given by callers pass through pathComponent before they are joined. commOperators turns folder
 * names back with componentToName, so those two must stay inverses of each other.
 */
#include "platform/common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace aq {

namespace {

// Adds the slash only when it is missing, so the file system root "/" does not become "//".
QString withSlash(QString path) {
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

bool usableFolder(const QString& dir) {
    if (dir.isEmpty())
        return false;
    QFileInfo fi(dir);
    return fi.isDir() && fi.isWritable();
}

} // namespace

QString AppPaths::resolveAppPath(const QString& optionValue, const QString& programDir) {
    QString chosen = optionValue;
    if (chosen.isEmpty())
        chosen = qEnvironmentVariable("AQ_APP_PATH");
    if (chosen.isEmpty()) {
        QString own = programDir;
        // applicationDirPath() needs an application object; without one the name stays empty and
        // usableFolder turns it down.
        if (own.isEmpty() && QCoreApplication::instance())
            own = QCoreApplication::applicationDirPath();
        // Only the program's own folder has to prove writable; one named by the option or the
        // variable is taken as given.
        if (usableFolder(own))
            chosen = own;
    }
    if (chosen.isEmpty()) {
        if (QCoreApplication::applicationName().isEmpty())
            chosen = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/aquabill");
        else
            chosen = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    // A relative choice is fixed against the current directory now, so a later change of directory
    // does not move the files.
    chosen = QDir(chosen).absolutePath();
    QDir().mkpath(chosen);
    return withSlash(QDir::cleanPath(chosen));
}

AppPaths::AppPaths(QString appPath) : m_appPath(withSlash(std::move(appPath))) {}

QString AppPaths::pathComponent(QStringView text) {
    text = text.trimmed();
    if (text.isEmpty())
        return {};
    // Dots are encoded only when the whole name consists of them: ".." becomes "%2E%2E", while
    // "a.ini" keeps its dot.
    bool allDots = true;
    for (QChar c : text) {
        if (c != u'.') {
            allDots = false;
            break;
        }
    }
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The percent sign is encoded too, or a literal "%2F" in a code would decode to a slash.
        // The hex is padded to two digits because componentToName reads exactly two: "a/b" gives
        // "a%2Fb".
        if (u == u'%' || u == u'/' || u == u'\\' || u < 0x20 || u == 0x7f || (allDots && u == u'.'))
            out += QStringLiteral("%%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString AppPaths::componentToName(QStringView component) {
    QString out;
    out.reserve(component.size());
    for (qsizetype i = 0; i < component.size(); ++i) {
        // A percent sign not followed by two characters that parse as hex is kept as it stands.
        if (component[i] == u'%' && i + 2 < component.size()) {
            bool ok = false;
            const int v = component.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(v));
                i += 2;
                continue;
            }
        }
        out += component[i];
    }
    return out;
}

QString AppPaths::settingsFile() const {
    return m_appPath + QStringLiteral("Aquabill.ini");
}

QString AppPaths::commDir() const {
    return m_appPath + QStringLiteral("Comm/");
}

QString AppPaths::commOperatorDir(QStringView operatorCode) const {
    // Letter case is kept here, so that commOperators can give the code back as it was spelt.
    const QString op = pathComponent(operatorCode);
    return op.isEmpty() ? QString() : commDir() + op + u'/';
}

QString AppPaths::commFile(QStringView operatorCode, QStringView fileName) const {
    const QString dir = commOperatorDir(operatorCode);
    // Lowering comes before encoding, so the hex digits stay upper case: "A/B" gives "a%2Fb".
    const QString name = pathComponent(fileName.toString().toLower());
    return dir.isEmpty() || name.isEmpty() ? QString() : dir + name;
}

QStringList AppPaths::commOperators() const {
    QStringList out;
    // Hidden folders are included because a code that starts with a dot makes a folder Unix hides.
    const auto names = QDir(commDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& name : names)
        out.append(componentToName(name));
    return out;
}

QString AppPaths::gridDir() const {
    return m_appPath + QStringLiteral("Grid/");
}

QString AppPaths::gridFile(QStringView operatorCode, QStringView formName) const {
    const QString op = operatorCode.trimmed().toString();
    const QString form = formName.trimmed().toString();
    // Each part is tested before joining: once ".ini" is added the name is never empty, so
    // pathComponent could no longer refuse it.
    if (op.isEmpty() || form.isEmpty())
        return {};
    return gridDir() + pathComponent(QString(op + form + QStringLiteral(".ini")).toLower());
}

QString AppPaths::defaultRightsFile(QStringView groupCode) const {
    const QString group = groupCode.trimmed().toString();
    if (group.isEmpty())
        return {};
    return gridDir() + pathComponent(QString(group + QStringLiteral("_defaultFun.xml")).toLower());
}

QString AppPaths::queryDir() const {
    return m_appPath + QStringLiteral("Query/");
}

QString AppPaths::queryFile(QStringView operatorCode, QStringView windowName) const {
    const QString op = operatorCode.trimmed().toString();
    const QString window = windowName.trimmed().toString();
    if (op.isEmpty() || window.isEmpty())
        return {};
    return queryDir() + pathComponent(QString(op + window + QStringLiteral(".ini")).toLower());
}

QString AppPaths::reportsDir() const {
    return m_appPath + QStringLiteral("Reports/");
}

QString AppPaths::reportFile(QStringView title, QStringView id) const {
    const QString t = title.trimmed().toString();
    const QString i = id.trimmed().toString();
    if (t.isEmpty() || i.isEmpty())
        return {};
    // The title as the operator wrote it: two templates whose titles differ
    // only in case are two files.
    return reportsDir() + pathComponent(QString(t + u'_' + i + QStringLiteral(".rmf")));
}

QString AppPaths::logsDir() const {
    return m_appPath + QStringLiteral("Logs/");
}

QString AppPaths::tempDir() const {
    return m_appPath + QStringLiteral("Temp/");
}

QString AppPaths::tempFile(QStringView fileName) const {
    const QString name = pathComponent(fileName);
    // Without this test an empty name would yield the folder's own path.
    return name.isEmpty() ? QString() : tempDir() + name;
}

QString AppPaths::webDir() const {
    return m_appPath + QStringLiteral("Web/");
}

QString AppPaths::htDir() const {
    return m_appPath + QStringLiteral("HT/");
}

} // namespace aq
