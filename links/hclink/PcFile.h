#pragma once
// A PC file written the safe way: the bytes go to a new file beside the
// target and replace it by a rename only on commit(); without commit() the
// temporary file is removed and the target stays as it was.

#include <cstddef>
#include <cstdio>
#include <string>

namespace aq::hclink {

class PcFile {
public:
    PcFile() = default;
    ~PcFile();
    PcFile(const PcFile &) = delete;
    PcFile &operator=(const PcFile &) = delete;

    /** Creates the temporary file beside @p target; false when the folder does not take it. */
    bool create(const std::string &target);
    FILE *stream() const { return m_file; }
    bool write(const void *data, size_t length);
    /** Flushes, syncs and renames onto the target; false (target untouched) on any error. */
    bool commit();
    /** A whole file at once: create(), write() and commit(); false (target untouched) on any error. */
    static bool writeAll(const std::string &target, const void *data, size_t length);

private:
    void discard();

    FILE *m_file = nullptr;
    std::string m_target;
    std::string m_temp;
};

} // namespace aq::hclink
