#include "handbench/HandbenchLogic.h"

#include "handbench/HclinkApi.h"
#include "handbench/MessageSeam.h"
#include "handbench/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <cstring>

namespace hb {

namespace {

constexpr int kLinkPollMs = 4000;
constexpr int kStepMs = 10;
// A listing never runs longer than this, whatever the handheld answers.
constexpr int kMaxListEntries = 65536;
// Buffers the library writes into: the current folder (it writes at most
// HCLINK_CURDIR_SIZE bytes) and the machine number; both with room to spare.
constexpr int kFolderBuffer = 260;
constexpr int kNumberBuffer = 64;

bool isManifest(const QString& name)
{
    const int dot = name.lastIndexOf(u'.');
    return dot >= 0 && name.mid(dot + 1).compare(QLatin1String("mif"), Qt::CaseInsensitive) == 0;
}

// Texts the library hands out: UTF-8, or the handheld's GBK where a name
// came through unconverted.
QString fromLibrary(const char* bytes)
{
    const QByteArray raw(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    if (gbk.isValid()) {
        text = gbk.decode(raw);
        if (!gbk.hasError())
            return text;
    }
    return QString::fromLatin1(raw);
}

QString sizeText(qint64 size, bool pcSide)
{
    // The PC side says Bytes up to and including 1024, the handheld side below 1024.
    const bool bytes = pcSide ? size <= 1024 : size < 1024;
    if (bytes)
        return QStringLiteral("%1 Bytes").arg(size);
    return QStringLiteral("%1 KB").arg(size / 1024);
}

// A handheld entry's packed date and time. The time keeps seconds in
// two-second steps; they are shown as seconds.
QString hcTimeText(quint16 date, quint16 time)
{
    return QStringLiteral("%1-%2-%3  %4:%5:%6")
        .arg(1980 + (date >> 9))
        .arg((date >> 5) & 15)
        .arg(date & 31)
        .arg(time >> 11)
        .arg((time >> 5) & 63)
        .arg((time & 31) * 2);
}

QByteArray nameBytes(const char* name, size_t capacity)
{
    return QByteArray(name, int(strnlen(name, capacity)));
}

class WaitCursor {
public:
    explicit WaitCursor(HandbenchView* view) : m_view(view) { m_view->setWaitCursor(true); }
    ~WaitCursor() { m_view->setWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HandbenchView* m_view;
};

} // namespace

HandbenchLogic::HandbenchLogic(const HclinkApi& api, MessageSeam& seam, HandbenchSettings& settings, QObject* parent)
    : QObject(parent), m_api(api), m_seam(seam), m_settings(settings), m_texts(TextTable::chinese())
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
}

HandbenchLogic::~HandbenchLogic() = default;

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
    return const_cast<HandbenchLogic*>(this)->timer(id).isActive();
}

bool HandbenchLogic::workerBusy(quint32 status)
{
    return status == HCLINK_STATUS_RUNNING;
}

void HandbenchLogic::setStatusText(const QString& text)
{
    m_status = text;
    m_view->setStatusText(text);
}

void HandbenchLogic::setStatus(Txt role, const QString& suffix)
{
    setStatusText(m_texts[role] + suffix);
}

void HandbenchLogic::box(const char* caption, Txt role, bool error)
{
    m_seam.showMessage(QString::fromLatin1(caption), m_texts[role], error ? BoxIcon::Error : BoxIcon::Information);
}

QString HandbenchLogic::pcPathOf(const QString& name) const
{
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
    m_idle = true;
    m_ready = true;
    m_pcFolder = m_settings.pcFolder(QDir::homePath());
    applyLanguage(m_settings.english());

    m_linkTimer.stop();
    m_port = 0;
    m_rate = 0;
    m_view->showPortRate(0, 0, false);

    // The tree shows the folder; its selection event fills the PC list.
    if (!m_view->selectTreePath(m_pcFolder)) {
        m_pcFolder = QDir::homePath();
        m_view->selectTreePath(m_pcFolder);
    }
    m_view->setPcPathText(m_pcFolder);
    m_autoRefresh = m_settings.autoRefresh();
    m_view->setAutoRefreshBox(m_autoRefresh);

    m_reconnectPending = true;
    m_linkResult = -1;
    setStatus(Txt::ReadyToConnect);
    m_linkTimer.start();
}

void HandbenchLogic::close()
{
    for (TimerId id : {LinkTimer, UploadPollTimer, DownloadPollTimer, DownloadStepTimer, UploadStepTimer, RescueTimer})
        timer(id).stop();
    m_api.thrdStop(2);
    m_settings.writeOnClose(m_pcFolder, m_autoRefresh);
}

// ---------------------------------------------------------------- language

void HandbenchLogic::applyLanguage(bool english)
{
    m_linkTimer.stop();
    m_english = english;
    m_systool = m_settings.systool();
    m_texts = english ? TextTable::english() : TextTable::chinese();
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
    RefreshPcList();
    RefreshHcList();
}

bool HandbenchLogic::runCommand(int id)
{
    switch (id) {
    case cmd::Chinese:
    case cmd::ChineseEn:
        chooseLanguage(false);
        return true;
    case cmd::English:
    case cmd::EnglishEn:
        chooseLanguage(true);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- port and rate

void HandbenchLogic::SyncPortRate()
{
    quint32 port = m_port;
    quint32 rate = m_rate;
    m_api.AdPortAndRate(&port, &rate);
    m_port = port;
    m_rate = rate;
    int rateItem = -1;
    for (int i = 0; i < 4; ++i)
        if (kRates[i] == rate)
            rateItem = i;
    m_view->showPortRate(int(port), rateItem, port != 0);
}

void HandbenchLogic::choosePort(int item)
{
    m_linkTimer.stop();
    if (item >= 0 && item <= 4) {
        m_port = quint32(item);
        m_view->showPortRate(item, -1, item != 0);
    }
    m_linkTimer.start();
}

void HandbenchLogic::chooseRate(int item)
{
    m_linkTimer.stop();
    if (item >= 0 && item < 4)
        m_rate = kRates[item];
    m_linkTimer.start();
}

// ---------------------------------------------------------------- link poll

QString HandbenchLogic::machineNumber(int* result)
{
    char number[kNumberBuffer] = {};
    *result = int(m_api.thrdGetHcNum(m_port, m_rate, number));
    number[kNumberBuffer - 1] = 0;
    return *result == 0 ? fromLibrary(number) : QString();
}

void HandbenchLogic::PollLink()
{
    if (m_autoRefresh == 1 && m_linkResult != 0) {
        quint32 port = m_port;
        quint32 rate = m_rate;
        m_api.AdPortAndRate(&port, &rate);
        m_port = port;
        m_rate = rate;
    }
    int result = int(m_api.TestHcLink());
    QString number;
    if (result == 0)
        number = machineNumber(&result);
    m_linkResult = result;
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
    if (!m_idle) {
        box("Warning", Txt::Busy, true);
        return;
    }
    RefreshHcList();
    RefreshPcList();
}

void HandbenchLogic::RefreshPcList()
{
    WaitCursor wait(m_view);
    m_linkTimer.stop();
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
        if (dots ? root : name.startsWith(u'.'))
            continue;
        const bool folder = info.isDir();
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
            row.type = m_texts[Txt::FolderType];
            folders.append(row);
        } else {
            row.size = sizeText(info.size(), true);
            row.type = typeName;
            files.append(row);
        }
    }
    m_view->setRows(Side::Pc, folders + files);
    m_linkTimer.start();
}

void HandbenchLogic::RefreshHcList()
{
    if (!m_idle) {
        box("Err", Txt::Busy, true);
        return;
    }
    WaitCursor wait(m_view);
    m_api.thrdStop(0);
    SyncPortRate();
    m_api.HcSetExitTime(100, 1000);
    char folder[kFolderBuffer] = {};
    if (m_api.HcGetCurDir(m_port, m_rate, folder) != 0) {
        setStatus(Txt::InfoFailed);
        m_view->setRows(Side::Hc, {});
        return;
    }
    folder[kFolderBuffer - 1] = 0;
    m_hcFolder = fromLibrary(folder);
    m_view->setHcPathText(QStringLiteral("HC:") + m_hcFolder);
    // The pattern is the folder's entries; a folder text without its closing
    // separator (the older handhelds answer "\\DATA") gets one, or the
    // pattern would name files beside the folder instead of in it.
    QByteArray pattern(folder);
    if (!pattern.isEmpty() && !pattern.endsWith('\\') && !pattern.endsWith('/') && !pattern.endsWith(':'))
        pattern += pattern.contains('\\') ? '\\' : '/';
    pattern += "*.*";
    m_api.HcSetExitTime(1000, 1000);
    HcFileInfoEx entry{};
    const quint32 first = m_api.GetHcFileInfoEx(m_port, m_rate, pattern.constData(), &entry);
    if (first == 2) {
        setStatus(Txt::NoHcFiles);
        m_view->setRows(Side::Hc, {});
        return;
    }
    if (first != 0) {
        setStatus(Txt::InfoFailed);
        m_view->setRows(Side::Hc, {});
        return;
    }
    m_linkTimer.stop();
    QList<HcFileInfoEx> entries{entry};
    while (entries.size() < kMaxListEntries) {
        m_api.HcSetExitTime(100, 300);
        if (m_api.GetHcNextFileInfoEx(m_port, m_rate, &entry) != 0)
            break;
        entries.append(entry);
    }

    QList<FileRow> rows;
    for (const HcFileInfoEx& e : entries) {
        if (e.attribute != 4 && e.attribute != 2)
            continue;
        FileRow row;
        row.rawName = nameBytes(e.name, sizeof e.name);
        row.name = fromLibrary(row.rawName.constData());
        row.time = hcTimeText(e.date, e.time);
        row.type = m_texts[e.attribute == 4 ? Txt::FolderType : Txt::RootType];
        row.image = 0;
        rows.append(row);
    }
    for (const HcFileInfoEx& e : entries) {
        if (e.attribute != 1)
            continue;
        FileRow row;
        row.rawName = nameBytes(e.name, sizeof e.name);
        row.name = fromLibrary(row.rawName.constData());
        row.size = sizeText(e.size, false);
        row.time = hcTimeText(e.date, e.time);
        row.type = m_texts[Txt::FileType];
        row.image = 1;
        rows.append(row);
    }
    m_view->setRows(Side::Hc, rows);

    if (m_reconnectPending) {
        int result = 1;
        const QString number = machineNumber(&result);
        if (result == 0)
            setStatus(Txt::Connected, number);
    }
    m_reconnectPending = false;
    m_linkTimer.start();
}

void HandbenchLogic::treeSelectionChanged(const QString& folder)
{
    m_linkTimer.stop();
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
    if (!m_idle) {
        box("Warning", Txt::Busy, true);
        return;
    }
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
    m_downloadItems = selected;
    m_nextItem = 0;
    m_downloadStepTimer.start();
    m_idle = true;
    m_reconnectPending = false;
    m_linkTimer.start();
}

void HandbenchLogic::endDownloadSequence()
{
    m_downloadItems.clear();
    m_downloadStepTimer.stop();
    setStatus(Txt::DownloadDone);
    box("Success", Txt::DownloadDone, false);
    // Idle again before the refresh, which a running command would refuse.
    m_idle = true;
    RefreshHcList();
    m_reconnectPending = false;
    m_linkTimer.start();
}

void HandbenchLogic::NextDownloadItem()
{
    m_idle = false;
    m_linkTimer.stop();
    if (!m_ready)
        return;
    if (m_nextItem >= m_downloadItems.size()) {
        endDownloadSequence();
        return;
    }
    const FileRow item = m_view->row(Side::Pc, m_downloadItems.at(m_nextItem));
    if (item.type == chineseFolderType() || item.type == m_texts[Txt::FolderType]) {
        m_downloadStepTimer.stop();
        box("Err", Txt::FolderNotTransferable, true);
        ++m_nextItem;
        if (m_nextItem >= m_downloadItems.size())
            endDownloadSequence();
        else
            m_downloadStepTimer.start();
        return;
    }
    const QByteArray pcPath = QFile::encodeName(pcPathOf(item.name));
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
    if (isManifest(item.name))
        m_api.thrdSendMifToHc(m_port, m_rate, pcPath.constData(), 1, 2);
    else
        m_api.thrdSendFileToHc(m_port, m_rate, "", pcPath.constData(), 1, 2);
    m_ready = false;
    m_downloadPollTimer.start();
    ++m_nextItem;
}

void HandbenchLogic::PollDownload()
{
    const quint32 status = m_api.thrdQueryStatus();
    if (status == HCLINK_STATUS_IDLE) {
        m_downloadPollTimer.stop();
        m_ready = true;
        m_view->setProgress(0);
    } else if (status == HCLINK_STATUS_FAILED) {
        m_downloadPollTimer.stop();
        m_downloadStepTimer.stop();
        m_downloadItems.clear();
        m_api.thrdStop(0);
        ThrdStatus record{};
        m_api.thrdQueryStatusEx(&record);
        setStatus(Txt::DownloadFailed);
        box("Err", Txt::TransmissionError, true);
        m_ready = true;
        m_idle = true;
        m_view->setProgress(0);
        m_linkTimer.start();
    } else {
        m_view->setProgress(int(m_api.thrdQueryPercent()));
        m_ready = false;
    }
}

// ---------------------------------------------------------------- upload (handheld to PC)

void HandbenchLogic::StartUpload()
{
    if (!m_idle) {
        box("Warning", Txt::Busy, true);
        return;
    }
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
    if (item.type == m_texts[Txt::FolderType]) {
        m_uploadStepTimer.stop();
        box("Err", Txt::FolderNotTransferable, false);
        ++m_nextItem;
        if (m_nextItem >= m_uploadItems.size())
            endUploadSequence();
        else
            m_uploadStepTimer.start();
        return;
    }
    const QByteArray hcName = item.rawName.isEmpty() ? item.name.toUtf8() : item.rawName;
    const QByteArray pcPath = QFile::encodeName(pcPathOf(item.name));
    if (workerBusy(m_api.thrdQueryStatus())) {
        // A worker still runs: this tick waits, the next one tries again.
        m_idle = true;
        return;
    }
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
        if (m_singleUpload) {
            m_singleUpload = false;
            m_idle = true;
            setStatus(Txt::UploadDone);
            box("Success", Txt::UploadDone, false);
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
        m_api.thrdStop(0);
        ThrdStatus record{};
        m_api.thrdQueryStatusEx(&record);
        m_view->setProgress(0);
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

} // namespace hb
