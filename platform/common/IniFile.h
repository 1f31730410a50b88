#pragma once
// A settings file of sections and key=value lines with the semantics of the
// Windows profile files the program always used:
//
// - section and key names compare without regard to case; the first section
//   of a name and its first key of a name win when a file repeats them;
// - a missing file, section or key reads as the caller's default; so does a
//   number that cannot be read;
// - values are trimmed, and one pair of matching quotes around a value is
//   removed (a written value that needs them gets them, so every value reads
//   back as written);
// - writing a key rewrites the file keeping every other section, key,
//   comment (";" or "#"), blank line, unparseable line and their order byte
//   for byte; a new key goes after the last key of its section, a new
//   section at the end. The file is replaced atomically (QSaveFile), so a
//   crash leaves the old or the new file, never half of one; writers of one
//   file take turns through a lock file ("<name>.lock", QLockFile, up to
//   10 s) so no writer's change is lost to another's rewrite.
//
// On disk the file is UTF-8 ("\n" line ends, or "\r\n" when the file already
// uses them; a UTF-8 byte-order mark is kept). Invalid UTF-8 still reads
// (bad bytes read as U+FFFD) and lines that are not written to stay as they
// were.
//
// Every read checks whether the file changed on disk since this object last
// read it (another object, another process) and reads it again if so; every
// write first reads the current file. An object is not safe to share between
// threads; give each thread its own.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

#include <vector>

namespace aq {

class IniFile {
public:
    explicit IniFile(QString path);
    const QString& fileName() const { return m_path; }

    QString readString(QStringView section, QStringView key, const QString& def = {}) const;
    /// Decimal text (also "0x1F" / "$1F" hexadecimal); anything else gives def.
    int readInteger(QStringView section, QStringView key, int def) const;
    /// "true"/"false" (any case), or a number: 0 is false, any other true;
    /// anything else gives def.
    bool readBool(QStringView section, QStringView key, bool def) const;
    /// A number with "." as the decimal point; anything else gives def.
    double readFloat(QStringView section, QStringView key, double def) const;

    /// Writes one key. Returns false and sets errorString() when the file
    /// cannot be written, or when a name or value cannot be held by the format
    /// (line breaks or NUL anywhere, "]" in a section name, "=" in a key or a
    /// key starting with "[", ";" or "#"); the file is then left as it was.
    bool writeString(QStringView section, QStringView key, const QString& value);
    bool writeInteger(QStringView section, QStringView key, int value);
    /// Written as "1" or "0".
    bool writeBool(QStringView section, QStringView key, bool value);

    /// Section names as spelt in the file, in file order, each once.
    QStringList sections() const;
    /// Key names of the section as spelt in the file, in file order, each once.
    QStringList keys(QStringView section) const;
    bool sectionExists(QStringView section) const;
    bool valueExists(QStringView section, QStringView key) const;

    /// Replaces every section of that name by one section holding exactly
    /// these keys and values, in this order, in one rewrite of the file (at
    /// the place of the first such section, else at the end). Names and values
    /// are checked as by writeString first; on any refusal nothing is written.
    bool writeSection(QStringView section, const QList<std::pair<QString, QString>>& values);

    /// Removes every section of that name with all its lines. A missing
    /// section is no error (and the file is not touched).
    bool eraseSection(QStringView section);
    /// Removes the key's lines from the section. A missing key is no error.
    bool deleteKey(QStringView section, QStringView key);

    /// Why the last failing call failed (also a read that found the file
    /// unreadable and fell back to defaults); empty when none did.
    QString errorString() const { return m_error; }

private:
    struct Line {
        enum Kind { Other, Section, Key };
        QByteArray raw; ///< the line as on disk, without its line end
        Kind kind = Other;
        QString name;   ///< section or key name
        QString value;  ///< value as read (trimmed, unquoted)
    };
    struct Stamp {
        bool known = false;
        bool exists = false;
        quint64 dev = 0, ino = 0;
        qint64 size = 0, mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        quint64 generation = 0;
        bool operator==(const Stamp&) const = default;
    };

    Stamp currentStamp() const;
    bool refresh(bool force) const;
    static Line parseLine(QByteArray raw);
    const Line* findKey(QStringView section, QStringView key) const;
    // [header, end) line ranges of every section of that name.
    std::vector<std::pair<size_t, size_t>> spans(QStringView section) const;
    bool save();

    QString m_path;
    mutable std::vector<Line> m_lines;
    mutable QByteArray m_eol = "\n";
    mutable bool m_bom = false;
    mutable Stamp m_stamp;
    mutable QString m_error;
};

} // namespace aq
