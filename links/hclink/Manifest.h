#pragma once
/**
 * Handheld manifests (.mif): the key reader and the path rules that both
 * protocol generations use.
 *
 * Syntax: tokens are runs of bytes other than space, CR, LF, '=' and ';';
 * ';' starts a comment to the end of the line; "[name]" starts a section.
 * Section and key names match without regard to case; the value is the token
 * after the key, as written. A token that follows '=' is a value and is never
 * taken for a key, and a key whose line ends before any value has an empty
 * value (so "file1=" on its own line does not swallow the next key).
 */

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace aq::hclink {

/** Value lengths the callers allow (terminator included, as the fields are sized). */
inline constexpr size_t kMifPathField = 256;
inline constexpr size_t kMifPcPathField = 260;
inline constexpr size_t kMifNameField = 32;
inline constexpr int kMifNumberedFiles = 31;

class Manifest {
public:
    /** Reads the file; false when it cannot be read (the manifest is then empty). */
    bool load(const std::string &path);
    /** Uses @p text as the file's bytes. */
    void setText(std::string text) { m_text = std::move(text); }

    /**
     * The value of @p key in @p section, cut to @p field - 1 bytes; empty
     * when the section or the key is absent.
     */
    std::string value(std::string_view section, std::string_view key, size_t field) const;

    /** `application`, then file1 to file31 of @p section, the empty ones left out. */
    std::vector<std::string> files(std::string_view section) const;

private:
    std::string m_text;
};

/** The folder of a path, with its trailing '/' ("" for a bare name). */
std::string mifFolderOf(const std::string &path);

/** The absolute form of @p path (relative to the current folder), or "" when it cannot be had. */
std::string mifFullPath(const std::string &path);

/**
 * The PC folder of section send, with a trailing '/': a value with ':' as its
 * second character or beginning with '/' is absolute; one beginning with '\'
 * is the manifest's folder followed by the rest; any other value, empty
 * included, lies in the manifest's folder. '\' separators become '/'.
 */
std::string mifSendFolder(const std::string &manifestFullPath, const std::string &pcpath);

/** The PC folder of section receive: absolute, or relative to the current folder; empty is the current folder. */
std::string mifReceiveFolder(const std::string &pcpath);

/** Whether a manifest file name value is a plain name (no '/' nor '\'). */
bool mifPlainName(const std::string &name);

/**
 * Checks a manifest before it is sent: an existing readable regular file whose
 * full path fits 259 characters; every file of section send (and its msg)
 * a plain name present in the PC folder; receive/msg a plain name. The first
 * offending value is shown in an error box captioned @p caption (none for a
 * missing manifest).
 */
bool checkManifest(const std::string &path, const std::string &caption);

} // namespace aq::hclink
