#pragma once
/**
 * @file NewGenDisk.h
 * The file system, clock and services of a simulated new-generation handheld:
 * installs a handler on a NewGenHandheld for every command the PC library
 * speaks (names and folders, listing, send, fetch, delete, folders, clock,
 * system block, free and bad space, machine number, messages, texts, the
 * manifest start).
 *
 * Paths: '\' is taken as '/'; a path without a drive ("A:") lies in the
 * current folder; "./" is the current folder, ".." its parent (the drive's
 * root has none: it stays). Names compare as written; the mask "*.*" takes
 * every name, with a dot or without, as the handheld's own listing does.
 */

#include "tests/sim/hclink/NewGenHandheld.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace aq::sim {

class NewGenDisk {
public:
    struct Entry {
        std::string name;
        std::vector<uint8_t> data;
        bool folder = false;
        uint8_t attribute = 0;  ///< listed attribute; 0: from the kind (folder 4, file 1)
        std::string listedIn;   ///< stray names: the folder whose listing shows them
    };

    /** Registers the handlers on @p hh (which must outlive this object's use). */
    explicit NewGenDisk(NewGenHandheld &hh);

    // Test side (thread-safe).
    void putFile(const std::string &path, std::vector<uint8_t> data);
    void makeFolder(const std::string &path);
    /**
     * A file that the current folder's listing shows as @p name, exactly as
     * it stands (separators, "..", a leading '/'), and that a fetch of that
     * name delivers: a handheld that lists names no PC folder should take.
     */
    void putStrayName(const std::string &name, std::vector<uint8_t> data);
    /**
     * A folder entry that the current folder's listing shows as @p name with
     * @p attribute: a drive root "$A" (2), or "." and ".." (4) as some
     * handhelds list them.
     */
    void putListedFolder(const std::string &name, uint8_t attribute);
    bool hasFile(const std::string &path) const;
    bool hasFolder(const std::string &path) const;
    std::vector<uint8_t> file(const std::string &path) const;
    std::string currentFolder() const;
    /** The folder text the handheld answers to 'P' 10 (default: the current folder without its last '/'). */
    void setCurrentFolderText(const std::string &text);
    void setFreeSpace(uint32_t bytes);
    void setBadSpace(uint32_t figure);
    void setClock(const std::string &text19);
    std::string clock() const;
    void setMachineNumber(const std::string &eight);
    void setSystemBlock(const std::vector<uint8_t> &block152);
    void setMessageForPc(const std::vector<uint8_t> &message48);
    std::vector<uint8_t> messageFromPc() const;
    std::vector<std::string> shownTexts() const;
    /** The command log, one "C.S" (decimal) per command after the link tests. */
    std::vector<std::string> log() const;
    void clearLog();
    /** Absolute form of a handheld path as the disk keys it. */
    std::string absolute(const std::string &path) const;

    /** The next file fetched by the PC has its first byte flipped (a corrupted read-back). */
    std::atomic<bool> corruptNextFetch{false};

private:
    void install();
    std::vector<uint8_t> entryBytes(const Entry *e) const;
    std::vector<const Entry *> match(const std::string &pattern) const;
    void record(const NewGenHandheld::Command &c);

    NewGenHandheld &m_hh;
    /// Waits until the handheld has finished the command it is serving.
    void settle() const;
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;  // key: absolute path
    std::map<std::string, Entry> m_strays;   // key: the name as listed
    const Entry *stray(const std::string &name) const;
    std::string m_cwd = "A:/";
    std::string m_cwdText;  // empty: derived from m_cwd
    std::string m_lastName;
    std::string m_lastPath;
    std::vector<const Entry *> m_listing;
    size_t m_listPos = 0;
    uint32_t m_announced = 0;
    uint32_t m_free = 8u << 20;
    uint32_t m_bad = 25000;
    std::string m_clock = "2009/03/04 05:06:07";
    std::string m_number = "NV123456";
    std::vector<uint8_t> m_system;
    std::vector<uint8_t> m_msgForPc = std::vector<uint8_t>(48, 'm');
    std::vector<uint8_t> m_msgFromPc;
    std::vector<std::string> m_shown;
    std::vector<std::string> m_log;
};

} // namespace aq::sim
