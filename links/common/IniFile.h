#pragma once
/**
 * @file IniFile.h
 * Settings files with the profile-file semantics the handheld tools have
 * always had: sections and keys matched without regard to (ASCII) case, the
 * first matching section and key win, values trimmed of blanks and of one
 * pair of surrounding quotes, a default when a key is missing, ';' comment
 * lines. Writing a key keeps every other line as it was (line ending style
 * included) and saving goes through a temporary file and a rename.
 * Texts are bytes; nothing is converted.
 */

#include "links/common/LinkResult.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aq::link {

class IniFile {
public:
    IniFile() = default;

    /** Parses @p text (the bytes of a file). */
    static IniFile fromText(std::string_view text);

    /** Reads @p path; a missing or unreadable file gives an empty file and false. */
    bool load(const std::string &path);

    /** Writes to @p path atomically (temporary file in the same folder, then rename). */
    LinkResult save(const std::string &path) const;

    /** The file's text as it would be saved. */
    std::string text() const;

    /** The value of @p key in @p section, or nothing when either is missing. */
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    /** value() or @p def. A present but empty key gives the empty text. */
    std::string getString(std::string_view section, std::string_view key,
                          std::string_view def = {}) const;

    /**
     * @p def when the key is missing; else the leading decimal number of the
     * value (optional sign), 0 when the value does not begin with one.
     */
    long getInt(std::string_view section, std::string_view key, long def) const;

    /** Sets a key, creating the section or key when needed. */
    void setString(std::string_view section, std::string_view key, std::string_view value);

    /** Removes one key (the first match). */
    void removeKey(std::string_view section, std::string_view key);

    /** Section names in file order (as written). */
    std::vector<std::string> sections() const;

    /** Key names of a section in file order (as written). */
    std::vector<std::string> keys(std::string_view section) const;

private:
    struct Line {
        std::string raw;   // without line ending
    };
    int findSection(std::string_view section) const;           // index of the header line, -1
    int findKey(int sectionLine, std::string_view key) const;  // index of the key line, -1

    std::vector<Line> m_lines;
    std::string m_eol = "\n";
    bool m_finalEol = true;
};

/** Profile-style read of one key of one file (missing file or key: @p def). */
std::string iniReadString(const std::string &path, std::string_view section,
                          std::string_view key, std::string_view def = {});

/** Profile-style write of one key of one file, keeping the rest; atomic. */
LinkResult iniWriteString(const std::string &path, std::string_view section,
                          std::string_view key, std::string_view value);

/**
 * Where a settings file named without a folder lives: the folder named by
 * the environment variable AQ_LINK_PROFILE_DIR when set, else the folder of
 * the running program. A name with a '/' is returned unchanged.
 */
std::string profilePath(const std::string &fileName);

/** Folder of the running program (from /proc/self/exe), without a trailing '/'. */
std::string programFolder();

} // namespace aq::link
