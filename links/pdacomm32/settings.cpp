// pdacomm.ini, the file lookup, the message texts and the message seam.

#include "links/pdacomm32/internal.h"

#include "links/common/IniFile.h"
#include "links/common/MessageHook.h"

#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <strings.h>

namespace pdc {

namespace {

// Decides where the library's files are found and supplies the texts and numbers a caller gets to
// see. readSettings takes two folders from the ini file beside the loaded library and stores them
// in the one object that settings() hands out; lookupFile and installFile read that object, so
// readSettings has to run before them. Error codes are signed inside the library: errorText
// expects the signed form, while shownCode folds it into the number an export returns, so the text
// must be looked up before folding.
std::string withoutTrailingSlash(std::string s)
{
    // Stops at one character, so a root folder "/" survives while "/data//" becomes "/data".
    while (s.size() > 1 && (s.back() == '\\' || s.back() == '/'))
        s.pop_back();
    return s;
}

} // namespace

Settings &settings()
{
    static Settings s;
    return s;
}

std::string libraryFolder()
{
    // Asks the dynamic loader which file this very function was loaded from, which gives the
    // library's own path and not that of the host program.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&libraryFolder), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        // A library directly under the root has its slash at position 0, where substr would give
        // an empty text, so "/" is returned for it.
        if (auto slash = path.rfind('/'); slash != std::string::npos)
            return slash == 0 ? "/" : path.substr(0, slash);
    }
    return ".";
}

void readSettings()
{
    const std::string folder = libraryFolder();
    const std::string ini = resolveCase(folder + "/pdacomm.ini");
    Settings &s = settings();
    aq::link::IniFile file;
    file.load(ini);
    // The library folder is the default here, whereas WorkPath defaults to empty, which lookupFile
    // takes as "not set".
    s.installPath = withoutTrailingSlash(file.getString("SETUP", "InstallPath", folder));
    s.workPath = withoutTrailingSlash(file.getString("SETUP", "WorkPath", ""));
}

std::string lookupFile(const std::string &name)
{
    // A name that already carries a folder is the caller's exact choice and skips the search. For
    // bare names the first configured folder wins outright: there is no second try in InstallPath
    // when the file is missing from WorkPath.
    if (name.empty() || hasFolder(name))
        return name;
    const Settings &s = settings();
    if (!s.workPath.empty())
        return resolveCase(s.workPath + "/" + name);
    if (!s.installPath.empty())
        return resolveCase(s.installPath + "/" + name);
    return resolveCase(name);
}

std::string installFile(const std::string &name)
{
    const Settings &s = settings();
    return resolveCase(s.installPath.empty() ? name : s.installPath + "/" + name);
}

const char *stringText(int id)
{
    // Text 11 is a printf format that takes an int and then a long; the other entries are plain
    // texts.
    switch (id) {
    case 1: return "登记完毕,\n机器号:";
    case 2: return "系统信息";
    case 3: return "操作失败!!!";
    case 4: return "系统警告";
    case 5: return "发送程序和数据库到掌上电脑 ....";
    case 6: return "掌上电脑已用内存";
    case 7: return "通讯成功!";
    case 8: return "掌上电脑剩余内存";
    case 9: return "发送程序到掌上电脑 ....";
    case 10: return "端口打开失败!";
    case 11: return "机器数: %d台OrlixQ1\n花费时间: %ld秒\n";
    case 12: return "请先使用REGISTER.EXE登记Orlix Q1\n";
    case 13: return "从掌上电脑中接收数据库 ...";
    case 14: return "Q1机器号码";
    default: return "";
    }
}

const char *errorText(int code)
{
    // In these texts @ stands where the program or machine is meant, % for database A and $ for
    // database B. They are returned untouched, so % here is no printf format.
    switch (code) {
    case -14: return "串口初始化失败!!";
    case -13: return "@.hea 读写错误!";
    case -12: return "@.hea 不存在!";
    case -11: return "@程序和数据库$中的库结构不符！";
    case -10: return "@程序和数据库%中的库结构不符！";
    case -9: return "数据库$文件不能建立!";
    case -8: return "数据库$文件不存在!";
    case -7: return "数据库%文件不能建立!";
    case -6: return "数据库%文件不存在!";
    case -5: return "信息文件不能建立!";
    case -4: return "信息文件不存在!";
    case -3: return "@.mid 读写错误!";
    case -2: return "@.mid 不存在!";
    case -1: return "传输错误!";
    case 1: return "参数错误!";
    case 2: return "cclib.dot 不存在!";
    case 3: return "cclib.dot 读写错误!";
    case 4: return "romcode.b@ 不存在!";
    case 5: return "romcode.b@ 读写错误!";
    case 6: return "@.bin 不存在!";
    case 7: return "@.bin 读写错误!";
    case 8: return "内存用完!!";
    case 9: return "接收到的数据库不完整!";
    case 10: return "计算机和掌上电脑未连通, 或掌上电脑未进入通讯状态!";
    case 11: return "新波特率设置失败!";
    case 12: return "Handshake failure under new boudrate";
    case 13: return "本掌上电脑的中间文件不能建立！";
    case 14: return "本掌上电脑中的数据可能不是从本计算机发送的!";
    case 15: return "接收到的数据库中有未知的汉字!";
    case 16: return "发现数据库中存在‘备注’(memo)字段 ";
    case 20: return "中断通讯!";
    case 21: return "接收溢出错误!";
    case 22: return "接收到的块名与本块不符!";
    case 23: return "接收到的数据库与本块不符!";
    case 24: return "没有给该掌上电脑派工！";
    case 25: return "该掌上电脑的所有数据块都已抄！";
    case 26: return "该掌上电脑没有“正在抄”数据块！";
    case 27: return "数据库A不在掌上电脑!";
    case 28: return "数据库B不在掌上电脑!";
    case 29: return "无效的程序文件@.mid !!";
    case 30: return "掌上电脑内存满!";
    case 31: return "nvpara.@ 读写错误!";
    case 32: return "无法写入文件!!";
    case 33: return "数据库记录超过65535个!";
    case 34: return "cclib.fan 不存在!";
    case 40: return "未找到文本文件!";
    case 41: return "未找到数据库文件!";
    case 43: return "指定机器号错误!";
    case 45: return "无法建立抢救文件!";
    case 46: return "CCLIB.H16 不存在!";
    case 47: return "ASC16.DOT 不存在!";
    case 70: return "在线数据库无法创建!";
    case 71: return "未找到Allno.dbf文件!";
    case 75: return "信息文件后缀必须为'.msg'";
    default: return "unknown comu error no";
    }
}

int shownCode(int code)
{
    // Negative codes move above 50, so -1 shows as 51. The switch then merges the codes for
    // database B with those for A: -8 gives 58 and is shown as 56, the same as -6.
    int shown = code >= 0 ? code : 50 - code;
    switch (shown) {
    case 61: return 60;
    case 59: return 57;
    case 58: return 56;
    case 28: return 27;
    default: return shown;
    }
}

void showBox(const std::string &text, const std::string &caption, bool error)
{
    // Headless unless a host has registered a hook; the report line keeps
    // every error text either way.
    aq::link::messageHook().show(error ? aq::link::MessageKind::Error : aq::link::MessageKind::Notice, caption, text);
}

std::string asctimeNow()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // asctime_r ends its text with a newline; the fallback below is a bare newline so that callers
    // get a line end in both cases.
    char buf[64] = {};
    if (!asctime_r(&tm, buf))
        return "\n";
    return buf;
}

} // namespace pdc
