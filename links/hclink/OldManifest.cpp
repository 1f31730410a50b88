// The old generation's manifests: the check before a send, the send and
// receive workers, the delete, the owner search used by the file delete,
// and the handheld path rules (drive letters, the flash card "$E$").
#include "links/common/IniFile.h"
#include "links/common/Trace.h"
#include "links/hclink/Manifest.h"
#include "links/hclink/Names.h"
#include "links/hclink/OldInternal.h"

#include <cctype>
#include <cstring>
#include <filesystem>

namespace aq::hclink::old {

namespace lk = aq::link;
namespace fs = std::filesystem;

namespace {

// Moves sets of files between PC and handheld as a manifest lists them: names, a folder on each
// side, an optional message and an autorun flag. A send is checked in the caller's own call, then
// runs as a job that makes the handheld folder, sends the files in key order and the manifest
// last. A receive job fetches the manifest first and lets it drive the rest. Both jobs put
// progress and the error into the shared OldState and finish through endJob. Receive and delete
// keep the fetched manifest under one fixed temporary name, so they must not overlap.
constexpr size_t kPathValue = 65;  // 64 characters and the terminator
constexpr size_t kNameValue = 13;  // 12 characters and the terminator
constexpr size_t kMaxHcPath = 52;
constexpr const char *kFetchedManifest = "nvmif.tmp";
constexpr const char *kCandidateManifest = "mif.tmp";

// The order here is the order of transfer and deletion: the application first, then file1, file2
// and so on up to kMifNumberedFiles.
std::vector<std::string> fileKeys()
{
    std::vector<std::string> keys{"application"};
    for (int i = 1; i <= kMifNumberedFiles; ++i)
        keys.push_back("file" + std::to_string(i));
    return keys;
}

// An empty text gives the slash alone, so an empty handheld folder turns into the root "\".
std::string withSlash(const std::string &s, char slash)
{
    return (!s.empty() && s.back() == slash) ? s : s + slash;
}

// A PC folder from a manifest value: one with ':' (or an absolute Linux
// path) stands as it is; any other lies under @p base. '\' becomes '/'.
std::string pcFolder(const std::string &value, const std::string &base)
{
    std::string v = value;
    for (char &c : v)
        if (c == '\\')
            c = '/';
    // The second test looks at the converted text, so a value with a leading '\' counts as
    // absolute too. With base "/home/a", "sub\x" gives "/home/a/sub/x/" while "\sub" gives
    // "/sub/".
    if (value.find(':') != std::string::npos || (!v.empty() && v[0] == '/'))
        return withSlash(v, '/');
    // An empty value ends up as the base folder itself, and an empty base as the current folder
    // "./".
    std::string b = base.empty() ? std::string("./") : withSlash(base, '/');
    return withSlash(b + v, '/');
}

// Keeps the separator, so that a name can be appended directly: "a/b.mif" gives "a/", and a bare
// "b.mif" gives an empty text.
std::string folderOf(const std::string &path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string nameOf(const std::string &path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Upper case for the ASCII letters only: the bytes of other characters stay.
std::string upper(std::string s)
{
    for (char &c : s) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return s;
}

// Ends a job as failed. Zero leaves the stored error alone, for the cases where the call that
// failed is left to report its own reason.
void failWorker(uint32_t error)
{
    if (error)
        setError(error);
    endJob(kStatusFailed);
}

// An empty value or "NULL" stands for an unused entry and passes. A name may hold no '\', and its
// first dot may not be followed by a second one: "A.DBF" passes, "A..DBF" does not.
bool badName(const std::string &v)
{
    if (v.empty() || v == "NULL")
        return false;
    if (v.find('\\') != std::string::npos)
        return true;
    size_t dot = v.find('.');
    return dot != std::string::npos && dot + 1 < v.size() && v[dot + 1] == '.';
}

// Holds each part of the folder to eight characters before its first dot and three after it:
// "\DATA\SUB.OLD" passes, "\LONGFOLDER" fails with ten. A part that starts with a dot fails, and
// so does a doubled backslash.
bool badFolder(const std::string &v)
{
    if (v.empty() || v == "NULL")
        return false;
    if (v.find("\\\\") != std::string::npos)
        return true;
    size_t start = 0;
    while (start <= v.size()) {
        size_t end = v.find('\\', start);
        std::string part = v.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty parts come from a backslash at the start or the end of the value and are no error.
        if (!part.empty()) {
            size_t dot = part.find('.');
            std::string base = dot == std::string::npos ? part : part.substr(0, dot);
            std::string ext = dot == std::string::npos ? std::string() : part.substr(dot + 1);
            if (dot == 0 || base.size() > 8 || ext.size() > 3)
                return true;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// A file that cannot be measured counts as 0 bytes. The figure feeds the progress display state,
// so a failure here does not stop a transfer.
uint32_t sizeOf(const std::string &path)
{
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? 0 : uint32_t(n);
}

// The body of the send job. Any failure before the autorun step returns at once through
// failWorker, so files already sent stay on the handheld, but the manifest that lists them does
// not follow.
void sendManifestWorker(uint32_t port, uint32_t rate, std::string manifest, uint32_t mode, uint32_t overwrite)
{
    OldState &s = state();
    Manifest mif;
    if (!mif.load(manifest))
        return failWorker(kOldErrNoFile);
    if (s.abort.load())
        return failWorker(kOldErrStopped);
    s.abort.store(false);
    const std::string folder = folderOf(manifest);
    const std::string hcPath = mif.value("send", "hcpath", kPathValue);
    setExitTime(500, 3000);
    // An empty folder means the root and needs no making. Of the results of makeHcPath, 1 alone
    // ends the job; another answer from the handheld lets the send go on.
    if (!hcPath.empty() && makeHcPath(port, rate, hcPath) == 1)
        return failWorker(kOldErrStopped);
    const std::string hcFolder = withSlash(hcPath, '\\');
    // A relative PC folder is taken from where the manifest lies, not from the current folder.
    const std::string source = pcFolder(mif.value("send", "pcpath", kPathValue), folder);

    for (const std::string &key : fileKeys()) {
        const std::string name = mif.value("send", key, kNameValue);
        if (name.empty())
            continue;
        const std::string target = hcFolder + name;
        const std::string pc = source + name;
        setManifestSource(pc);
        if (!fs::exists(pc)) {
            notice(pc + " " + prompt("msg026"));
            return failWorker(kOldErrNoFile);
        }
        // Size and name are stored before the transfer starts, so that a progress display
        // describes this file and not the one before it.
        s.size.store(sizeOf(pc));
        setCurrentFile(pc);
        if (sendFileToHc(port, rate, target.c_str(), pc.c_str(), mode, overwrite) != 0)
            return failWorker(0);
        // A .dbf file takes along a companion whose name ends in 'i', as data.dbf with data.dbi.
        // The companion is optional: if there is none on the PC, the table goes alone. It is sent
        // with mode and overwrite fixed at 1, whatever the caller chose for the main files.
        if (extensionIs(pc, "dbf")) {
            const std::string image = withLastChar(pc, 'i');
            if (fs::exists(image)) {
                sendFileToHc(port, rate, withLastChar(target, 'i').c_str(), image.c_str(), 1, 1);
                std::error_code ec;
                fs::remove(image, ec);
            }
        }
    }

    const std::string msg = mif.value("send", "msg", kNameValue);
    if (!msg.empty()) {
        std::string msgFolder = mif.value("send", "pcpath", kPathValue);
        const std::string path = pcFolder(msgFolder.empty() ? std::string("\\") : msgFolder, folder) + msg;
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) {
            notice(path + " " + prompt("msg026"));
            return failWorker(kOldErrNoFile);
        }
        setCurrentFile(path);
        uint8_t message[38] = {};
        // At most 38 bytes of the message file are read, and the number really read is what goes
        // out, so a shorter message is sent without the zero padding.
        size_t n = std::fread(message, 1, sizeof message, f);
        std::fclose(f);
        if (sendMsgToHc(port, rate, message, uint32_t(n)) != 0)
            return failWorker(0);
    }

    const std::string self = nameOf(manifest);
    const uint32_t size = sizeOf(manifest);
    s.size.store(size);
    // The count is for progress and rounds down, with 1 as the least. With a USB payload of 4080
    // bytes, a manifest of 300 bytes gives 0 and is raised to 1, and one of 9000 bytes gives 2.
    const uint32_t blockBytes = port == 0 ? usbPayloadSize() : uint32_t(kOldBlock);
    s.blockCount.store(std::max<uint32_t>(1, size / blockBytes));
    setCurrentFile(manifest);
    // The manifest goes after its files, so it reaches the handheld only when they have all been
    // sent.
    if (sendFileToHc(port, rate, (hcFolder + self).c_str(), manifest.c_str(), mode, overwrite) != 0)
        return failWorker(0);

    const std::string autorun = mif.value("send", "autorun", 3);
    // The port is opened again here because sendCmd and sendText need it open. A failed autorun
    // does not fail the job, since the files have already arrived.
    if (!autorun.empty() && autorun[0] == '1' && comInit(uint16_t(port), rate) != 0xFFFFFFFFu) {
        if (sendCmd(kP, 33) == 0) {
            std::string runFolder = hcPath;
            if (runFolder.empty() || runFolder.back() != '\\')
                runFolder += '\\';
            // The 0xFF between folder and name is no character: each side
            // goes to the handheld's GBK on its own.
            sendText(toWire(upper(runFolder)) + char(0xFF) + toWire(upper(self)));
        }
        comRelease();
    }
    // The error is set before the job ends, so a caller that sees the status change finds the
    // result in place.
    setError(kOldErrOk);
    endJob(kStatusIdle);
}

// The body of the receive job. The "send" section tells where a file lies on the handheld, and the
// same key in "receive" tells its name on the PC. Once the manifest has been fetched, each way out
// removes the temporary copy.
void getManifestWorker(uint32_t port, uint32_t rate, std::string hcManifest, uint32_t overwrite)
{
    OldState &s = state();
    if (s.abort.load())
        return failWorker(kOldErrStopped);
    s.abort.store(false);
    setExitTime(500, 3000);
    const std::string program = lk::programFolder();
    if (getHcFile(port, rate, hcManifest.c_str(), kFetchedManifest, 1) != 0)
        return failWorker(0);
    Manifest mif;
    mif.load(kFetchedManifest);
    std::error_code ec;
    const std::string hcPath = mif.value("send", "hcpath", kPathValue);
    const std::string folder = pcFolder(mif.value("receive", "pcpath", kPathValue), program);
    for (const std::string &key : fileKeys()) {
        const std::string name = mif.value("send", key, kNameValue);
        if (name.empty())
            continue;
        const std::string pcName = mif.value("receive", key, kNameValue);
        if (pcName.empty())
            continue;  // the manifest does not want this one on the PC
        std::string source;
        const std::string lower = hcPath.substr(0, 2);
        // A path with a drive letter D or E, or a leading backslash, is complete; any other gets a
        // backslash in front. "DATA" and "A.DBF" give "\DATA\A.DBF", while "E:\DATA" gives
        // "E:\DATA\A.DBF".
        if (!(strcasecmp(lower.c_str(), "e:") == 0 || strcasecmp(lower.c_str(), "d:") == 0
              || (!hcPath.empty() && hcPath[0] == '\\')))
            source = "\\";
        source += withSlash(hcPath, '\\') + name;
        // With an empty folder the steps above produce two backslashes before the name, so the
        // path is built afresh with one.
        if (hcPath.empty())
            source = "\\" + name;
        HcFileInfo info{};
        // Asked before the transfer because the size and block count come from the handheld's own
        // record. A file without a record ends the whole job.
        if (getFileInfo(port, rate, source.c_str(), &info) != 0) {
            setError(kOldErrNoFile);
            comRelease();
            fs::remove(kFetchedManifest, ec);
            return failWorker(0);
        }
        s.size.store(info.size);
        const uint32_t blockBytes = port == 0 ? usbPayloadSize() : uint32_t(kOldBlock);
        s.blockCount.store(std::max<uint32_t>(1, info.size / blockBytes));
        const std::string target = folder + pcName;
        // The companion is fetched first and its result is not looked at, since a table may have
        // none.
        if (extensionIs(source, "dbf"))
            getHcFile(port, rate, withLastChar(source, 'i').c_str(), withLastChar(target, 'i').c_str(), 1);
        setCurrentFile(source);
        // Result 1 ends the job; any other value moves on to the next file.
        if (getHcFile(port, rate, source.c_str(), target.c_str(), overwrite) == 1) {
            fs::remove(kFetchedManifest, ec);
            return failWorker(0);
        }
        s.currentBlock.store(1);
    }
    const std::string msg = mif.value("receive", "msg", kNameValue);
    if (!msg.empty()) {
        std::string msgFolder = mif.value("receive", "pcpath", kPathValue);
        const std::string path = pcFolder(msgFolder, program) + msg;
        if (getHcMsg(port, rate, path.c_str()) != 0) {
            fs::remove(kFetchedManifest, ec);
            return failWorker(0);
        }
    }
    fs::remove(kFetchedManifest, ec);
    setError(kOldErrOk);
    endJob(kStatusIdle);
}

} // namespace

// Brings a path to the form with a leading backslash: "D:\DATA" becomes "\DATA", "e:\DATA" becomes
// "\$E$\DATA" and "DATA" becomes "\DATA". Other drive letters are refused. The caller's text
// changes only on success.
bool normaliseHcPath(std::string &path)
{
    std::string p = path;
    if (p.size() >= 2 && p[1] == ':') {
        char drive = char(std::tolower(static_cast<unsigned char>(p[0])));
        if (drive == 'd')
            p = p.substr(2);
        else if (drive == 'e')
            p = "\\$E$" + p.substr(2);
        else
            return false;
    }
    if (p.empty() || p[0] != '\\')
        p = "\\" + p;
    // Measured after the drive letter is replaced, because "E:" grows by two characters: an E:
    // path of 50 characters still fits, one of 51 does not.
    if (p.size() > kMaxHcPath)
        return false;
    path = p;
    return true;
}

// Gives 1 when the 16-bit number at bytes 80 and 81, high byte first, is not zero. A link that
// does not answer also gives 0, so 0 alone does not prove that the card is absent.
uint32_t hasFlashDrive(uint32_t port, uint32_t rate)
{
    if (!openAndTest(port, rate))
        return 0;
    uint8_t block[156] = {};
    uint32_t count = 0;
    const uint8_t where[8] = {0x00, 0x40, 0xAF, 0x00, 0x00, 0x00, 0x00, 0x9C};
    bool ok = sendCmd(74, 0, where, sizeof where) == 0 && receive(block, sizeof block, &count) == 0;
    comRelease();
    return ok && (block[80] << 8 | block[81]) != 0 ? 1 : 0;
}

// Creates the folders from the top down, one call per level: "\A\B" makes "\A" and then "\A\B".
// The result is that of the last call, so the answer for an upper level does not stop the walk.
uint32_t makeHcPath(uint32_t port, uint32_t rate, const std::string &pathIn)
{
    std::string path = pathIn;
    if (path.size() > kMaxHcPath || !normaliseHcPath(path))
        return 1;
    size_t start = 1;
    // Comparing from position 1 is valid because normaliseHcPath leaves at least the leading
    // backslash. For the card the walk starts at 5, behind "\$E$\", so the card's root is not
    // itself created.
    if (path.compare(1, 4, "$E$\\") == 0 || path == "\\$E$") {
        if (!hasFlashDrive(port, rate))
            return 1;
        start = 5;
    }
    uint32_t result = 1;
    for (size_t i = start; i < path.size(); ++i) {
        if (path[i] == '\\')
            result = hcMakeDir(port, rate, path.substr(0, i).c_str());
        else if (i + 1 == path.size())
            result = hcMakeDir(port, rate, path.c_str());
    }
    return result;
}

// Runs before the job starts, so that a bad name shows a box with the offending value and nothing
// is sent.
bool checkMif(const std::string &path)
{
    Manifest mif;
    if (!mif.load(path)) {
        setError(kOldErrNoFile);
        return false;
    }
    const std::string caption = prompt("msg09");
    for (int i = 0; i <= 6; ++i) {
        const std::string key = i == 0 ? std::string("application") : "file" + std::to_string(i);
        const std::string v = mif.value("send", key, kNameValue);
        if (badName(v)) {
            errorBox(caption, v);
            return false;
        }
    }
    const std::string folder = mif.value("send", "hcpath", kPathValue);
    if (badFolder(folder)) {
        errorBox(caption, folder);
        return false;
    }
    return true;
}

// Gives 1 for a running job or a path of 260 characters or more, and 2 when the manifest does not
// pass checkMif; otherwise the result is that of startJob.
uint32_t thrdSendMif(uint32_t port, uint32_t rate, const char *manifest, uint32_t mode, uint32_t overwrite)
{
    if (state().status.load() == kStatusRunning) {
        setError(kOldErrBusy);
        return 1;
    }
    const std::string path = manifest ? manifest : "";
    if (path.size() >= 260) {
        setError(kOldErrName);
        return 1;
    }
    if (!checkMif(path))
        return 2;
    // The path is captured as a string of its own, so the caller's buffer may go away once this
    // call returns.
    return startJob([=] { sendManifestWorker(port, rate, path, mode, overwrite); });
}

uint32_t thrdGetMif(uint32_t port, uint32_t rate, const char *hcManifest, uint32_t overwrite)
{
    if (state().status.load() == kStatusRunning) {
        setError(kOldErrBusy);
        return 1;
    }
    const std::string name = hcManifest ? hcManifest : "";
    if (name.empty() || name.size() > 64) {
        setError(kOldErrName);
        return 1;
    }
    return startJob([=] { getManifestWorker(port, rate, name, overwrite); });
}

// The manifest is fetched before it is deleted, because its list is needed to find the other
// files. Only a failed fetch gives 1; the results of the deletes do not change the return value.
uint32_t delMif(uint32_t port, uint32_t rate, const char *hcManifest, uint32_t askFirst)
{
    const std::string name = hcManifest ? hcManifest : "";
    if (getHcFile(port, rate, name.c_str(), kFetchedManifest, 1) != 0)
        return 1;
    delHcFile(port, rate, name.c_str(), askFirst);
    Manifest mif;
    mif.load(kFetchedManifest);
    std::string hcPath = mif.value("send", "hcpath", kPathValue);
    if (hcPath.empty())
        hcPath = "\\";
    normaliseHcPath(hcPath);
    for (const std::string &key : fileKeys()) {
        const std::string file = mif.value("send", key, kNameValue);
        if (file.empty() || file == "NULL")
            continue;
        // A path that normaliseHcPath refused is still in its first form and may lack the leading
        // backslash, so it is added here. Reading hcPath[0] is valid because an empty path was
        // replaced above.
        std::string target = (hcPath[0] == '\\' ? std::string() : std::string("\\")) + withSlash(hcPath, '\\') + file;
        delHcFile(port, rate, target.c_str(), askFirst);
    }
    std::error_code ec;
    fs::remove(kFetchedManifest, ec);
    return 0;
}

// Looks in the program's own folder for a manifest whose "application" names it, and gives the
// first match, ignoring case. The owner is the bare manifest name without a folder, and the
// pointer may be null.
bool findMifOwner(uint32_t port, uint32_t rate, const std::string &program, std::string *owner)
{
    const std::string text = callerText(program);
    // For "\DATA\RUN.EXE" the folder is "\DATA\" and the name "RUN.EXE". Without a backslash the
    // search gives npos, and npos + 1 wraps to 0: the folder is empty and the whole text is the
    // name.
    const std::string folder = text.substr(0, text.find_last_of('\\') + 1);
    const std::string pattern = folder + "*.*";
    std::vector<std::string> manifests;
    HcFileInfo info{};
    // The listing is finished before the first manifest is fetched, so no file transfer falls
    // between a first and a next query.
    for (uint32_t r = getFileInfo(port, rate, pattern.c_str(), &info); r == 0;
         r = getNextFileInfo(port, rate, &info)) {
        const std::string name = callerText(recordName(info.name, sizeof info.name));
        if ((info.attribute == 1 || info.attribute == 3) && extensionIs(name, "mif"))
            manifests.push_back(name);
    }
    const std::string programName = text.substr(text.find_last_of('\\') + 1);
    std::error_code ec;
    for (const std::string &m : manifests) {
        // A manifest that cannot be fetched is passed over, and the search goes on with the next
        // one.
        if (getHcFile(port, rate, (folder + m).c_str(), kCandidateManifest, 1) != 0)
            continue;
        Manifest mif;
        mif.load(kCandidateManifest);
        if (strcasecmp(mif.value("send", "application", 14).c_str(), programName.c_str()) == 0) {
            if (owner)
                *owner = m;
            return true;
        }
        fs::remove(kCandidateManifest, ec);
    }
    return false;
}

} // namespace aq::hclink::old
