#pragma once
// Handbench's texts in Chinese and English: the status and message table
// of the main window, the captions of its controls and the menus of its
// three menu buttons. The language setting chooses the table; the main
// window switches at run time. Trailing blanks are part of the texts.

#include <QList>
#include <QString>
#include <QStringList>

namespace hb {

/// Roles of the main window's text table.
enum class Txt {
    Cancelled,
    Busy,
    FolderNotTransferable,
    AlreadyAtRoot,
    ReadingInfo,
    InfoRead,
    InfoFailed,
    NoHcFiles,
    SettingClock,
    ClockSet,
    ClockFailed,
    Downloading,
    DownloadDone,
    DownloadFailed,
    NothingToDownload,
    Uploading,
    UploadDone,
    UploadFailed,
    NothingToUpload,
    RescueStarted,
    RescueWithoutNumber,
    RescueDone,
    RescueFailed,
    FolderNotMade,
    FolderMade,
    DeletingFile,
    Deleted,
    DeletionFailed,
    Deleting,
    ConfirmDeletion,
    FolderNotDeletable,
    RootType,
    FolderType,
    FileType,
    TransmissionError,
    Waiting,
    Stopped,
    ReadyToConnect,
    Connected,
    OpenFailed,
    // The tool's own texts for what it refuses (not in the original table).
    ProgramMissing,   ///< followed by the program's path
    HelpMissing,      ///< followed by the help file's path
    NameRefused,      ///< followed by the name
    Count
};

class TextTable {
public:
    static TextTable chinese();
    static TextTable english();
    QString operator[](Txt role) const { return m_texts[int(role)]; }

private:
    QString m_texts[int(Txt::Count)];
};

/// The Chinese folder type, which marks a PC folder row in either language.
inline QString chineseFolderType() { return QStringLiteral("文件夹"); }

/// Control ids of the main window (the dialog template's numbers).
namespace ctl {
enum : int {
    Refresh = 1002,
    AutoRefresh = 1003,
    Tool = 1012,
    Upload = 1013,
    Download = 1014,
    SetClock = 1015,
    SystemTest = 1016,
    MakeDir = 1017,
    Delete = 1018,
    Stop = 1019,
    Help = 1020,
    Language = 1022,
    Status = 1030,
    Port = 1031,
    Rate = 1032,
    Progress = 1033,
    Tree = 1034,
    PcList = 1035,
    HcList = 1036,
    PcPath = 1037,
    HcPath = 1038,
    AutoRefreshLabel = 1041,
    ProgressLabel = 1042,
    HcPathLabel = 1043,
    PcPathLabel = 1045,
    PcCaption = 1062,
    HcCaption = 1063,
    UpperLine = 1065,
    Divider = 1066,
    LowerLine = 1067,
};
} // namespace ctl

/// Command ids of the menus (both languages; each pair runs one operation).
namespace cmd {
enum : int {
    // PC list menu 168 (Chinese) and 180 (English).
    PcRefresh = 32774, PcDelete = 32773, PcEdit = 32794, PcCompile = 32795, PcOpen = 32785, PcOpenWith = 32836,
    PcNewFolder = 32830, PcNewFile = 32831, PcDownload = 32775,
    PcRefreshEn = 32815, PcDeleteEn = 32816, PcEditEn = 32817, PcCompileEn = 32818, PcOpenEn = 32819,
    PcNewFolderEn = 32832, PcNewFileEn = 32833, PcDownloadEn = 32820,
    // Handheld list menu 169 and 181.
    HcRefresh = 32776, HcDelete = 32777, HcEdit = 32780, HcCompile = 32781, HcMakeDir = 32778,
    HcSysUpdate = 32784, HcMifInfo = 32783, HcUpload = 32786,
    HcRefreshEn = 32821, HcDeleteEn = 32822, HcEditEn = 32823, HcCompileEn = 32824, HcMakeDirEn = 32825,
    HcSysUpdateEn = 32826, HcMifInfoEn = 32827, HcUploadEn = 32828,
    // Tool menu 194 and 179.
    ToolEdit = 32787, ToolCompile = 32788, ToolSysInfo = 32793, ToolMifInfo = 32789, ToolLinkTest = 32790,
    ToolSysUpdate = 32791, ToolRescue = 32792, ToolSystemTest = 32834,
    ToolEditEn = 32807, ToolCompileEn = 32808, ToolSysInfoEn = 32809, ToolMifInfoEn = 32810,
    ToolLinkTestEn = 32811, ToolSysUpdateEn = 32812, ToolRescueEn = 32814,
    // Language menu 174 and 177, help menu 175 and 178.
    Chinese = 32798, English = 32799, ChineseEn = 32803, EnglishEn = 32804,
    HelpFile = 32800, About = 32801, HelpFileEn = 32805, AboutEn = 32806,
};
} // namespace cmd

struct MenuItem {
    MenuItem() = default;
    MenuItem(int id, QString text, QList<MenuItem> subItems = {})
        : command(id), caption(std::move(text)), items(std::move(subItems))
    {
    }
    int command = 0;  ///< 0: a separator, or a submenu when it has items
    QString caption;
    QList<MenuItem> items;  ///< a submenu's items
};

/// A menu resource: its id and its items in order.
struct MenuDef {
    int id = 0;
    QList<MenuItem> items;
};

/// The captions of the main window in one language.
struct WindowTexts {
    QString title;
    QStringList columns;  ///< file name, size, modified time, type
    QString refresh, upload, download, setClock, makeDir, deleteFiles, stop, tool, language, help;
    QString autoRefresh, progress, pcPathLabel, hcPathLabel, pcCaption, hcCaption;
    MenuDef toolMenu, languageMenu, helpMenu;
    MenuDef pcMenu, hcMenu;  ///< the lists' context menus

    static WindowTexts chinese();
    static WindowTexts english();
};

/// Column widths of both lists, in pixels.
inline const int kColumnWidths[4] = {90, 75, 100, 80};

/// The rates of the rate list, item 0 to 3.
inline const quint32 kRates[4] = {9600, 38400, 57600, 115200};

} // namespace hb
