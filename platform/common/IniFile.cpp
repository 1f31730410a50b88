/*
 * Reads and rewrites a settings file through a cached list of its lines. Reads call
 * refresh(false), which parses again only when the file's stamp has changed, and then search
 * m_lines within the ranges that spans returns. Changes are made under the lock file:
 * refresh(true) loads the current content, the lines are edited, and save writes them all out.
 * Each line keeps its raw bytes beside the parsed name and value, so lines that are not edited go
 * back with the same content. Const reads replace the cache too, so a Line pointer or span index
 * holds only until the next refresh or edit.
 */
#include "platform/common/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>

#include <cerrno>
#include <limits>
#include <sys/stat.h>

namespace aq {

namespace {

// Writes made by any IniFile of this process, per file. A rewrite inside the
// clock's granularity can leave size and times as they were, so objects of
// one process also compare this counter.
QMutex g_genMutex;
// Keyed by absolute path, so that objects opened with different relative paths to one file share a
// counter. Reading and bumping must build the key the same way.
QHash<QString, quint64> g_generations;

quint64 generationOf(const QString& absPath) {
    QMutexLocker lock(&g_genMutex);
    return g_generations.value(absPath);
}

void bumpGeneration(const QString& absPath) {
    QMutexLocker lock(&g_genMutex);
    ++g_generations[absPath];
}

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString unquote(QString v) {
    // The length test keeps a lone quote character from counting as both ends of a pair. Just one
    // pair is removed, which quoteIfNeeded relies on.
    if (v.size() >= 2) {
        const QChar q = v.front();
        if ((q == u'"' || q == u'\'') && v.back() == q)
            return v.mid(1, v.size() - 2);
    }
    return v;
}

// A value that would not read back as written gets quotes.
QString quoteIfNeeded(const QString& v) {
    if (v.isEmpty())
        return v;
    const bool padded = v.front().isSpace() || v.back().isSpace();
    // A value that itself starts and ends with the same quote gets an outer pair: 'a' is written
    // as "'a'", and unquote takes off only the outer one.
    const bool quoted = v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front();
    return padded || quoted ? u'"' + v + u'"' : v;
}

bool hasLineBreakOrNul(QStringView s) {
    return s.contains(u'\n') || s.contains(u'\r') || s.contains(QChar(0));
}

// Leaves out untouched when it returns false.
bool parseInt(QStringView text, int& out) {
    text = text.trimmed();
    bool neg = false;
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+')) {
        neg = text[0] == u'-';
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    } else if (text.startsWith(u'$')) {
        base = 16;
        text = text.mid(1);
    }
    // toLongLong accepts a sign of its own, so without this test "--5" and "0x-5" would pass as
    // numbers.
    if (text.isEmpty() || text[0] == u'-' || text[0] == u'+')
        return false;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qlonglong s = neg ? -v : v;
    // The magnitude is parsed in 64 bits so that -2147483648 works, although 2147483648 alone does
    // not fit in int. "0xFFFFFFFF" is 4294967295 and is refused, not wrapped to -1.
    if (s < std::numeric_limits<int>::min() || s > std::numeric_limits<int>::max())
        return false;
    out = int(s);
    return true;
}

// Writers of one file (other objects, other processes) take turns, so a
// read-modify-write never loses another writer's key.
constexpr int kLockWaitMs = 10000;

// The caller owns the lock object, which unlocks when it is destroyed. It must therefore live from
// before the refresh until save has returned.
bool lockForWrite(QLockFile& lock, const QString& path, QString& error) {
    if (lock.tryLock(kLockWaitMs))
        return true;
    error = QStringLiteral("cannot lock %1 for writing (error %2)").arg(path).arg(int(lock.error()));
    return false;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

IniFile::Stamp IniFile::currentStamp() const {
    Stamp s;
    s.known = true;
    // Taken before the stat: if a write lands between the two, the stamp holds the old counter and
    // the next read parses again.
    s.generation = generationOf(QFileInfo(m_path).absoluteFilePath());
    struct stat st {};
    // A failed stat still yields a known stamp, with exists false and zero fields, so repeated
    // reads of a missing file match the cached stamp.
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return s;
    s.exists = true;
    // Replacing a file by rename normally brings a new inode, which shows a change even when size
    // and modification time are equal.
    s.dev = quint64(st.st_dev);
    s.ino = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.mtimeSec = qint64(st.st_mtim.tv_sec);
    s.mtimeNsec = qint64(st.st_mtim.tv_nsec);
    s.ctimeSec = qint64(st.st_ctim.tv_sec);
    s.ctimeNsec = qint64(st.st_ctim.tv_nsec);
    return s;
}

IniFile::Line IniFile::parseLine(QByteArray raw) {
    Line line;
    // Decoded before raw is moved into the line. The decoded text serves lookups only; save writes
    // the raw bytes.
    const QString text = QString::fromUtf8(raw).trimmed();
    line.raw = std::move(raw);
    if (text.isEmpty() || text.startsWith(u';') || text.startsWith(u'#'))
        return line;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        // Text after the bracket is ignored for the name. A line with "[" but no "]" stays Other
        // even if it holds "=", and does not end the section above it.
        if (close > 0) {
            line.kind = Line::Section;
            line.name = text.mid(1, close - 1).trimmed();
        }
        return line;
    }
    const qsizetype eq = text.indexOf(u'=');
    // Covers both a missing "=" and an empty key. The first "=" splits the line, so "a=b=c" is key
    // a with value "b=c".
    if (eq <= 0)
        return line;
    const QString key = text.left(eq).trimmed();
    if (key.isEmpty())
        return line;
    line.kind = Line::Key;
    line.name = key;
    line.value = unquote(text.mid(eq + 1).trimmed());
    return line;
}

// Returns false only when the file exists but cannot be opened. The cache is then empty, so reads
// fall back to defaults, while writers must stop: saving the empty cache would wipe the file's
// other settings.
bool IniFile::refresh(bool force) const {
    const Stamp now = currentStamp();
    if (!force && m_stamp.known && now == m_stamp)
        return true;
    m_lines.clear();
    m_bom = false;
    m_eol = "\n";
    // This stamp was taken before the content is read, so a change made during the read shows up
    // as a difference next time.
    m_stamp = now;
    if (!now.exists)
        return true;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1: %2").arg(m_path, f.errorString());
        // Forgetting the stamp makes the next read try again even if the file has not changed.
        m_stamp.known = false;
        return false;
    }
    QByteArray data = f.readAll();
    if (data.startsWith("\xEF\xBB\xBF")) {
        // Removed so that a header on the first line is recognised; save puts the mark back.
        m_bom = true;
        data.remove(0, 3);
    }
    const qsizetype firstLf = data.indexOf('\n');
    // The first line end decides for the whole file, because save ends each line with m_eol. The
    // test for > 0 keeps the index from going below zero when the file starts with a line feed.
    if (firstLf > 0 && data.at(firstLf - 1) == '\r')
        m_eol = "\r\n";
    qsizetype from = 0;
    while (from < data.size()) {
        qsizetype lf = data.indexOf('\n', from);
        qsizetype end = lf < 0 ? data.size() : lf;
        qsizetype stop = end;
        // The carriage return is dropped here and comes back through m_eol: "a\r\nb" gives the
        // lines "a" and "b". A line feed at the end of the data adds no empty line.
        if (stop > from && data.at(stop - 1) == '\r')
            --stop;
        m_lines.push_back(parseLine(data.mid(from, stop - from)));
        from = lf < 0 ? data.size() : lf + 1;
    }
    return true;
}

// Lines ahead of the first header belong to no range, so keys there are not found by lookups, yet
// they stay in m_lines and are saved.
std::vector<std::pair<size_t, size_t>> IniFile::spans(QStringView section) const {
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind != Line::Section || !sameName(m_lines[i].name, section))
            continue;
        size_t end = i + 1;
        while (end < m_lines.size() && m_lines[end].kind != Line::Section)
            ++end;
        out.emplace_back(i, end);
        // The loop's ++i then lands on the header that ended this section, which may carry the
        // same name. For the lines [A], k=1, [B], [a], the name "a" gives {0, 2} and {3, 4}.
        i = end - 1;
    }
    return out;
}

// Goes through the sections in file order, so a key absent from the first section of that name can
// still come from a later one. The result points into m_lines.
const IniFile::Line* IniFile::findKey(QStringView section, QStringView key) const {
    for (const auto& [begin, end] : spans(section)) {
        for (size_t i = begin + 1; i < end; ++i) {
            if (m_lines[i].kind == Line::Key && sameName(m_lines[i].name, key))
                return &m_lines[i];
        }
    }
    return nullptr;
}

QString IniFile::readString(QStringView section, QStringView key, const QString& def) const {
    // The result can be ignored: after a failure m_lines is empty, so findKey gives null and def
    // is returned.
    refresh(false);
    const Line* line = findKey(section.trimmed(), key.trimmed());
    return line ? line->value : def;
}

int IniFile::readInteger(QStringView section, QStringView key, int def) const {
    refresh(false);
    const Line* line = findKey(section.trimmed(), key.trimmed());
    int v = 0;
    return line && parseInt(line->value, v) ? v : def;
}

bool IniFile::readBool(QStringView section, QStringView key, bool def) const {
    refresh(false);
    const Line* line = findKey(section.trimmed(), key.trimmed());
    if (!line)
        return def;
    if (sameName(line->value, u"true"))
        return true;
    if (sameName(line->value, u"false"))
        return false;
    int v = 0;
    return parseInt(line->value, v) ? v != 0 : def;
}

double IniFile::readFloat(QStringView section, QStringView key, double def) const {
    refresh(false);
    const Line* line = findKey(section.trimmed(), key.trimmed());
    if (!line)
        return def;
    bool ok = false;
    const double v = QStringView(line->value).trimmed().toDouble(&ok);
    return ok ? v : def;
}

bool IniFile::writeString(QStringView sectionIn, QStringView keyIn, const QString& value) {
    m_error.clear();
    const QStringView section = sectionIn.trimmed();
    const QStringView key = keyIn.trimmed();
    // These names would not read back as written: "a]b" would parse as section "a".
    if (section.isEmpty() || hasLineBreakOrNul(section) || section.contains(u']')) {
        m_error = QStringLiteral("invalid section name \"%1\"").arg(section);
        return false;
    }
    // Such a line would parse as something else: "a=b" as key "a", a leading "[" as a header, a
    // leading ";" or "#" as a comment.
    if (key.isEmpty() || hasLineBreakOrNul(key) || key.contains(u'=') || key.startsWith(u'[') || key.startsWith(u';') ||
        key.startsWith(u'#')) {
        m_error = QStringLiteral("invalid key name \"%1\"").arg(key);
        return false;
    }
    if (hasLineBreakOrNul(value)) {
        m_error = QStringLiteral("the value of %1 holds a line break").arg(key);
        return false;
    }
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // The lock comes first, and the forced read follows while it is held. In the other order
    // another writer could save in between, and this rewrite would undo its change.
    if (!lockForWrite(lock, m_path, m_error) || !refresh(true))
        return false;

    const auto found = spans(section);
    if (found.empty()) {
        // New lines are built through parseLine, so the raw bytes and the parsed fields agree.
        m_lines.push_back(parseLine((u'[' + section.toString() + u']').toUtf8()));
        m_lines.push_back(parseLine((key.toString() + u'=' + quoteIfNeeded(value)).toUtf8()));
        return save();
    }
    // All sections of the name are searched before a key is added, in the same order as findKey.
    // The line changed is thus the one that reads return; adding to the first section at once
    // could leave a duplicate behind.
    for (const auto& [begin, end] : found) {
        for (size_t i = begin + 1; i < end; ++i) {
            Line& line = m_lines[i];
            if (line.kind == Line::Key && sameName(line.name, key)) {
                // Keep the key as spelt in the file: only the value changes.
                line = parseLine((line.name + u'=' + quoteIfNeeded(value)).toUtf8());
                return save();
            }
        }
    }
    const auto [begin, end] = found.front();
    // Without any key in the section, the new one goes right below the header. Otherwise it
    // follows the last key, ahead of trailing blanks and comments: with [A], x=1, a blank line and
    // [B], at becomes 2.
    size_t at = begin + 1;
    for (size_t i = begin + 1; i < end; ++i) {
        if (m_lines[i].kind == Line::Key)
            at = i + 1;
    }
    m_lines.insert(m_lines.begin() + qsizetype(at), parseLine((key.toString() + u'=' + quoteIfNeeded(value)).toUtf8()));
    return save();
}

bool IniFile::writeInteger(QStringView section, QStringView key, int value) {
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(QStringView section, QStringView key, bool value) {
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList IniFile::sections() const {
    refresh(false);
    QStringList out;
    for (const Line& line : m_lines) {
        if (line.kind == Line::Section && !out.contains(line.name, Qt::CaseInsensitive))
            out.append(line.name);
    }
    return out;
}

// Merges the keys of all sections with this name, matching what findKey can reach.
QStringList IniFile::keys(QStringView section) const {
    refresh(false);
    QStringList out;
    for (const auto& [begin, end] : spans(section.trimmed())) {
        for (size_t i = begin + 1; i < end; ++i) {
            if (m_lines[i].kind == Line::Key && !out.contains(m_lines[i].name, Qt::CaseInsensitive))
                out.append(m_lines[i].name);
        }
    }
    return out;
}

bool IniFile::sectionExists(QStringView section) const {
    refresh(false);
    return !spans(section.trimmed()).empty();
}

bool IniFile::valueExists(QStringView section, QStringView key) const {
    refresh(false);
    return findKey(section.trimmed(), key.trimmed()) != nullptr;
}

bool IniFile::writeSection(QStringView sectionIn, const QList<std::pair<QString, QString>>& values) {
    m_error.clear();
    const QStringView section = sectionIn.trimmed();
    if (section.isEmpty() || hasLineBreakOrNul(section) || section.contains(u']')) {
        m_error = QStringLiteral("invalid section name \"%1\"").arg(section);
        return false;
    }
    // Built in full before the lock is taken, so a refused name or value leaves both the file and
    // m_lines unchanged.
    std::vector<Line> lines;
    lines.push_back(parseLine((u'[' + section.toString() + u']').toUtf8()));
    for (const auto& [keyIn, value] : values) {
        const QStringView key = QStringView(keyIn).trimmed();
        if (key.isEmpty() || hasLineBreakOrNul(key) || key.contains(u'=') || key.startsWith(u'[') ||
            key.startsWith(u';') || key.startsWith(u'#')) {
            m_error = QStringLiteral("invalid key name \"%1\"").arg(key);
            return false;
        }
        if (hasLineBreakOrNul(value)) {
            m_error = QStringLiteral("the value of %1 holds a line break").arg(key);
            return false;
        }
        lines.push_back(parseLine((key.toString() + u'=' + quoteIfNeeded(value)).toUtf8()));
    }
    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!lockForWrite(lock, m_path, m_error) || !refresh(true))
        return false;
    const auto found = spans(section);
    size_t at = m_lines.size();
    if (!found.empty())
        at = found.front().first;
    // Erased from the back so that the ranges still to be erased keep their indexes. Nothing ahead
    // of the first range moves, so at stays valid for the insert.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        m_lines.erase(m_lines.begin() + qsizetype(it->first), m_lines.begin() + qsizetype(it->second));
    m_lines.insert(m_lines.begin() + qsizetype(at), lines.begin(), lines.end());
    return save();
}

bool IniFile::eraseSection(QStringView section) {
    m_error.clear();
    if (!refresh(false))
        return false;
    // Looked up before locking, so a missing section costs no lock file and no rewrite.
    if (spans(section.trimmed()).empty())
        return true; // nothing to do: the file is not touched (nor created)
    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!lockForWrite(lock, m_path, m_error) || !refresh(true))
        return false;
    // Searched again because the forced refresh may have loaded another writer's changes, which
    // make earlier indexes useless; the section may even be gone by now.
    const auto found = spans(section.trimmed());
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        m_lines.erase(m_lines.begin() + qsizetype(it->first), m_lines.begin() + qsizetype(it->second));
    return found.empty() ? true : save();
}

bool IniFile::deleteKey(QStringView section, QStringView key) {
    m_error.clear();
    if (!refresh(false))
        return false;
    // The same early exit as in eraseSection: no lock and no rewrite when there is nothing to
    // delete.
    if (!findKey(section.trimmed(), key.trimmed()))
        return true;
    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!lockForWrite(lock, m_path, m_error) || !refresh(true))
        return false;
    bool changed = false;
    const auto found = spans(section.trimmed());
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        // Runs from the last line of the section down to the one below the header: for the range
        // {2, 5} it visits 4 and 3. Going backwards keeps the remaining indexes right after an
        // erase. Repeated keys must all go, or the next copy would become the value that reads
        // return.
        for (size_t i = it->second; i-- > it->first + 1;) {
            if (m_lines[i].kind == Line::Key && sameName(m_lines[i].name, key.trimmed())) {
                m_lines.erase(m_lines.begin() + qsizetype(i));
                changed = true;
            }
        }
    }
    return changed ? save() : true;
}

// Call it with the lock held and m_lines fresh from refresh(true), since it replaces the whole
// file with the cached lines.
bool IniFile::save() {
    QByteArray data;
    if (m_bom)
        data += "\xEF\xBB\xBF";
    for (const Line& line : m_lines) {
        data += line.raw;
        data += m_eol;
    }
    QSaveFile f(m_path);
    // The data goes to a temporary file that commit renames over the target, so a failed open, a
    // short write or a failed commit leaves the old file in place.
    const bool ok = f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
    if (!ok) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_path, f.errorString());
        f.cancelWriting();
    }
    // Bumped after the commit, so that an object reading the old content just before it cannot
    // store the new counter with it. A bump after a failed save costs no more than an extra parse.
    bumpGeneration(QFileInfo(m_path).absoluteFilePath());
    // Our lines may now be ahead of (or, on failure, apart from) the disk:
    // the next read takes the file as it is.
    m_stamp.known = false;
    return ok;
}

} // namespace aq
