#pragma once
// What Handbench's main window does, without widgets: the flags and timers
// of the transfer state machine, the link poll, the download and upload
// sequences, the two list refreshes, the language switch and the port and
// rate choice. The window (CHandbenchDlg) implements HandbenchView and
// forwards its buttons, menus, drops and tree selection here; tests drive
// this class through the real window or a view of their own.
//
// The sequences run on 10 ms timers while libhclink's worker moves the data;
// every step stops its own timer before it shows a box (a box's event loop
// keeps the other timers running) and does nothing while the previous item
// is still under way, so a tick during a box or a transfer is harmless.

#include "handbench/Texts.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace hb {

class HclinkApi;
class HandbenchSettings;
class MessageSeam;

/// One row of a file list: name, size text, time text, type text, image.
struct FileRow {
    QString name;
    QString size;
    QString time;
    QString type;
    int image = -1;
    /// Handheld rows: the name's bytes as the library gave them (passed back unchanged).
    QByteArray rawName;
    friend bool operator==(const FileRow&, const FileRow&) = default;
};

enum class Side { Pc, Hc };

class HandbenchView {
public:
    virtual ~HandbenchView() = default;
    virtual void setStatusText(const QString& text) = 0;
    virtual void setProgress(int percent) = 0;
    virtual void setPcPathText(const QString& text) = 0;
    virtual void setHcPathText(const QString& text) = 0;
    virtual int rowCount(Side side) const = 0;
    virtual FileRow row(Side side, int index) const = 0;
    /// Indexes of the selected rows in list order.
    virtual QList<int> selectedRows(Side side) const = 0;
    /// Replaces every row (an empty list empties it).
    virtual void setRows(Side side, const QList<FileRow>& rows) = 0;
    /// Appends the icon of @p path to the PC list's images (the type cache's new entry).
    virtual void addPcTypeImage(const QString& path) = 0;
    virtual void setWaitCursor(bool on) = 0;
    /// Port list item @p port; rate list item @p rateItem (-1: unchanged); rate list enabled or not.
    virtual void showPortRate(int port, int rateItem, bool rateEnabled) = 0;
    /// Labels, captions, columns (rebuilt), menus and title in the language;
    /// the handheld list is emptied; @p systoolOn enables the system test item.
    virtual void applyLanguage(bool english, bool systoolOn) = 0;
    virtual void setAutoRefreshBox(int value) = 0;
    /// Opens the PC folder tree down to @p folder and selects it; false when not found.
    virtual bool selectTreePath(const QString& folder) = 0;
};

class HandbenchLogic : public QObject {
    Q_OBJECT
public:
    /// The window's timers, by the numbers the tool has always used.
    enum TimerId { LinkTimer = 8, UploadPollTimer = 9, DownloadPollTimer = 10, DownloadStepTimer = 11,
                   UploadStepTimer = 12, RescueTimer = 13 };

    HandbenchLogic(const HclinkApi& api, MessageSeam& seam, HandbenchSettings& settings, QObject* parent = nullptr);
    ~HandbenchLogic() override;

    void setView(HandbenchView* view) { m_view = view; }

    /// The window's initialisation: flags, settings, language, port and rate
    /// lists, the PC folder, the link poll. The view must be set.
    void initialise();
    /// Closing: timers stopped, the worker stopped, `Path` and `auto_refresh` written.
    void close();

    // ---- operations of the main window
    void SyncPortRate();
    void PollLink();
    void StartDownload();
    void NextDownloadItem();
    void PollDownload();
    void StartUpload();
    void NextUploadItem();
    void PollUpload();
    void ApplyChinese();
    void ApplyEnglish();
    void RefreshPcList();
    void RefreshHcList();
    /// Button 1002: both lists, refused while a transfer runs.
    void refreshBoth();
    /// Button 1019: stops every communication.
    void stopAll();
    /// The language commands: setting, library messages, texts, both lists.
    void chooseLanguage(bool english);
    /// The port and rate lists changed by hand (item indexes).
    void choosePort(int item);
    void chooseRate(int item);
    /// The PC folder tree selected @p folder.
    void treeSelectionChanged(const QString& folder);
    /// The window is about to select a tree node itself: ignore the next selection event.
    void ignoreNextTreeSelection() { m_ignoreTreeSelection = true; }
    /// Runs a menu command by id; false when the id is not one of the window's commands.
    bool runCommand(int id);

    // ---- state (for the window and for tests)
    bool idle() const { return m_idle; }
    bool ready() const { return m_ready; }
    bool reconnectPending() const { return m_reconnectPending; }
    bool english() const { return m_english; }
    quint32 port() const { return m_port; }
    quint32 rate() const { return m_rate; }
    int autoRefresh() const { return m_autoRefresh; }
    int linkResult() const { return m_linkResult; }
    QString pcFolder() const { return m_pcFolder; }
    QString hcFolder() const { return m_hcFolder; }
    QString statusText() const { return m_status; }
    QString text(Txt role) const { return m_texts[role]; }
    const TextTable& texts() const { return m_texts; }
    bool timerActive(TimerId id) const;
    /// The PC path of a list entry: the current PC folder and the name.
    QString pcPathOf(const QString& name) const;

    /// Whether a worker status means "a worker is still running". Only the
    /// running value counts: a failed status left by an earlier operation
    /// never holds up the next transfer.
    static bool workerBusy(quint32 status);

private:
    QTimer& timer(TimerId id);
    void setStatus(Txt role, const QString& suffix = {});
    void setStatusText(const QString& text);
    void box(const char* caption, Txt role, bool error);
    void setPcFolder(const QString& folder);
    void endDownloadSequence();
    void endUploadSequence();
    void applyLanguage(bool english);
    QString machineNumber(int* result);

    const HclinkApi& m_api;
    MessageSeam& m_seam;
    HandbenchSettings& m_settings;
    HandbenchView* m_view = nullptr;
    TextTable m_texts;

    QTimer m_linkTimer, m_uploadPollTimer, m_downloadPollTimer, m_downloadStepTimer, m_uploadStepTimer,
        m_rescueTimer;

    quint32 m_port = 0;
    quint32 m_rate = 0;
    bool m_idle = true;
    bool m_ready = true;
    bool m_reconnectPending = true;
    int m_linkResult = -1;
    bool m_english = false;
    int m_systool = 0;
    int m_autoRefresh = 0;
    bool m_ignoreTreeSelection = false;
    QString m_pcFolder;
    QString m_hcFolder;
    QString m_status;
    QStringList m_pcTypes;  ///< type names, index-aligned with the PC list's images

    QList<int> m_downloadItems;
    QList<int> m_uploadItems;
    int m_nextItem = 0;
    bool m_singleUpload = false;
    QString m_singleUploadPath;
};

} // namespace hb
