#pragma once
// What Handbench's main window does, without widgets: the flags and timers
// of the transfer state machine, the link poll, the download and upload
// sequences, the two list refreshes with their sorting, the navigation on
// both sides, the language switch, the port and rate choice, and the
// dispatch of every button, menu item and key to its command. The file
// commands live in PcFileCommands and HcFileCommands, the data rescue in
// DataRescue, the outside programs in OutsideTools; they share this class's
// flags and timers. The window (CHandbenchDlg) implements HandbenchView and
// forwards its buttons, menus, keys, double clicks, drops and tree
// selection here; modal dialogs open through the DialogSeam. Tests drive
// this class through the real window.
//
// The sequences run on 10 ms timers while libhclink's worker moves the data;
// every step stops its own timer before it shows a box (a box's event loop
// keeps the other timers running) and does nothing while the previous item
// is still under way, so a tick during a box or a transfer is harmless.

#include "handbench/MessageSeam.h"
#include "handbench/OutsideTools.h"
#include "handbench/Texts.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace hb {

class DataRescue;
class DialogSeam;
class HcFileCommands;
class HclinkApi;
class HandbenchSettings;
class MessageSeam;
class PcFileCommands;

/// One row of a file list: name, size text, time text, type text, image.
struct FileRow {
    QString name;
    QString size;
    QString time;
    QString type;
    int image = -1;
    /// Handheld rows: the name's bytes as the library gave them (passed back unchanged).
    QByteArray rawName;
    /// The name the handheld knows the row by: its bytes as given, else the name in UTF-8.
    QByteArray hcName() const { return rawName.isEmpty() ? name.toUtf8() : rawName; }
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
    /// The row where the selection was last set (-1: none).
    virtual int currentRow(Side side) const = 0;
    /// Replaces every row (an empty list empties it).
    virtual void setRows(Side side, const QList<FileRow>& rows) = 0;
    /// Selects exactly these rows.
    virtual void selectRows(Side side, const QList<int>& rows) = 0;
    /// Appends the icon of @p path to the PC list's images (the type cache's new entry).
    virtual void addPcTypeImage(const QString& path) = 0;
    virtual void setWaitCursor(bool on) = 0;
    /// Port list item @p port; rate list item @p rateItem (-1: unchanged); rate list enabled or not.
    virtual void showPortRate(int port, int rateItem, bool rateEnabled) = 0;
    /// Labels, captions, columns (rebuilt), menus and title in the language;
    /// the handheld list is emptied; @p systoolOn enables the system test item.
    virtual void applyLanguage(bool english, bool systoolOn) = 0;
    virtual void setAutoRefreshBox(int value) = 0;
    /// Opens the PC folder tree down to @p folder and selects it; false when
    /// not found. The selection event follows (and refreshes the PC side).
    virtual bool selectTreePath(const QString& folder) = 0;
    /// The same, made by the window itself: no selection event follows.
    virtual bool selectTreePathQuietly(const QString& folder) = 0;
    /// The rate list's item (0 to 3).
    virtual int rateItem() const = 0;
};

/// The wait cursor for the life of a command.
class WaitCursor {
public:
    explicit WaitCursor(HandbenchView* view) : m_view(view) { m_view->setWaitCursor(true); }
    ~WaitCursor() { m_view->setWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HandbenchView* m_view;
};

/// What a command id of the buttons and menus runs; the Chinese and the
/// English menu's ids of one command give the same operation.
enum class Operation {
    None, RefreshPc, DeletePc, Edit, Compile, OpenPc, OpenWith, NewPcFolder, NewPcFile, Download,
    RefreshHc, DeleteHc, MakeHcFolder, SysUpdate, MifInfo, UploadFromMenu, SysInfo, LinkTest, Rescue,
    SystemTest, Chinese, English, HelpFile, About,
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
    /// Where the modal dialogs open (null: commands that need one do nothing).
    void setDialogs(DialogSeam* dialogs) { m_dialogs = dialogs; }
    DialogSeam* dialogs() const { return m_dialogs; }
    OutsideTools& tools() { return m_tools; }
    PcFileCommands& pcCommands() { return *m_pcCommands; }
    HcFileCommands& hcCommands() { return *m_hcCommands; }
    DataRescue& rescue() { return *m_rescue; }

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
    /// The operation of a command id (None for an unknown id).
    static Operation operationOf(int id);
    void run(Operation op);

    // ---- navigation, sorting and keys
    /// Double click on a PC row: into a folder, up with "..", a file downloads the selection.
    void pcRowDoubleClicked(int row);
    /// Double click on a handheld row: into a folder or drive, a file uploads the selection.
    void hcRowDoubleClicked(int row);
    /// Enter in the PC path edit.
    void pcPathEntered(const QString& text);
    /// Enter in the handheld path edit ("HC:" and the folder).
    void hcPathEntered(const QString& text);
    /// Esc anywhere: the handheld's parent folder.
    void escapePressed();
    /// A key in the PC list: Ctrl+C, Ctrl+V, Delete.
    void pcListKey(int key, bool control);
    /// Delete in the handheld list.
    void hcListDeleteKey();
    /// A click on a column header: the order toggles and the list sorts by that column.
    void columnClicked(Side side, int column);
    /// The handheld list's context menu opens (the link poll pauses) or closes.
    void hcContextMenu(bool open);
    /// Opens the link test (nothing while a transfer runs).
    void openLinkTest();
    /// Opens the system function test (refused while a transfer runs).
    void openSystemTest();
    /// The About box.
    void openAbout();
    /// Manifest information of the one selected handheld ".mif".
    void showMifInfo();
    /// The handheld's system information.
    void showSysInfo();

    /// The order of two rows by @p column (<0, 0, >0), ascending: names
    /// without regard to case, sizes by unit word then number, times and
    /// types as texts; an empty text is equal to anything.
    static int compareRows(const FileRow& a, const FileRow& b, int column);
    /// @p rows sorted by @p column; a leading "." and ".." stay on top.
    static QList<int> sortOrder(const QList<FileRow>& rows, int column, bool ascending);
    int sortColumn(Side side) const { return m_sortColumn[int(side)]; }
    bool sortAscending(Side side) const { return m_sortAscending[int(side)]; }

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
    /// The current handheld folder as the library gave it (with its closing separator).
    QByteArray hcFolderBytes() const;
    QString statusText() const { return m_status; }
    QString text(Txt role) const { return m_texts[role]; }
    const TextTable& texts() const { return m_texts; }
    bool timerActive(TimerId id) const;
    /// The PC path of a list entry: the current PC folder and the name.
    QString pcPathOf(const QString& name) const;
    /// The handheld path of a list entry: the current handheld folder and the name's bytes.
    QByteArray hcPathOf(const FileRow& row) const;
    /// A private folder for the working files of the information views.
    QString scratchPath(const QString& name);

    /// Whether a worker status means "a worker is still running". Only the
    /// running value counts: a failed status left by an earlier operation
    /// never holds up the next transfer.
    static bool workerBusy(quint32 status);

private:
    friend class PcFileCommands;
    friend class HcFileCommands;
    friend class DataRescue;

    QTimer& timer(TimerId id);
    void setStatus(Txt role, const QString& suffix = {});
    void setStatusText(const QString& text);
    void box(const char* caption, Txt role, bool error);
    void box(const QString& caption, Txt role, bool error);
    void box(const char* caption, const QString& text, BoxIcon icon);
    /// A refused command: the busy text in a box; true when not idle.
    bool refusedWhileBusy(const char* caption = "Warning");
    void reportTool(const std::optional<OutsideTools::Failure>& failure);
    void sortList(Side side);
    void setPcFolder(const QString& folder);
    void changeHcFolder(const QByteArray& folder, bool fromPathEdit);
    void endDownloadSequence();
    void endUploadSequence();
    /// Passes over an item that is not sent (a download's from the PC list,
    /// an upload's from the handheld list): the step timer goes on to the
    /// next one, or the sequence ends after the last.
    void skipItem(Side from);
    /// Asks the library for the port and rate the handheld answers on and keeps them.
    void adjustPortRate();
    void applyLanguage(bool english);
    QString machineNumber(int* result);

    const HclinkApi& m_api;
    MessageSeam& m_seam;
    HandbenchSettings& m_settings;
    HandbenchView* m_view = nullptr;
    DialogSeam* m_dialogs = nullptr;
    TextTable m_texts;
    OutsideTools m_tools;
    std::unique_ptr<PcFileCommands> m_pcCommands;
    std::unique_ptr<HcFileCommands> m_hcCommands;
    std::unique_ptr<DataRescue> m_rescue;
    std::unique_ptr<QTemporaryDir> m_scratch;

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
    QByteArray m_hcFolderRaw;
    QString m_status;
    int m_sortColumn[2] = {-1, -1};
    bool m_sortAscending[2] = {true, true};
    QStringList m_pcTypes;  ///< type names, index-aligned with the PC list's images

    QList<int> m_downloadItems;
    QList<int> m_uploadItems;
    int m_nextItem = 0;
    bool m_singleUpload = false;
    QString m_singleUploadPath;
};

} // namespace hb
