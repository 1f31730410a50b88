#pragma once
// A simulated handheld of either generation on a pseudo-terminal (COM1; the
// other ports lead nowhere), a PC folder, hclink.ini in a folder of its own,
// and libhclink loaded by Handbench's ordinal binding: what Handbench's
// window tests and its screenshot start from.

#include "handbench/HclinkApi.h"
#include "handbench/MessageSeam.h"
#include "tests/sim/common/PtyPair.h"
#include "tests/sim/hclink/NewGenDisk.h"
#include "tests/sim/hclink/NewGenHandheld.h"
#include "tests/sim/hclink/OldGenHandheld.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <algorithm>
#include <atomic>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <unistd.h>

// Readable failures: texts as UTF-8.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

namespace hb {
inline void PrintTo(const ShownBox& b, std::ostream* os)
{
    *os << (b.question ? "question" : "box") << " [" << b.caption.toStdString() << "] \"" << b.text.toStdString()
        << '"';
}
} // namespace hb

namespace hbtest {

enum class Gen { New, Old };

inline const char* genName(Gen g)
{
    return g == Gen::New ? "NewGeneration" : "OldGeneration";
}

/// The generation of the handheld the running test started.
inline Gen& currentGen()
{
    static Gen gen = Gen::New;
    return gen;
}

/// libhclink, bound once per process and generation (it stays loaded, as in
/// the program). The library remembers the generation it found last and
/// looks for that one first, waiting out the other's time-outs: each
/// generation's tests get an instance of their own, as a program that has
/// only met that generation has. The old generation's is a copy of the
/// library (removed once loaded), so that it is loaded a second time.
inline hb::HclinkApi& hclink()
{
    static hb::HclinkApi newApi;
    static hb::HclinkApi oldApi;
    if (currentGen() == Gen::New) {
        if (!newApi.isLoaded())
            newApi.load(QStringLiteral(HCLINK_SO_PATH));
        return newApi;
    }
    if (!oldApi.isLoaded()) {
        const char* base = std::getenv("AQ_TEST_TMP");
        const QString copy = QDir(QString::fromLocal8Bit(base ? base : "/tmp"))
                                 .filePath(QStringLiteral("libhclink-%1-old.so").arg(::getpid()));
        QFile::remove(copy);
        if (QFile::copy(QStringLiteral(HCLINK_SO_PATH), copy))
            oldApi.load(copy);
        QFile::remove(copy);
    }
    return oldApi;
}

/// Runs the event loop until @p done or @p boundMs passed; the final value of @p done.
inline bool waitUntil(const std::function<bool()>& done, int boundMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

inline QByteArray pattern(int n, int seed = 7)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(i * seed + i / 251);
    return b;
}

inline std::vector<uint8_t> bytesOf(const QByteArray& b)
{
    return std::vector<uint8_t>(b.begin(), b.end());
}

inline QByteArray fromBytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

/// The new-generation handheld holds the next transfer at its second block
/// until release() (or half a minute): an operation is running while the
/// test acts on the window.
class TransferHold {
public:
    explicit TransferHold(aq::sim::NewGenHandheld& handheld) : m_handheld(handheld)
    {
        // The state is shared with the handheld's thread, which may still
        // be in the observer when the hold is gone.
        m_handheld.setBlockObserver([state = m_state](bool, uint32_t index) {
            if (index != 2)
                return;
            state->held = true;
            for (int i = 0; i < 30000 && !state->release; ++i)
                QThread::msleep(1);
        });
    }
    ~TransferHold() { release(); }
    TransferHold(const TransferHold&) = delete;
    TransferHold& operator=(const TransferHold&) = delete;

    /// Waits until the transfer is held.
    bool reached() { return waitUntil([this] { return m_state->held.load(); }); }
    /// Lets the transfer go on; the handheld watches no more blocks.
    void release()
    {
        m_state->release = true;
        m_handheld.setBlockObserver(nullptr);
    }

private:
    struct State {
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
    };
    aq::sim::NewGenHandheld& m_handheld;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class Handheld {
public:
    /// Starts the handheld and writes hclink.ini (section Info with @p extraIni lines).
    bool start(Gen gen, const QString& extraIni = {})
    {
        m_gen = gen;
        currentGen() = gen;
        // The folders lie inside a hidden folder, as users' data under
        // ~/.local/share does: the window opens them wherever the tests'
        // temporary folder lies (a build folder in a hidden folder or not).
        const char* base = std::getenv("AQ_TEST_TMP");
        dir = QDir(QString::fromLocal8Bit(base ? base : "/tmp"))
                  .filePath(QStringLiteral(".handbench/handbench-%1-%2").arg(::getpid()).arg(++s_counter));
        QDir(dir).removeRecursively();
        pcDir = QDir(dir).filePath(QStringLiteral("pc"));
        QDir().mkpath(pcDir);
        iniPath = QDir(dir).filePath(QStringLiteral("hclink.ini"));
        QFile ini(iniPath);
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write(QStringLiteral("[Info]\r\nlanguage=chinese\r\nadapttime=1500\r\nPath=%1\r\n%2")
                      .arg(pcDir, extraIni)
                      .toUtf8());
        ini.close();
        ::setenv("AQ_LINK_PROFILE_DIR", QFile::encodeName(dir).constData(), 1);
        setSilentWaits(false);
        if (!pty.open())
            return false;
        ::setenv("AQ_LINK_COM1", pty.slavePath().c_str(), 1);
        for (int i = 2; i <= 4; ++i)
            ::setenv(("AQ_LINK_COM" + std::to_string(i)).c_str(), "/nonexistent/tty", 1);
        if (gen == Gen::New) {
            newGen = std::make_unique<aq::sim::NewGenHandheld>(pty);
            disk = std::make_unique<aq::sim::NewGenDisk>(*newGen);
            sim.start([this](const std::atomic<bool>& stop) { newGen->serve(stop); });
        } else {
            oldGen = std::make_unique<aq::sim::OldGenHandheld>(pty);
            sim.start([this](const std::atomic<bool>& stop) { oldGen->serve(stop); });
        }
        return hclink().isLoaded();
    }

    void stop()
    {
        sim.stop();
        pty.close();
        QDir(dir).removeRecursively();
    }

    Gen gen() const { return m_gen; }

    /// A file on the handheld, in its current folder.
    void putFile(const std::string& name, const QByteArray& bytes)
    {
        if (m_gen == Gen::New)
            disk->putFile(name, bytesOf(bytes));
        else
            oldGen->putFile(name, bytesOf(bytes));
    }
    bool hasFile(const std::string& name) const
    {
        return m_gen == Gen::New ? disk->hasFile(name) : oldGen->hasFile(name);
    }
    QByteArray file(const std::string& name) const
    {
        return fromBytes(m_gen == Gen::New ? disk->file(name) : oldGen->file(name));
    }
    std::string machineNumber() const { return m_gen == Gen::New ? "NV123456" : "HC000042"; }
    /// The handheld's starting folder as the window shows it after "HC:".
    QString startFolder() const { return m_gen == Gen::New ? QStringLiteral("A:/") : QStringLiteral("\\DATA"); }

    /// A folder in the handheld's starting folder.
    void makeFolder(const std::string& name)
    {
        if (m_gen == Gen::New)
            disk->makeFolder("A:/" + name);
        else
            oldGen->makeFolder("\\DATA\\" + name);
    }
    bool hasFolder(const std::string& name) const
    {
        if (m_gen == Gen::New)
            return disk->hasFolder("A:/" + name);
        const std::vector<std::string> all = oldGen->folders();
        return std::find(all.begin(), all.end(), "\\DATA\\" + name) != all.end();
    }
    /// A file listed under @p name exactly as it stands.
    void putStrayName(const std::string& name, const QByteArray& bytes)
    {
        if (m_gen == Gen::New)
            disk->putStrayName(name, bytesOf(bytes));
        else
            oldGen->putStrayName(name, bytesOf(bytes));
    }
    /// The handheld answers nothing (true) or again (false).
    void setSilent(bool silent)
    {
        if (silent)
            setSilentWaits(true);
        if (m_gen == Gen::New)
            newGen->faults().silent = silent;
        else
            oldGen->faults().silent = silent;
        if (!silent)
            setSilentWaits(false);
    }
    /// The next file the handheld sends comes with its first byte flipped.
    void corruptNextFetch()
    {
        if (m_gen == Gen::New)
            disk->corruptNextFetch = true;
        else
            oldGen->faults().corruptNextFile = true;
    }
    /// Waits until the handheld waits for its next command.
    bool waitIdle()
    {
        return waitUntil([this] { return m_gen == Gen::New ? newGen->idle() : oldGen->idle.load(); }, 30000);
    }

    /// The handheld falls silent at the third block of the @p fileNumber-th
    /// file the PC sends (1 = the next): the link is lost in a download.
    void loseLinkInDownload(int fileNumber)
    {
        auto seen = std::make_shared<int>(0);
        auto observer = [this, seen, fileNumber](bool fromPc, uint32_t index) {
            if (fromPc && index == 3 && ++*seen == fileNumber) {
                setSilentWaits(true);
                if (m_gen == Gen::New)
                    newGen->faults().silent = true;
                else
                    oldGen->faults().silent = true;
            }
        };
        if (m_gen == Gen::New)
            newGen->setBlockObserver(observer);
        else
            oldGen->setBlockObserver(observer);
    }
    /// The handheld breaks off the next file it sends after three blocks:
    /// the link is lost in an upload.
    void loseLinkInUpload()
    {
        setSilentWaits(true);
        if (m_gen == Gen::New)
            newGen->stallAfterBlocks = 3;
        else
            oldGen->faults().stallAfterBlocks = 3;
    }
    /// The link is back: the handheld answers again once it gave the broken transfer up.
    bool restoreLink()
    {
        setSilentWaits(false);
        if (m_gen == Gen::Old) {
            oldGen->setBlockObserver(nullptr);
            oldGen->faults().silent = false;
            oldGen->faults().stallAfterBlocks = -1;
            return waitUntil([this] { return oldGen->idle.load(); }, 30000);
        }
        newGen->setBlockObserver(nullptr);
        newGen->faults().silent = false;
        newGen->stallAfterBlocks = -1;
        return waitUntil([this] { return newGen->idle(); }, 30000);
    }

    QString dir;
    QString pcDir;
    QString iniPath;
    aq::sim::PtyPair pty;
    std::unique_ptr<aq::sim::NewGenHandheld> newGen;
    std::unique_ptr<aq::sim::NewGenDisk> disk;
    std::unique_ptr<aq::sim::OldGenHandheld> oldGen;
    aq::sim::SimThread sim;

private:
    /// The protocol waits of the library and the handheld. Normal waits are
    /// shortened, but not so far that a busy machine's scheduling delay reads
    /// as a silent line (a speed test failed with 通讯错误 at 0.2). While the
    /// line is silent or broken nothing can arrive in time anyway, and each
    /// time-out the library waits out only delays the failure it reports:
    /// those waits are cut further. The variable is only ever replaced, never
    /// added, while threads read it.
    static void setSilentWaits(bool silent) { ::setenv("AQ_LINK_TIME_SCALE", silent ? "0.02" : "0.5", 1); }

    Gen m_gen = Gen::New;
    static inline int s_counter = 0;
};

} // namespace hbtest
