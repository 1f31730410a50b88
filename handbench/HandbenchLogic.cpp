/*
 * Drives the exchange of files between a PC folder and a handheld as a state machine run by six
 * timers, showing its state through the view and its messages through the seam. A link timer keeps
 * testing the connection and fills the handheld list when a machine appears. A transfer stores the
 * selected row numbers, then a step timer starts one library worker per item while a poll timer
 * watches that worker's status. Two flags tie these together: m_ready is false while a started
 * worker is unfinished, and m_idle is false while a transfer holds the link, which makes most
 * commands refuse. The link timer is stopped around work that uses the port or replaces rows, and
 * started again afterwards.
 */
#include "handbench/HandbenchLogic.h"

#include "handbench/DataRescue.h"
#include "handbench/DialogSeam.h"
#include "handbench/HandheldFiles.h"
#include "handbench/HcFileCommands.h"
#include "handbench/HclinkApi.h"
#include "handbench/MessageSeam.h"
#include "handbench/PathGuard.h"
#include "handbench/PcFileCommands.h"
#include "handbench/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <cstring>
#include <functional>

namespace hb {

namespace {

constexpr int kLinkPollMs = 4000;
// Shared by the five transfer and rescue timers; it sets how soon a finished worker is noticed and
// the next item started.
constexpr int kStepMs = 10;
// Buffers the library writes into: the current folder (it writes at most
// HCLINK_CURDIR_SIZE bytes) and the machine number; both with room to spare.
constexpr int kFolderBuffer = 260;
constexpr int kNumberBuffer = 64;
// A folder change by double click leaves the tree alone from this many rows on.
constexpr int kTreeSelectRows = 60;

// The leading number of a size text ("900 Bytes" -> 900).
qint64 leadingNumber(const QString& text)
{
    // Reading stops at the first character that is not a digit, so "12.5 KB" gives 12 and a text
    // without a leading digit gives 0.
    qint64 n = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// Compares the UTF-8 bytes over the shorter length; when those are equal the shorter text comes
// first. "Bytes" sorts before "KB" because B is the smaller byte, whatever the language settings
// of the PC.
int byteCompare(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    const int c = std::memcmp(x.constData(), y.constData(), size_t(qMin(x.size(), y.size())));
    if (c != 0)
        return c;
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

QString columnText(const FileRow& r, int column)
{
    switch (column) {
    case 0: return r.name;
    case 1: return r.size;
    case 2: return r.time;
    default: return r.type;
    }
}

} // namespace

// Sets up and connects the timers but starts none of them; the link timer first runs out of
// applyLanguage, called from initialise. The texts are Chinese until then. The three helpers get
// this object by reference and work on its state, so they must not outlive it.
HandbenchLogic::HandbenchLogic(const HclinkApi& api, MessageSeam& seam, HandbenchSettings& settings, QObject* parent)
    : QObject(parent), m_api(api), m_seam(seam), m_settings(settings), m_texts(TextTable::chinese()),
      m_tools(settings)
{
    m_linkTimer.setInterval(kLinkPollMs);
    for (QTimer* t : {&m_uploadPollTimer, &m_downloadPollTimer, &m_downloadStepTimer, &m_uploadStepTimer,
                      &m_rescueTimer})
        t->setInterval(kStepMs);
    connect(&m_linkTimer, &QTimer::timeout, this, &HandbenchLogic::PollLink);
    connect(&m_uploadPollTimer, &QTimer::timeout, this, &HandbenchLogic::PollUpload);
    connect(&m_downloadPollTimer, &QTimer::timeout, this, &HandbenchLogic::PollDownload);
    connect(&m_downloadStepTimer, &QTimer::timeout, this, &HandbenchLogic::NextDownloadItem);
    connect(&m_uploadStepTimer, &QTimer::timeout, this, &HandbenchLogic::NextUploadItem);
    m_pcCommands = std::make_unique<PcFileCommands>(*this);
    m_hcCommands = std::make_unique<HcFileCommands>(*this);
    m_rescue = std::make_unique<DataRescue>(*this);
    connect(&m_rescueTimer, &QTimer::timeout, this, [this] { m_rescue->PollRescue(); });
}

// Defined here, where the helper classes are complete types, as their owning pointers need in
// order to delete them.
HandbenchLogic::~HandbenchLogic() = default;

// The rescue timer is returned after the switch, so every path returns a timer; an id outside the
// list would give the rescue timer too.
QTimer& HandbenchLogic::timer(TimerId id)
{
    switch (id) {
    case LinkTimer: return m_linkTimer;
    case UploadPollTimer: return m_uploadPollTimer;
    case DownloadPollTimer: return m_downloadPollTimer;
    case DownloadStepTimer: return m_downloadStepTimer;
    case UploadStepTimer: return m_uploadStepTimer;
    case RescueTimer: break;
    }
    return m_rescueTimer;
}

bool HandbenchLogic::timerActive(TimerId id) const
{
    // The cast only lets the lookup above be shared; nothing is changed through it.
    return const_cast<HandbenchLogic*>(this)->timer(id).isActive();
}

bool HandbenchLogic::workerBusy(quint32 status)
{
    // A failed worker does not count as busy, so a failure left from an earlier transfer does not
    // block the next start.
    return status == HCLINK_STATUS_RUNNING;
}

void HandbenchLogic::setStatusText(const QString& text)
{
    // The kept copy and the text on screen agree only as long as status changes go through here.
    m_status = text;
    m_view->setStatusText(text);
}

void HandbenchLogic::setStatus(Txt role, const QString& suffix)
{
    setStatusText(m_texts[role] + suffix);
}

void HandbenchLogic::box(const char* caption, Txt role, bool error)
{
    box(QString::fromLatin1(caption), role, error);
}

void HandbenchLogic::box(const QString& caption, Txt role, bool error)
{
    m_seam.showMessage(caption, m_texts[role], error ? BoxIcon::Error : BoxIcon::Information);
}

void HandbenchLogic::box(const char* caption, const QString& text, BoxIcon icon)
{
    m_seam.showMessage(QString::fromLatin1(caption), text, icon);
}

bool HandbenchLogic::refusedWhileBusy(const char* caption)
{
    // On true the message has already been shown, so callers simply return. Code that ends a
    // transfer must set m_idle before it calls anything that begins with this test.
    if (m_idle)
        return false;
    box(caption, Txt::Busy, true);
    return true;
}

QByteArray HandbenchLogic::hcFolderBytes() const
{
    // Built from the bytes the library gave, not from the decoded text, so a name that does not
    // survive decoding still reaches the handheld unchanged.
    return hcFolderWithSeparator(m_hcFolderRaw);
}

QByteArray HandbenchLogic::hcPathOf(const FileRow& row) const
{
    return hcChildPath(m_hcFolderRaw, row.hcName());
}

QString HandbenchLogic::scratchPath(const QString& name)
{
    // The folder is made on first use and shared by later calls, so the same name gives the same
    // file again. QTemporaryDir removes it with its contents when this object goes.
    if (!m_scratch)
        m_scratch = std::make_unique<QTemporaryDir>();
    return m_scratch->filePath(name);
}

QString HandbenchLogic::pcPathOf(const QString& name) const
{
    // The root already ends in a slash: "/" and "a" give "/a", while "/home" and "a" give
    // "/home/a".
    return m_pcFolder.endsWith(u'/') ? m_pcFolder + name : m_pcFolder + u'/' + name;
}

void HandbenchLogic::setPcFolder(const QString& folder)
{
    m_pcFolder = folder;
    m_view->setPcPathText(folder);
}

// ---------------------------------------------------------------- start and close

void HandbenchLogic::initialise()
{
    // m_idle has to be true before the tree is touched below, because treeSelectionChanged ignores
    // selections while a command runs and the PC list would stay empty. The language is set before
    // that as well, since the rows carry translated type words.
    m_idle = true;
    m_ready = true;
    m_pcFolder = m_settings.pcFolder(QDir::homePath());
    applyLanguage(m_settings.english());

    // applyLanguage has just started the link timer; it stays off until the port, the folder and
    // the flags below are set.
    m_linkTimer.stop();
    m_port = 0;
    m_rate = 0;
    m_view->showPortRate(0, 0, false);

    // The tree shows the folder; its selection event fills the PC list.
    if (!m_view->selectTreePath(m_pcFolder)) {
        // A stored folder the tree cannot select, for example one deleted since the last run, is
        // replaced by the home folder.
        m_pcFolder = QDir::homePath();
        m_view->selectTreePath(m_pcFolder);
    }
    m_view->setPcPathText(m_pcFolder);
    m_autoRefresh = m_settings.autoRefresh();
    m_view->setAutoRefreshBox(m_autoRefresh);

    // With this flag set, the first poll that finds a handheld takes the connect branch of
    // PollLink. The -1 stands for "not linked yet", so with auto refresh at 1 that poll also lets
    // the library adjust port and rate first.
    m_reconnectPending = true;
    m_linkResult = -1;
    setStatus(Txt::ReadyToConnect);
    m_linkTimer.start();
}

void HandbenchLogic::close()
{
    // The timers stop before the worker does, so no tick can start another item or read a status
    // in between.
    for (TimerId id : {LinkTimer, UploadPollTimer, DownloadPollTimer, DownloadStepTimer, UploadStepTimer, RescueTimer})
        timer(id).stop();
    m_api.thrdStop(2);
    m_settings.writeOnClose(m_pcFolder, m_autoRefresh);
}

// ---------------------------------------------------------------- language

void HandbenchLogic::applyLanguage(bool english)
{
    // Stopping and starting the timer gives the next poll a full interval. Rows already listed
    // keep their old type words, so a change while lists are shown needs a refresh of both, as
    // chooseLanguage does.
    m_linkTimer.stop();
    m_english = english;
    m_systool = m_settings.systool();
    m_texts = english ? TextTable::english() : TextTable::chinese();
    m_seam.setEnglish(english);
    m_view->applyLanguage(english, m_systool == 1);
    m_linkTimer.start();
}

void HandbenchLogic::ApplyChinese()
{
    applyLanguage(false);
}

void HandbenchLogic::ApplyEnglish()
{
    applyLanguage(true);
}

void HandbenchLogic::chooseLanguage(bool english)
{
    m_settings.writeLanguage(english);
    m_api.ConvertLanguage();
    if (english)
        ApplyEnglish();
    else
        ApplyChinese();
    // The type column holds words of the old language, and the folder tests compare that column
    // with the current texts. Without the refresh a folder on the handheld would no longer be
    // recognised as one.
    RefreshPcList();
    RefreshHcList();
}

// Most commands have one id per menu language, and some also appear in more than one menu; they
// all lead to one operation here. A new id needs a case, or runCommand returns false for it.
Operation HandbenchLogic::operationOf(int id)
{
    switch (id) {
    case cmd::PcRefresh: case cmd::PcRefreshEn: return Operation::RefreshPc;
    case cmd::PcDelete: case cmd::PcDeleteEn: return Operation::DeletePc;
    case cmd::PcEdit: case cmd::PcEditEn: case cmd::HcEdit: case cmd::HcEditEn: case cmd::ToolEdit:
    case cmd::ToolEditEn: return Operation::Edit;
    case cmd::PcCompile: case cmd::PcCompileEn: case cmd::HcCompile: case cmd::HcCompileEn: case cmd::ToolCompile:
    case cmd::ToolCompileEn: return Operation::Compile;
    case cmd::PcOpen: case cmd::PcOpenEn: return Operation::OpenPc;
    case cmd::PcOpenWith: return Operation::OpenWith;
    case cmd::PcNewFolder: case cmd::PcNewFolderEn: return Operation::NewPcFolder;
    case cmd::PcNewFile: case cmd::PcNewFileEn: return Operation::NewPcFile;
    case cmd::PcDownload: case cmd::PcDownloadEn: return Operation::Download;
    case cmd::HcRefresh: case cmd::HcRefreshEn: return Operation::RefreshHc;
    case cmd::HcDelete: case cmd::HcDeleteEn: return Operation::DeleteHc;
    case cmd::HcMakeDir: case cmd::HcMakeDirEn: return Operation::MakeHcFolder;
    case cmd::HcSysUpdate: case cmd::HcSysUpdateEn: case cmd::ToolSysUpdate: case cmd::ToolSysUpdateEn:
        return Operation::SysUpdate;
    case cmd::HcMifInfo: case cmd::HcMifInfoEn: case cmd::ToolMifInfo: case cmd::ToolMifInfoEn:
        return Operation::MifInfo;
    case cmd::HcUpload: case cmd::HcUploadEn: return Operation::UploadFromMenu;
    case cmd::ToolSysInfo: case cmd::ToolSysInfoEn: return Operation::SysInfo;
    case cmd::ToolLinkTest: case cmd::ToolLinkTestEn: return Operation::LinkTest;
    case cmd::ToolRescue: case cmd::ToolRescueEn: return Operation::Rescue;
    case cmd::ToolSystemTest: return Operation::SystemTest;
    case cmd::Chinese: case cmd::ChineseEn: return Operation::Chinese;
    case cmd::English: case cmd::EnglishEn: return Operation::English;
    case cmd::HelpFile: case cmd::HelpFileEn: return Operation::HelpFile;
    case cmd::About: case cmd::AboutEn: return Operation::About;
    default: return Operation::None;
    }
}

bool HandbenchLogic::runCommand(int id)
{
    const Operation op = operationOf(id);
    if (op == Operation::None)
        return false;
    // The true returned after this says only that the id was known; the operation may still have
    // refused itself, for example while a transfer runs.
    run(op);
    return true;
}

void HandbenchLogic::run(Operation op)
{
    switch (op) {
    case Operation::None: break;
    case Operation::RefreshPc: RefreshPcList(); break;
    case Operation::DeletePc: m_pcCommands->deleteSelection(); break;
    case Operation::Edit: {
        m_linkTimer.stop();
        reportTool(m_tools.edit());
        m_linkTimer.start();
        break;
    }
    case Operation::Compile: reportTool(m_tools.compile()); break;
    case Operation::OpenPc: m_pcCommands->open(); break;
    case Operation::OpenWith: m_pcCommands->openWith(); break;
    case Operation::NewPcFolder: m_pcCommands->newFolder(); break;
    case Operation::NewPcFile: m_pcCommands->newFile(); break;
    case Operation::Download: StartDownload(); break;
    case Operation::RefreshHc: RefreshHcList(); break;
    case Operation::DeleteHc: m_hcCommands->deleteSelection(); break;
    case Operation::MakeHcFolder: m_hcCommands->makeFolder(); break;
    case Operation::SysUpdate:
        // m_tools is built from the settings alone and cannot see m_idle, so the busy test has to
        // be made here.
        if (!refusedWhileBusy())
            reportTool(m_tools.update());
        break;
    case Operation::MifInfo: showMifInfo(); break;
    case Operation::UploadFromMenu: m_hcCommands->uploadFromMenu(); break;
    case Operation::SysInfo: showSysInfo(); break;
    case Operation::LinkTest: openLinkTest(); break;
    case Operation::Rescue: m_rescue->start(); break;
    case Operation::SystemTest: openSystemTest(); break;
    case Operation::Chinese: chooseLanguage(false); break;
    case Operation::English: chooseLanguage(true); break;
    case Operation::HelpFile: reportTool(m_tools.help()); break;
    case Operation::About: openAbout(); break;
    }
}

void HandbenchLogic::reportTool(const std::optional<OutsideTools::Failure>& failure)
{
    // An empty result means the program or help file was started; otherwise the path that was not
    // found is added to the message.
    if (!failure)
        return;
    box("Err", m_texts[failure->helpFile ? Txt::HelpMissing : Txt::ProgramMissing] + failure->path, BoxIcon::Error);
}

// ---------------------------------------------------------------- port and rate

void HandbenchLogic::adjustPortRate()
{
    // The library reads the current pair through the pointers and may replace either value; copies
    // are passed and whatever it leaves is taken over.
    quint32 port = m_port;
    quint32 rate = m_rate;
    m_api.AdPortAndRate(&port, &rate);
    m_port = port;
    m_rate = rate;
}

void HandbenchLogic::SyncPortRate()
{
    adjustPortRate();
    // Stays -1 when the rate is none of the four in kRates, so the view is told that no item
    // matches. Port 0 leaves the rate list disabled.
    int rateItem = -1;
    for (int i = 0; i < 4; ++i)
        if (kRates[i] == m_rate)
            rateItem = i;
    m_view->showPortRate(int(m_port), rateItem, m_port != 0);
}

void HandbenchLogic::choosePort(int item)
{
    m_linkTimer.stop();
    // The item number is the port number itself, 0 to 4. Other values, such as -1 for no
    // selection, leave the port as it was; m_rate is untouched in either case.
    if (item >= 0 && item <= 4) {
        m_port = quint32(item);
        m_view->showPortRate(item, -1, item != 0);
    }
    m_linkTimer.start();
}

void HandbenchLogic::chooseRate(int item)
{
    m_linkTimer.stop();
    // An item outside 0 to 3 keeps the present rate and never indexes past kRates.
    if (item >= 0 && item < 4)
        m_rate = kRates[item];
    m_linkTimer.start();
}

// ---------------------------------------------------------------- link poll

QString HandbenchLogic::machineNumber(int* result)
{
    char number[kNumberBuffer] = {};
    *result = int(m_api.thrdGetHcNum(m_port, m_rate, number));
    // Ends the text even if the library filled all 64 bytes. When the call fails the caller gets
    // an empty text and the library's code in result.
    number[kNumberBuffer - 1] = 0;
    return *result == 0 ? textFromLibrary(number) : QString();
}

void HandbenchLogic::PollLink()
{
    // Port and rate are searched only while the last poll failed, so a working link is left alone.
    // After a loss, the first failing poll records the result and the next one begins adjusting.
    if (m_autoRefresh == 1 && m_linkResult != 0)
        adjustPortRate();
    int result = int(m_api.TestHcLink());
    QString number;
    // The link counts as up only if the machine number can be read too, since machineNumber
    // overwrites the result of the link test.
    if (result == 0)
        number = machineNumber(&result);
    m_linkResult = result;
    // Acts only on changes. Losing the link empties the handheld list once and sets
    // m_reconnectPending, so further failing polls do nothing here. Finding it again lists the
    // folder; RefreshHcList clears the flag only when it gets through, so a failed listing is
    // tried again at the next poll.
    if (result != 0 && !m_reconnectPending) {
        setStatus(Txt::Waiting);
        m_view->setRows(Side::Hc, {});
        m_reconnectPending = true;
    } else if (result == 0 && m_reconnectPending) {
        setStatus(Txt::Connected, number);
        RefreshHcList();
    }
}

// ---------------------------------------------------------------- lists

void HandbenchLogic::refreshBoth()
{
    if (refusedWhileBusy())
        return;
    RefreshHcList();
    RefreshPcList();
}

void HandbenchLogic::RefreshPcList()
{
    WaitCursor wait(m_view);
    m_linkTimer.stop();
    // A type's place in m_pcTypes is its image number, with the folder at 0. Each later entry must
    // be added together with addPcTypeImage, or rows would show the picture of another type.
    if (m_pcTypes.isEmpty())
        m_pcTypes.append(chineseFolderType());

    QList<FileRow> folders;
    QList<FileRow> files;
    const QDir dir(m_pcFolder);
    const bool root = dir.isRoot();
    static const QMimeDatabase mimes;
    // Hidden entries and special files (devices, sockets) are not listed;
    // "." and ".." are, except at the root, which has no parent to go to.
    const QFileInfoList entries =
        dir.exists() ? dir.entryInfoList(QDir::AllEntries | QDir::Hidden, QDir::Unsorted) : QFileInfoList();
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        const bool dots = name == QLatin1String(".") || name == QLatin1String("..");
        // The two dot entries are dropped only at the root; other names are dropped if they start
        // with a dot, which is how the hidden entries requested above are left out.
        if (dots ? root : name.startsWith(u'.'))
            continue;
        const bool folder = info.isDir();
        // Folders are looked up by the Chinese word in either language, so their image number
        // stays 0 after a language change. The word shown in the row is set separately below.
        const QString typeName = folder ? chineseFolderType() : mimes.mimeTypeForFile(info).comment();
        int image = int(m_pcTypes.indexOf(typeName));
        if (image < 0) {
            m_view->addPcTypeImage(info.absoluteFilePath());
            m_pcTypes.append(typeName);
            image = int(m_pcTypes.size()) - 1;
        }
        FileRow row;
        row.name = name;
        row.time = info.lastModified().toString(QStringLiteral("yyyy-MM-dd  HH:mm"));
        row.image = image;
        if (folder) {
            // The insert below works in either order: if ".." comes first it takes place 0 and "."
            // is later put before it; if "." is already first, ".." goes to place 1.
            row.type = m_texts[Txt::FolderType];
            // "." and ".." lead the folders, whatever order the file system gives.
            if (dots)
                folders.insert(name == QLatin1String(".") || folders.isEmpty()
                                       || folders.first().name != QLatin1String(".")
                                   ? 0
                                   : 1,
                               row);
            else
                folders.append(row);
        } else {
            row.size = sizeText(info.size(), true);
            row.type = typeName;
            files.append(row);
        }
    }
    // Folders come before files only while no column was clicked. A chosen sort column is applied
    // again after each refresh and orders folders and files together.
    m_view->setRows(Side::Pc, folders + files);
    if (m_sortColumn[int(Side::Pc)] >= 0)
        sortList(Side::Pc);
    m_linkTimer.start();
}

void HandbenchLogic::RefreshHcList()
{
    // Refuses during a transfer, so code that finishes one must set m_idle to true before calling
    // this.
    if (refusedWhileBusy("Err"))
        return;
    WaitCursor wait(m_view);
    // Comes before the blocking calls below, which must not run beside a worker.
    m_api.thrdStop(0);
    SyncPortRate();
    m_api.HcSetExitTime(100, 1000);
    char folder[kFolderBuffer] = {};
    // On failure the folder last read stays in m_hcFolderRaw, the list is emptied, and
    // m_reconnectPending is left as it was, so a pending connection is tried again.
    if (m_api.HcGetCurDir(m_port, m_rate, folder) != 0) {
        setStatus(Txt::InfoFailed);
        m_view->setRows(Side::Hc, {});
        return;
    }
    folder[kFolderBuffer - 1] = 0;
    // The raw bytes go back to the library in later paths; the decoded text is for display.
    m_hcFolderRaw = QByteArray(folder);
    m_hcFolder = textFromLibrary(m_hcFolderRaw);
    m_view->setHcPathText(QStringLiteral("HC:") + m_hcFolder);
    // The pattern is the folder's entries; a folder text without its closing
    // separator (the older handhelds answer "\\DATA") gets one, or the
    // pattern would name files beside the folder instead of in it.
    const HcListing listing = listHcPattern(m_api, m_port, m_rate, hcFolderBytes() + "*.*", true);
    // Result 2 gets its own status because the folder answered but had nothing to list; other
    // nonzero results count as a failed read.
    if (listing.result == 2) {
        setStatus(Txt::NoHcFiles);
        m_view->setRows(Side::Hc, {});
        return;
    }
    if (listing.result != 0) {
        setStatus(Txt::InfoFailed);
        m_view->setRows(Side::Hc, {});
        return;
    }
    m_linkTimer.stop();

    QList<FileRow> rows;
    // Two passes put folders and drive roots above the files. The attribute is compared as a whole
    // value, not bit by bit: 4 and 2 are taken here, 1 in the second pass, and an entry with 5,
    // for example, is left out of both.
    for (const HcFileInfoEx& e : listing.entries) {
        if (e.attribute != 4 && e.attribute != 2)
            continue;
        FileRow row;
        // The raw name is kept beside the decoded one so that later calls can name the entry in
        // the handheld's own bytes.
        row.rawName = entryName(e);
        row.name = textFromLibrary(row.rawName);
        row.time = hcTimeText(e.date, e.time);
        row.type = m_texts[e.attribute == 4 ? Txt::FolderType : Txt::RootType];
        row.image = 0;
        rows.append(row);
    }
    for (const HcFileInfoEx& e : listing.entries) {
        if (e.attribute != 1)
            continue;
        FileRow row;
        row.rawName = entryName(e);
        row.name = textFromLibrary(row.rawName);
        row.size = sizeText(e.size, false);
        row.time = hcTimeText(e.date, e.time);
        row.type = m_texts[Txt::FileType];
        row.image = 1;
        rows.append(row);
    }
    m_view->setRows(Side::Hc, rows);
    if (m_sortColumn[int(Side::Hc)] >= 0)
        sortList(Side::Hc);

    // A refresh asked for by the user may reach the handheld before PollLink does; the connection
    // and its machine number are then reported from here.
    if (m_reconnectPending) {
        int result = 1;
        const QString number = machineNumber(&result);
        if (result == 0)
            setStatus(Txt::Connected, number);
    }
    // Reached only after a complete listing. Clearing the flag keeps the next successful poll from
    // listing the same folder again.
    m_reconnectPending = false;
    m_linkTimer.start();
}

void HandbenchLogic::treeSelectionChanged(const QString& folder)
{
    m_linkTimer.stop();
    // The ignore flag works once: the first selection event after it was set is swallowed and
    // clears it. During a transfer the folder must not change, because each step builds its PC
    // path from m_pcFolder.
    if (m_ignoreTreeSelection || !m_idle) {
        m_ignoreTreeSelection = false;
        return;
    }
    setPcFolder(folder);
    RefreshPcList();
    m_linkTimer.start();
}

// ---------------------------------------------------------------- download (PC to handheld)

void HandbenchLogic::StartDownload()
{
    if (refusedWhileBusy())
        return;
    const QList<int> selected = m_view->selectedRows(Side::Pc);
    if (selected.isEmpty()) {
        setStatus(Txt::NothingToDownload);
        box("Error", Txt::NothingToDownload, true);
        return;
    }
    WaitCursor wait(m_view);
    m_api.thrdStop(0);
    m_linkTimer.stop();
    setStatus(Txt::Downloading);
    SyncPortRate();
    // Row numbers are stored, not names. NextDownloadItem reads each row from the view when its
    // turn comes, so the rows must keep their places until the transfer ends.
    m_downloadItems = selected;
    m_nextItem = 0;
    m_downloadStepTimer.start();
    m_idle = true;
    m_reconnectPending = false;
    // Runs only until the first step tick about 10 ms later, which stops it again and sets m_idle
    // to false.
    m_linkTimer.start();
}

void HandbenchLogic::endDownloadSequence()
{
    m_downloadItems.clear();
    // Has to stop before the message: a modal box runs an event loop, and a further tick would
    // find the list empty and end the sequence a second time.
    m_downloadStepTimer.stop();
    setStatus(Txt::DownloadDone);
    box("Success", Txt::DownloadDone, false);
    // Idle again before the refresh, which a running command would refuse.
    m_idle = true;
    RefreshHcList();
    m_reconnectPending = false;
    m_linkTimer.start();
}

void HandbenchLogic::skipItem(Side from)
{
    const bool download = from == Side::Pc;
    // The caller has stopped the step timer to show its message, and this either starts it again
    // or ends the sequence. With three items and a folder as the last, the counter goes from 2 to
    // 3, nothing is left, and the sequence ends at once.
    ++m_nextItem;
    if (m_nextItem < (download ? m_downloadItems : m_uploadItems).size())
        (download ? m_downloadStepTimer : m_uploadStepTimer).start();
    else if (download)
        endDownloadSequence();
    else
        endUploadSequence();
}

void HandbenchLogic::NextDownloadItem()
{
    m_idle = false;
    m_linkTimer.stop();
    // The step timer goes on ticking while a worker transfers a file, and those ticks end here.
    // PollDownload sets m_ready once the worker is idle, and the next tick takes the next item.
    if (!m_ready)
        return;
    // The counter moves on when an item is started, so this is reached only after the last worker
    // has finished. With two files, the first tick after the second one is done ends the sequence.
    if (m_nextItem >= m_downloadItems.size()) {
        endDownloadSequence();
        return;
    }
    const FileRow item = m_view->row(Side::Pc, m_downloadItems.at(m_nextItem));
    if (item.type == chineseFolderType() || item.type == m_texts[Txt::FolderType]) {
        m_downloadStepTimer.stop();
        box("Err", Txt::FolderNotTransferable, true);
        skipItem(Side::Pc);
        return;
    }
    const QByteArray pcPath = QFile::encodeName(pcPathOf(item.name));
    // A worker still running at this point ends the whole download, unlike in NextUploadItem,
    // which waits for it. m_idle is set before the refresh, which would otherwise refuse.
    if (workerBusy(m_api.thrdQueryStatus())) {
        m_downloadStepTimer.stop();
        setStatus(Txt::DownloadFailed);
        box("Err", Txt::DownloadFailed, true);
        m_downloadItems.clear();
        m_idle = true;
        RefreshHcList();
        m_linkTimer.start();
        return;
    }
    // Manifests have their own library call, which takes no target folder argument.
    if (isManifest(item.name))
        m_api.thrdSendMifToHc(m_port, m_rate, pcPath.constData(), 1, 2);
    else
        m_api.thrdSendFileToHc(m_port, m_rate, "", pcPath.constData(), 1, 2);
    // From here the step ticks wait until PollDownload sees the worker finish.
    m_ready = false;
    m_downloadPollTimer.start();
    ++m_nextItem;
}

void HandbenchLogic::PollDownload()
{
    const quint32 status = m_api.thrdQueryStatus();
    // Only the one file is done here; whether another follows or the sequence ends is decided by
    // NextDownloadItem at its next tick.
    if (status == HCLINK_STATUS_IDLE) {
        m_downloadPollTimer.stop();
        m_ready = true;
        m_view->setProgress(0);
    } else if (status == HCLINK_STATUS_FAILED) {
        // Both timers stop and the remaining items are dropped before the message appears, so
        // nothing ticks behind it. m_idle becomes true only after the box is closed, so commands
        // arriving meanwhile are still refused.
        m_downloadPollTimer.stop();
        m_downloadStepTimer.stop();
        m_downloadItems.clear();
        stopWorker(m_api);
        setStatus(Txt::DownloadFailed);
        box("Err", Txt::TransmissionError, true);
        m_ready = true;
        m_idle = true;
        m_view->setProgress(0);
        m_linkTimer.start();
    } else {
        // Any status other than idle or failed is treated as a transfer in progress.
        m_view->setProgress(int(m_api.thrdQueryPercent()));
        m_ready = false;
    }
}

// ---------------------------------------------------------------- upload (handheld to PC)

void HandbenchLogic::StartUpload()
{
    if (refusedWhileBusy())
        return;
    const QList<int> selected = m_view->selectedRows(Side::Hc);
    if (selected.isEmpty()) {
        box("Error", Txt::NothingToUpload, true);
        setStatus(Txt::NothingToUpload);
        return;
    }
    WaitCursor wait(m_view);
    m_api.thrdStop(0);
    m_linkTimer.stop();
    setStatus(Txt::Uploading);
    SyncPortRate();
    // As for a download, only row numbers are kept. Each step reads the name from the handheld
    // list and joins it to the PC folder current at that moment.
    m_uploadItems = selected;
    m_nextItem = 0;
    m_uploadStepTimer.start();
    m_reconnectPending = false;
}

void HandbenchLogic::endUploadSequence()
{
    m_uploadItems.clear();
    m_uploadStepTimer.stop();
    setStatus(Txt::UploadDone);
    box("Success", Txt::UploadDone, false);
    // This refresh has no busy test, so it may come before m_idle is set. Its last step also
    // starts the link timer, which the upload steps had stopped.
    RefreshPcList();
    m_idle = true;
}

void HandbenchLogic::NextUploadItem()
{
    m_idle = false;
    m_linkTimer.stop();
    if (!m_ready)
        return;
    if (m_nextItem >= m_uploadItems.size()) {
        endUploadSequence();
        return;
    }
    const FileRow item = m_view->row(Side::Hc, m_uploadItems.at(m_nextItem));
    // One comparison is enough, because handheld rows take their type word from m_texts.
    if (item.type == m_texts[Txt::FolderType]) {
        m_uploadStepTimer.stop();
        box("Err", Txt::FolderNotTransferable, false);
        skipItem(Side::Hc);
        return;
    }
    const QByteArray hcName = item.hcName();
    // The handheld names the file; the name must stay an entry of the PC
    // folder ("..\\x", "/etc/passwd" or "a/../../b" never leave it). A name
    // the PC cannot take is reported and skipped like a folder.
    const std::optional<QString> target = pathInFolder(m_pcFolder, item.name);
    if (!target) {
        m_uploadStepTimer.stop();
        box("Err", m_texts[Txt::NameRefused] + item.name, BoxIcon::Error);
        skipItem(Side::Hc);
        return;
    }
    const QByteArray pcPath = QFile::encodeName(*target);
    // The counter and m_ready are unchanged, so the next tick tries the same item. m_idle is true
    // only between these ticks, since each one sets it to false on entry.
    if (workerBusy(m_api.thrdQueryStatus())) {
        // A worker still runs: this tick waits, the next one tries again.
        m_idle = true;
        return;
    }
    // The manifest call takes only the handheld name; the PC path is used for ordinary files.
    if (isManifest(item.name))
        m_api.thrdGetHcMif(m_port, m_rate, hcName.constData(), 2);
    else
        m_api.thrdGetHcFile(m_port, m_rate, hcName.constData(), pcPath.constData(), 2);
    m_ready = false;
    m_uploadPollTimer.start();
    ++m_nextItem;
}

void HandbenchLogic::PollUpload()
{
    const quint32 status = m_api.thrdQueryStatus();
    if (status == HCLINK_STATUS_IDLE) {
        m_uploadPollTimer.stop();
        m_view->setProgress(0);
        m_ready = true;
        // A single upload has no list of rows behind it, so no step tick would finish it; the
        // closing message, the flags and the link timer are handled here instead.
        if (m_singleUpload) {
            m_singleUpload = false;
            m_idle = true;
            setStatus(Txt::UploadDone);
            box("Success", Txt::UploadDone, false);
            // The list is read again only if the file landed in the folder shown: "/home/u/a.txt"
            // has the folder "/home/u", which is compared with the absolute form of m_pcFolder.
            if (QFileInfo(m_singleUploadPath).absolutePath() == QFileInfo(m_pcFolder).absoluteFilePath()) {
                m_singleUploadPath.clear();
                RefreshPcList();
            }
            m_linkTimer.start();
        }
    } else if (status == HCLINK_STATUS_FAILED) {
        m_uploadPollTimer.stop();
        m_uploadStepTimer.stop();
        m_uploadItems.clear();
        setStatus(Txt::UploadFailed);
        box("Err", Txt::TransmissionError, true);
        stopWorker(m_api);
        m_view->setProgress(0);
        // Left set, it would make the first finished file of the next upload look like a completed
        // single upload.
        m_singleUpload = false;
        m_singleUploadPath.clear();
        m_ready = true;
        m_idle = true;
        m_linkTimer.start();
    } else {
        m_view->setProgress(int(m_api.thrdQueryPercent()));
        m_ready = false;
    }
}

// ---------------------------------------------------------------- stop

void HandbenchLogic::stopAll()
{
    WaitCursor wait(m_view);
    m_api.thrdStop(2);
    setStatus(Txt::Stopped);
    m_linkTimer.stop();
    m_idle = true;
    m_reconnectPending = false;
}

// ---------------------------------------------------------------- sorting

int HandbenchLogic::compareRows(const FileRow& a, const FileRow& b, int column)
{
    const QString x = columnText(a, column);
    const QString y = columnText(b, column);
    // An empty text equals everything, so folders, which have no size, are not moved ahead of or
    // behind files by a size comparison alone.
    if (x.isEmpty() || y.isEmpty())
        return 0;
    switch (column) {
    case 0:
        return x.compare(y, Qt::CaseInsensitive);
    case 1: {
        // The unit word first ("Bytes" before "KB"), then the number.
        const int units = byteCompare(x.mid(x.lastIndexOf(u' ') + 1), y.mid(y.lastIndexOf(u' ') + 1));
        if (units != 0)
            return units;
        // Reached only with equal units, so "2 KB" comes before "10 KB" by number, while "900
        // Bytes" comes before "2 KB" by its unit alone.
        const qint64 m = leadingNumber(x);
        const qint64 n = leadingNumber(y);
        return m < n ? -1 : m > n ? 1 : 0;
    }
    // PC times are written year first with fixed widths, so comparing bytes also puts them in
    // order of time.
    default:
        return byteCompare(x, y);
    }
}

QList<int> HandbenchLogic::sortOrder(const QList<FileRow>& rows, int column, bool ascending)
{
    // The result lists old row numbers in their new order. For ".", "..", "b", "a" sorted upwards
    // by name, the first two stay fixed and the result is 0, 1, 3, 2.
    QList<int> order;
    for (int i = 0; i < rows.size(); ++i)
        order.append(i);
    // "." and ".." keep their places at the top.
    int fixed = 0;
    while (fixed < rows.size() && fixed < 2
           && (rows.at(fixed).name == QLatin1String(".") || rows.at(fixed).name == QLatin1String("..")))
        ++fixed;
    // A merge sort of our own: stable, and well defined for an order in
    // which an empty text is equal to everything.
    std::function<void(int, int)> sort = [&](int from, int to) {
        if (to - from < 2)
            return;
        const int mid = (from + to) / 2;
        sort(from, mid);
        sort(mid, to);
        QList<int> merged;
        int i = from;
        int j = mid;
        while (i < mid && j < to) {
            const int c = compareRows(rows.at(order.at(i)), rows.at(order.at(j)), column);
            // Ties take the left run in both directions, which keeps equal rows in their earlier
            // order. Negating the comparison does this for a descending sort, where reversing a
            // finished list would turn the ties round.
            if ((ascending ? c : -c) <= 0)
                merged.append(order.at(i++));
            else
                merged.append(order.at(j++));
        }
        while (i < mid)
            merged.append(order.at(i++));
        while (j < to)
            merged.append(order.at(j++));
        // merged counts from 0 while the range starts at from, hence the offset.
        for (int k = 0; k < merged.size(); ++k)
            order[from + k] = merged.at(k);
    };
    sort(fixed, int(order.size()));
    return order;
}

void HandbenchLogic::sortList(Side side)
{
    QList<FileRow> rows;
    for (int i = 0; i < m_view->rowCount(side); ++i)
        rows.append(m_view->row(side, i));
    const QList<int> selected = m_view->selectedRows(side);
    const QList<int> order = sortOrder(rows, m_sortColumn[int(side)], m_sortAscending[int(side)]);
    QList<FileRow> sorted;
    QList<int> reselected;
    for (int i = 0; i < order.size(); ++i) {
        sorted.append(rows.at(order.at(i)));
        // The selection belongs to rows, not places: if old row 3 was selected and moves to place
        // 2, then 2 is selected after the list is refilled.
        if (selected.contains(order.at(i)))
            reselected.append(i);
    }
    m_view->setRows(side, sorted);
    m_view->selectRows(side, reselected);
}

void HandbenchLogic::columnClicked(Side side, int column)
{
    const bool pc = side == Side::Pc;
    if (pc)
        m_linkTimer.stop();
    // The direction flips on each click, also when a different column is clicked, and is kept
    // separately for each side.
    m_sortAscending[int(side)] = !m_sortAscending[int(side)];
    m_sortColumn[int(side)] = column;
    sortList(side);
    if (pc)
        m_linkTimer.start();
}

// ---------------------------------------------------------------- navigation

void HandbenchLogic::pcRowDoubleClicked(int row)
{
    if (refusedWhileBusy("Err"))
        return;
    m_linkTimer.stop();
    const FileRow item = m_view->row(Side::Pc, row);
    if (row >= 0 && row < m_view->rowCount(Side::Pc) && item.name != QLatin1String(".")) {
        QString path;
        // Cleaning the path resolves the step up: "/home/u/.." becomes "/home".
        if (item.name == QLatin1String(".."))
            path = QDir::cleanPath(m_pcFolder + QStringLiteral("/.."));
        else
            path = pcPathOf(item.name);
        const QFileInfo info(path);
        if (path.size() > 2 && info.exists() && !info.isDir()) {
            // StartDownload sends the rows selected in the list, not the row number passed in
            // here.
            StartDownload();
        } else {
            setPcFolder(path);
            RefreshPcList();
            // The count is that of the folder just opened: with 59 rows the tree follows, with 60
            // it stays where it was.
            if (m_view->rowCount(Side::Pc) < kTreeSelectRows)
                m_view->selectTreePathQuietly(path);
        }
    }
    m_linkTimer.start();
}

void HandbenchLogic::pcPathEntered(const QString& text)
{
    m_view->selectTreePathQuietly(text.trimmed());
    QString folder = text.trimmed();
    // A closing separator is cut, but a lone "/" is kept. With "/home/u" shown, "docs/" becomes
    // "docs" and then "/home/u/docs". The folder is not checked for existence; one that does not
    // exist gives an empty list.
    if (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    // Nothing typed is the root; a folder typed without its root is taken
    // from the folder shown.
    if (folder.isEmpty())
        folder = QStringLiteral("/");
    else if (QDir::isRelativePath(folder))
        folder = QDir::cleanPath(QDir(m_pcFolder).absoluteFilePath(folder));
    setPcFolder(folder);
    RefreshPcList();
}

void HandbenchLogic::changeHcFolder(const QByteArray& folder, bool fromPathEdit)
{
    // After a successful change the refresh asks the handheld for its current folder, so the path
    // shown is the one it reports and not the text sent.
    if (m_api.HcSetDir(m_port, m_rate, folder.constData()) == 0) {
        RefreshHcList();
        return;
    }
    // A wrong path typed by the user gets a message and leaves the status line alone; a failed
    // double click is reported as a transmission error in both places.
    if (fromPathEdit) {
        m_seam.showMessage(QString(), m_texts[Txt::InfoFailed], BoxIcon::Error);
        m_api.thrdStop(0);
        return;
    }
    setStatus(Txt::TransmissionError);
    box("Err", Txt::TransmissionError, true);
    stopWorker(m_api);
}

void HandbenchLogic::hcRowDoubleClicked(int row)
{
    if (refusedWhileBusy("Err"))
        return;
    m_linkTimer.stop();
    if (row >= 0 && row < m_view->rowCount(Side::Hc)) {
        const FileRow item = m_view->row(Side::Hc, row);
        // Anything that is neither a folder nor a drive root is a file, and StartUpload then takes
        // the list's selection rather than this row number.
        if (item.type != m_texts[Txt::FolderType] && item.type != m_texts[Txt::RootType]) {
            StartUpload();
        } else {
            SyncPortRate();
            QByteArray name = item.hcName();
            // A drive root "$A" is the drive "A:".
            if (name.size() == 2 && name.startsWith('$'))
                name = name.mid(1) + ':';
            changeHcFolder(name, false);
        }
    }
    m_linkTimer.start();
}

void HandbenchLogic::hcPathEntered(const QString& text)
{
    if (refusedWhileBusy())
        return;
    SyncPortRate();
    QString folder = text;
    // RefreshHcList puts "HC:" before the path it shows, so an edited path usually still has it.
    // "HC:$A" becomes "$A" and then the drive "A:".
    if (folder.startsWith(QLatin1String("HC:"), Qt::CaseInsensitive))
        folder = folder.mid(3);
    QByteArray bytes = folder.toUtf8();
    if (bytes.startsWith('$') && bytes.size() >= 2)
        bytes = bytes.mid(1, 1) + ':';
    changeHcFolder(bytes, true);
}

void HandbenchLogic::escapePressed()
{
    if (refusedWhileBusy())
        return;
    SyncPortRate();
    // A refused step up is taken to mean that the handheld is already at its root.
    if (m_api.HcSetDir(m_port, m_rate, "..") != 0) {
        box("Warning", Txt::AlreadyAtRoot, true);
        return;
    }
    RefreshHcList();
}

// ---------------------------------------------------------------- keys and menus

void HandbenchLogic::pcListKey(int key, bool control)
{
    if (control && key == Qt::Key_C)
        m_pcCommands->copyNames();
    else if (control && key == Qt::Key_V)
        m_pcCommands->paste();
    else if (!control && key == Qt::Key_Delete)
        m_pcCommands->deleteSelection();
}

void HandbenchLogic::hcListDeleteKey()
{
    if (refusedWhileBusy())
        return;
    SyncPortRate();
    m_hcCommands->deleteSelection();
}

void HandbenchLogic::hcContextMenu(bool open)
{
    // Polling pauses while the menu is open, because PollLink could empty or refill the list under
    // the selection the menu is about to act on. Each call with true needs a later one with false.
    if (open)
        m_linkTimer.stop();
    else
        m_linkTimer.start();
}

// ---------------------------------------------------------------- dialogs and information views

void HandbenchLogic::openLinkTest()
{
    // Does nothing during a transfer, without the busy message other commands give.
    if (!m_idle || !m_dialogs)
        return;
    m_linkTimer.stop();
    m_api.thrdStop(0);
    const int rateItem = m_view->rateItem();
    // The rate comes from the list on screen, not from m_rate; with nothing selected there the
    // first of kRates is used. The link timer is off meanwhile, so polls do not use the port
    // beside the test.
    m_dialogs->linkTest(m_port, kRates[rateItem >= 0 && rateItem < 4 ? rateItem : 0]);
    m_linkTimer.start();
}

void HandbenchLogic::openSystemTest()
{
    if (refusedWhileBusy() || !m_dialogs)
        return;
    m_linkTimer.stop();
    m_dialogs->systemTest();
    m_linkTimer.start();
}

void HandbenchLogic::openAbout()
{
    if (m_dialogs)
        m_dialogs->about();
}

void HandbenchLogic::showMifInfo()
{
    // A blocking call while a worker runs is what the library forbids.
    if (refusedWhileBusy())
        return;
    const QList<int> selected = m_view->selectedRows(Side::Hc);
    // The command needs exactly one selected row, and it must be a manifest; otherwise it ends
    // without a message.
    if (selected.size() != 1 || !m_dialogs)
        return;
    const FileRow item = m_view->row(Side::Hc, selected.first());
    if (!isManifest(item.name))
        return;
    SyncPortRate();
    const QString copy = scratchPath(QStringLiteral("nvmif.tmp"));
    const QByteArray name = item.hcName();
    if (m_api.GetHcFile(m_port, m_rate, name.constData(), QFile::encodeName(copy).constData(), 1) != 0)
        return;
    QFile file(copy);
    // At most 3001 bytes are read, so a large file is not loaded whole for the view.
    if (file.open(QIODevice::ReadOnly))
        m_dialogs->mifInfo(leadingText(file.read(3001), 3000));
}

void HandbenchLogic::showSysInfo()
{
    if (refusedWhileBusy())
        return;
    m_linkTimer.stop();
    SyncPortRate();
    setStatus(Txt::ReadingInfo);
    const QString info = scratchPath(QStringLiteral("hcinfo.txt"));
    // The scratch name is the same each time, so the earlier copy is removed first; otherwise an
    // old reading could be shown as the new one.
    QFile::remove(info);
    if (m_api.GetHcSysInfo(m_port, m_rate, QFile::encodeName(info).constData(), nullptr) != 0) {
        setStatus(Txt::InfoFailed);
        // Captioned with the command, in the tool's language.
        const WindowTexts w = m_english ? WindowTexts::english() : WindowTexts::chinese();
        QString caption;
        // Both language ids are accepted, so the search works on either menu table; if neither is
        // found the caption stays empty.
        for (const MenuItem& item : w.toolMenu.items)
            if (item.command == cmd::ToolSysInfo || item.command == cmd::ToolSysInfoEn)
                caption = item.caption.trimmed();
        box(caption, Txt::InfoFailed, true);
    } else {
        setStatus(Txt::InfoRead);
        QFile file(info);
        // The status says the information was read even when no dialogs are set or the file cannot
        // be opened; only the view is left out then.
        if (m_dialogs && file.open(QIODevice::ReadOnly))
            m_dialogs->sysInfo(leadingText(file.read(301), 300));
    }
    m_linkTimer.start();
}

} // namespace hb
