#pragma once
// Handbench's settings: section Info of hclink.ini, the file libhclink reads
// as well (as INFO; sections and keys match without regard to case). The
// file lives where the library looks for it: the folder AQ_LINK_PROFILE_DIR
// names, else the program's own folder. Texts are UTF-8.

#include <QByteArray>
#include <QString>

#include <optional>

namespace hb {

class HandbenchSettings {
public:
    /// The settings file the library reads too.
    static QString defaultPath();

    explicit HandbenchSettings(QString path = defaultPath());
    QString path() const { return m_path; }

    /// `Path`: the last PC folder, one trailing separator removed; @p fallback
    /// when the key is missing or empty.
    QString pcFolder(const QString& fallback) const;
    /// `systool` (integer, default 0).
    int systool() const;
    /// `language` as written (default "chinese").
    QString language() const;
    /// True when `language` is exactly "english" (case matters).
    bool english() const { return language() == QLatin1String("english"); }
    /// The dialogs' own choice: Chinese only when `language` (read up to 19
    /// characters) is exactly "chinese", English otherwise.
    bool dialogsChinese() const { return language().left(19) == QLatin1String("chinese"); }
    /// The folder of the settings file: the program folder where the tool
    /// keeps its other files (edit_source.ini, the outside programs, the help
    /// file, the link-test files).
    QString folder() const;
    /// A key of section Info naming an outside program or file; @p def when
    /// missing or empty.
    QString toolSetting(const char* key, const QString& def) const;
    /// `auto_refresh`: a one-byte profile structure; 0 when missing or not valid.
    int autoRefresh() const;

    /// Writes `language` ("chinese" or "english").
    bool writeLanguage(bool english);
    /// Writes `Path` (the folder followed by one separator) and `auto_refresh`.
    bool writeOnClose(const QString& pcFolder, int autoRefresh);

    /// A profile structure as text: two hex digits per byte and one of their
    /// sum (modulo 256), upper case: {1} -> "0101".
    static QString structText(const QByteArray& bytes);
    /// The bytes of a profile structure of @p size bytes; nothing when the
    /// text has another length, a non-hex digit or a wrong sum.
    static std::optional<QByteArray> parseStruct(const QString& text, int size);

private:
    QString read(const char* key, const QString& def) const;
    bool write(const char* key, const QString& value);

    QString m_path;
};

} // namespace hb
