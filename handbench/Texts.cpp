/*
 * Supplies the program's wording in Chinese and English. Status messages sit in one table with a
 * row per role, and each TextTable is filled from one of its two language columns. The main
 * window's captions and menus are built separately, by two functions that set the same fields in
 * the same order. The menus carry command numbers as well as words, so choosing a language also
 * chooses which commands the menus send.
 */
#include "handbench/Texts.h"

namespace hb {

namespace {

// One message in both languages, as UTF-8 literals. The role is the index under which the text is
// stored, so the order of the rows has no effect. Blanks at either end belong to the text and
// nothing here trims them.
struct Row {
    Txt role;
    const char* chinese;
    const char* english;
};

// The text table; the English busy text is the Chinese one.
const Row kRows[] = {
    {Txt::Cancelled, "取消操作", "Cancle the operation"},
    {Txt::Busy, "正在通讯... ", "正在通讯... "},
    {Txt::FolderNotTransferable, "不能传输文件夹!    ", "Can't translate dir"},
    {Txt::AlreadyAtRoot, "已经是根目录...     ", "This is the root dir"},
    {Txt::ReadingInfo, "读取掌上电脑信息......", "Reading the HC inforamtion......"},
    {Txt::InfoRead, "掌上电脑信息读取成功", "Read the HC information success"},
    {Txt::InfoFailed, "掌上电脑信息读取失败", "Read the HC information failed"},
    {Txt::NoHcFiles, "掌上电脑没有文件", "No files in the HC"},
    {Txt::SettingClock, "和掌上电脑对时......", "Set Sys time......"},
    {Txt::ClockSet, "对时成功!           ", "Set Sys time success"},
    {Txt::ClockFailed, "对时失败!           ", "Set Sys time failed"},
    {Txt::Downloading, "正在向掌上电脑下载文件 ", "Downloading files to the HC......"},
    {Txt::DownloadDone, "下载完成 !          ", "Download success"},
    {Txt::DownloadFailed, "下载失败 !          ", "Download fault  "},
    {Txt::NothingToDownload, "没有选择文件传向掌上电脑", "No files selected download to the HC"},
    {Txt::Uploading, "正在向电脑上传文件 ", "Uploading files to PC......"},
    {Txt::UploadDone, "上传完成 !         ", "Upload success   "},
    {Txt::UploadFailed, "上传失败 !         ", "Upload failed    "},
    {Txt::NothingToUpload, "没有选择文件传向电脑", "No files selected upload to PC"},
    {Txt::RescueStarted, "开始抢救掌上电脑数据......", "Start to rescue the HC data......"},
    {Txt::RescueWithoutNumber, "无法获得机器号!抢救数据失败!", "Can't get the HC NUM! Rescue data failed!"},
    {Txt::RescueDone, "掌上电脑数据抢救成功!", "Rescue the HC data successed!"},
    {Txt::RescueFailed, "通信错误! 数据抢救失败!", "Communicate error! Resuce the HC data failed!"},
    {Txt::FolderNotMade, "创建目录失败!\n请确认输入字符数不超过8", "Make DIR Failed!"},
    {Txt::FolderMade, "创建目录成功!      ", "Make DIR Successed!"},
    {Txt::DeletingFile, "正在删除文件......", "Deleting the file......"},
    {Txt::Deleted, "删除成功!         ", "Deleted successed!"},
    {Txt::DeletionFailed, "删除失败!\n注意: 非空文件夹不能被删除!", "Deleted Failed!"},
    {Txt::Deleting, "正在删除指定文件或目录...... ", "Deleting the selected DIR or File...... "},
    {Txt::ConfirmDeletion, "    删除所选文件?  ", "    Delete the selected File?"},
    {Txt::FolderNotDeletable, "不能删除文件夹!    ", "Can't delete the  folder !"},
    {Txt::RootType, "根目录", "Root DIR"},
    {Txt::FolderType, "文件夹", "File Folder"},
    {Txt::FileType, "普通文件", "File"},
    {Txt::TransmissionError, "通信错误!         ", "Transmission error!"},
    {Txt::Waiting, "等待通讯...", "Waiting..."},
    {Txt::Stopped, "停止所有通讯 ...", "Stop all communications ..."},
    {Txt::ReadyToConnect, "等待连接...", "Ready to connect..."},
    {Txt::Connected, "已连接到掌上电脑, 序列号为:", "Connected with HC, Serial No:"},
    {Txt::OpenFailed, "打开文件出错", "Open unsucessfully..."},
    {Txt::ProgramMissing, "无法启动程序: ", "Can't start the program: "},
    {Txt::HelpMissing, "找不到帮助文件: ", "Help file not found: "},
    {Txt::NameRefused, "文件名不能用于电脑, 已跳过: ", "A name the PC can't take, skipped: "},
};

// A new role needs a new row, or the build stops here. The check compares numbers only: a role
// entered twice in place of another would pass, the later row would win and the other role would
// get no text from the table.
static_assert(std::size(kRows) == size_t(Txt::Count), "one row per role");

} // namespace

TextTable TextTable::chinese()
{
    TextTable t;
    // fromUtf8() expects the literals to reach the program as UTF-8 bytes, so this source has to
    // be saved and compiled in that encoding.
    for (const Row& r : kRows)
        t.m_texts[int(r.role)] = QString::fromUtf8(r.chinese);
    return t;
}

TextTable TextTable::english()
{
    TextTable t;
    // The same walk as in chinese(), taking the other column. Busy is a Chinese text here too.
    for (const Row& r : kRows)
        t.m_texts[int(r.role)] = QString::fromUtf8(r.english);
    return t;
}

// Fills in the Chinese window texts. A field added here has to be added to english() as well,
// otherwise it keeps its default value there.
WindowTexts WindowTexts::chinese()
{
    WindowTexts w;
    w.title = QStringLiteral("Handbench");
    // The headings are told apart by position alone: name, size, time of change, type. Both
    // languages must keep this order.
    w.columns = {QStringLiteral("文件名"), QStringLiteral("大小"), QStringLiteral("修改时间"), QStringLiteral("类型")};
    w.refresh = QStringLiteral("刷新");
    // Upload and download are named from the handheld's side: upload moves files to the PC,
    // download moves them to the handheld.
    w.upload = QStringLiteral("上传到PC");
    w.download = QStringLiteral("下载到HC");
    w.setClock = QStringLiteral("对时");
    w.makeDir = QStringLiteral("创建文件夹");
    w.deleteFiles = QStringLiteral("删除");
    w.stop = QStringLiteral("停止");
    w.tool = QStringLiteral("工具");
    w.language = QStringLiteral("语言");
    w.help = QStringLiteral("帮助");
    w.autoRefresh = QStringLiteral("自动刷新");
    w.progress = QStringLiteral("传输进程");
    w.pcPathLabel = QStringLiteral("路径");
    w.hcPathLabel = QStringLiteral("路径");
    w.pcCaption = QStringLiteral("个人电脑");
    w.hcCaption = QStringLiteral("掌上电脑");
    // A menu is a number followed by its entries, and the numbers differ between the two
    // languages. An entry of command 0 without text stands between two groups. This menu has five
    // groups; the last one, the system test, has no counterpart in the English menu.
    w.toolMenu = {194,
                  {{cmd::ToolEdit, QStringLiteral("编   辑")},
                   {cmd::ToolCompile, QStringLiteral("编   译")},
                   {0, {}},
                   {cmd::ToolSysInfo, QStringLiteral("系统信息")},
                   {cmd::ToolMifInfo, QStringLiteral("Mif文件信息")},
                   {0, {}},
                   {cmd::ToolLinkTest, QStringLiteral("通讯链路测试")},
                   {0, {}},
                   {cmd::ToolSysUpdate, QStringLiteral("系统升级")},
                   {cmd::ToolRescue, QStringLiteral("数据抢救")},
                   {0, {}},
                   {cmd::ToolSystemTest, QStringLiteral("系统功能测试")}}};
    // The choices stand in the same order in both languages, Chinese first, but with command
    // numbers of their own in each.
    w.languageMenu = {174, {{cmd::Chinese, QStringLiteral("中文操作")}, {cmd::English, QStringLiteral("英文操作")}}};
    w.helpMenu = {175, {{cmd::HelpFile, QStringLiteral("帮  助")}, {cmd::About, QStringLiteral("关于Handbench")}}};
    // The entry for new items has command 0 but a text and a nested list: it opens a submenu, and
    // the commands are on the entries inside. The wide blank (U+3000) in the file entry stretches
    // its two characters to the width of the three in the folder entry above it.
    w.pcMenu = {168,
                {{cmd::PcRefresh, QStringLiteral(" 刷   新")},
                 {cmd::PcDelete, QStringLiteral(" 删   除")},
                 {0, {}},
                 {cmd::PcEdit, QStringLiteral(" 编   辑")},
                 {cmd::PcCompile, QStringLiteral(" 编   译")},
                 {0, {}},
                 {cmd::PcOpen, QStringLiteral(" 打   开")},
                 {cmd::PcOpenWith, QStringLiteral(" 打开方式...")},
                 {0, {}},
                 {0,
                  QStringLiteral(" 新   建"),
                  {{cmd::PcNewFolder, QStringLiteral("文件夹")}, {cmd::PcNewFile, QStringLiteral("文\u3000件")}}},
                 {cmd::PcDownload, QStringLiteral(" 下载到 HC")}}};
    // Unlike the PC menu this one has no entries for opening a file and no submenu; making a
    // folder is a direct command.
    w.hcMenu = {169,
                {{cmd::HcRefresh, QStringLiteral(" 刷    新")},
                 {cmd::HcDelete, QStringLiteral(" 删    除")},
                 {0, {}},
                 {cmd::HcEdit, QStringLiteral(" 编    辑")},
                 {cmd::HcCompile, QStringLiteral(" 编    译")},
                 {0, {}},
                 {cmd::HcMakeDir, QStringLiteral(" 新建目录")},
                 {cmd::HcSysUpdate, QStringLiteral(" 系统升级")},
                 {0, {}},
                 {cmd::HcMifInfo, QStringLiteral("Mif文件信息")},
                 {cmd::HcUpload, QStringLiteral("上传到 PC")}}};
    return w;
}

// Fills in the English window texts, field for field like chinese(). The menu commands are mostly
// separate constants ending in En, so code that handles a menu command has to know both forms.
WindowTexts WindowTexts::english()
{
    WindowTexts w;
    w.title = QStringLiteral("Handbench");
    w.columns = {QStringLiteral("FileName"), QStringLiteral("Length"), QStringLiteral("Modified Time"),
                 QStringLiteral("Type")};
    w.refresh = QStringLiteral("Refresh");
    // The arrow shows the direction of the copy, so this is the same action as the Chinese upload
    // button, and the next line is its opposite.
    w.upload = QStringLiteral("HC->PC");
    w.download = QStringLiteral("PC->HC");
    w.setClock = QStringLiteral("Set Sys Time");
    w.makeDir = QStringLiteral("Create Dir");
    w.deleteFiles = QStringLiteral("Delete");
    w.stop = QStringLiteral("Stop");
    w.tool = QStringLiteral("Tool");
    w.language = QStringLiteral("Language");
    w.help = QStringLiteral("Help");
    w.autoRefresh = QStringLiteral("Refresh ");
    w.progress = QStringLiteral("Progress ");
    w.pcPathLabel = QStringLiteral("Path :");
    w.hcPathLabel = QStringLiteral("Path :");
    w.pcCaption = QStringLiteral("Personal Computer");
    w.hcCaption = QStringLiteral("Handle Computer");
    // Four groups, in the order of the first four of the Chinese menu.
    w.toolMenu = {179,
                  {{cmd::ToolEditEn, QStringLiteral("Edit")},
                   {cmd::ToolCompileEn, QStringLiteral("Compile")},
                   {0, {}},
                   {cmd::ToolSysInfoEn, QStringLiteral("Sys Info")},
                   {cmd::ToolMifInfoEn, QStringLiteral("Mif File Info")},
                   {0, {}},
                   {cmd::ToolLinkTestEn, QStringLiteral("Commu Test")},
                   {0, {}},
                   {cmd::ToolSysUpdateEn, QStringLiteral("Sys Update")},
                   {cmd::ToolRescueEn, QStringLiteral("Data Rescue")}}};
    w.languageMenu = {177, {{cmd::ChineseEn, QStringLiteral("Chinese")}, {cmd::EnglishEn, QStringLiteral("English")}}};
    w.helpMenu = {178, {{cmd::HelpFileEn, QStringLiteral("Help")}, {cmd::AboutEn, QStringLiteral("About Handbench")}}};
    // PcOpenWith is the one command used unchanged in both languages; every other command in the
    // English menus has its own En constant. The submenu again hangs on an entry of command 0.
    w.pcMenu = {180,
                {{cmd::PcRefreshEn, QStringLiteral("Refresh")},
                 {cmd::PcDeleteEn, QStringLiteral("Delete")},
                 {0, {}},
                 {cmd::PcEditEn, QStringLiteral("Edit")},
                 {cmd::PcCompileEn, QStringLiteral("Compile")},
                 {0, {}},
                 {cmd::PcOpenEn, QStringLiteral("Open")},
                 {cmd::PcOpenWith, QStringLiteral("Open Style...")},
                 {0, {}},
                 {0,
                  QStringLiteral("New"),
                  {{cmd::PcNewFolderEn, QStringLiteral("New Dir")}, {cmd::PcNewFileEn, QStringLiteral("New File")}}},
                 {cmd::PcDownloadEn, QStringLiteral("PC->HC")}}};
    // Entry for entry the same sequence as the Chinese handheld menu, so a change to one list
    // should be repeated in the other.
    w.hcMenu = {181,
                {{cmd::HcRefreshEn, QStringLiteral("Refresh")},
                 {cmd::HcDeleteEn, QStringLiteral("Delete")},
                 {0, {}},
                 {cmd::HcEditEn, QStringLiteral("Edit")},
                 {cmd::HcCompileEn, QStringLiteral("Compile")},
                 {0, {}},
                 {cmd::HcMakeDirEn, QStringLiteral("New Dir")},
                 {cmd::HcSysUpdateEn, QStringLiteral("Sys Update")},
                 {0, {}},
                 {cmd::HcMifInfoEn, QStringLiteral("Mif File Info")},
                 {cmd::HcUploadEn, QStringLiteral("HC->PC")}}};
    return w;
}

} // namespace hb
