// The message tables of both generations, in Chinese and English, with the
// overrides of hclink.ini.
#include "links/common/Gbk.h"
#include "links/hclink/internal.h"

#include <cstdlib>
#include <strings.h>

namespace aq::hclink {

namespace {

// One row of an error table. The code serves twice: as the key under which errorText() finds the
// text, and as the tail of the ini key, so code 21 is overridden by Msg21.
struct ErrorText {
    uint32_t code;
    const char *chinese;
    const char *english;
};

// Codes and texts the handheld tools have always shown; the last slot
// (4096) also answers for exports this build does not carry yet.
constexpr ErrorText kNewErrors[] = {
    {0, "操作成功", "Operation succeed"},
    {2, "命令错误", "Operation error"},
    {5, "当前通讯被用户终止", "Communication was terminated by user"},
    {10, "不能建立通讯进程", "Can't connected to HC"},
    {19, "发送失败", "Sending fail"},
    {21, "文件不存在", "File not existed"},
    {22, "打开文件失败", "Can't create file"},
    {27, "指定文件名非法", "File name illegal"},
    {33, "掌上电脑Flash空间满", "HC disk space is not enough"},
    {36, "接收失败", "Receiving fail"},
    {40, "传入参数错误", "Input para error"},
    {41, "创建目录错误", "Creating err"},
    {42, "Mif文件格式错误", "Illegal Mif file"},
    {43, "创建线程错误", "Creating thread err"},
    {4096, "程序模块调用失败", "Call modul error"},
};

// The same code may read differently from kNewErrors: 22 stands for a file that cannot be created
// here, and in the other table's Chinese text for a file that cannot be opened. Changing one table
// therefore does not call for the same change in the other.
constexpr ErrorText kOldErrors[] = {
    {0, "操作成功", "Operation succeed"},
    {1, "命令被拒绝", "Operation denied"},
    {2, "命令错误", "Operation error"},
    {3, "命令非法", "Operation illegal"},
    {4, "当前通讯被对方终止", "Communication was terminated by HC"},
    {5, "当前通讯被用户终止", "Communication was terminated by user"},
    {10, "不能建立通讯进程", "Can't connected to HC"},
    {11, "对方无应答", "No response"},
    {12, "通讯时出现超时错误", "Communication out of time"},
    {13, "数据包头丢失", "Package was lost"},
    {14, "数据包非法", "Package illegal"},
    {15, "数据包丢失", "Package was lost"},
    {16, "数据包未被正确响应", "Package was not been responsed"},
    {17, "数据包校验错误", "Package crc error"},
    {18, "数据包结束请求未被响应", "Package end was not been responsed"},
    {19, "发送失败", "Sending fail"},
    {20, "未指定文件", "No file was selected"},
    {21, "文件不存在", "File not existed"},
    {22, "不能创建文件", "Can't create file"},
    {23, "打不开文件", "Can't open file"},
    {24, "读文件失败", "Reading file fail"},
    {25, "写文件失败", "Writing file fail"},
    {26, "文件格式非法或已损坏", "File was destroied"},
    {27, "制定文件名非法", "File name illegal"},
    {28, "文件大小非法", "File length illegal"},
    {30, "内存不足", "Out of memory"},
    {31, "磁盘空间不足", "HC disk space is not enough"},
    {32, "掌上电脑内存不足", "Out of HC memory"},
    {33, "掌上电脑Flash空间满", "HC disk space is not enough"},
    {34, "地址错误", "Address error"},
    {35, "掌上电脑电池电压低", "Low battery of HC"},
    {40, "传入参数错误", "Input para error"},
    {41, "创建目录错误", "Creating err"},
    {256, "未连通掌上电脑", "Can't conneted to HC"},
    {512, "正在通讯过程中", "Is communicating"},
    {768, "正在通讯重试过程中", "Is trying to communicate"},
    {4096, "程序模块调用失败", "Call modul error"},
};

// The key is used unchanged both in the ini section and by the callers of prompt(), so the uneven
// zero padding (msg09 but msg014) must stay as it is.
struct PromptText {
    const char *key;
    const char *chinese;
    const char *english;
};

// Callers join some of these to a file name: msg00 follows the name, hence the leading space in
// its English text, and msg014 comes before it.
constexpr PromptText kNewPrompts[] = {
    {"msg00", "已经存在，覆盖??", " existed,overwrite??"},
    {"msg01", "提示", "Attention"},
    {"msg09", "MIF格式错误", "MIF file format error"},
    {"msg014", "确认删除文件", "Delete file"},
    {"msg018", "空间不足", "No memory"},
    {"msg027", "存在同名目录", "Folder with the same name exists"},
};

constexpr size_t kSlotBytes = 49;  // a 50-byte slot holds 49 bytes and the terminator

// Applied to the ini texts but not to the built-in ones, so nothing here shortens a table entry
// that is longer than the slot.
std::string cut(const std::string &text)
{
    return text.substr(0, link::utf8CutLength(text, kSlotBytes));
}

bool localeIsSimplifiedChinese()
{
    // The first variable that is set and not empty decides alone, in the POSIX order of
    // precedence. LC_ALL=en_US with LANG=zh_CN.UTF-8 gives false, because LANG is not reached.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *v = std::getenv(name);
        if (!v || !*v)
            continue;
        // zh_CN (the PRC), zh_SG and plain zh are simplified Chinese.
        return strncasecmp(v, "zh_CN", 5) == 0 || strncasecmp(v, "zh_SG", 5) == 0 || strcasecmp(v, "zh") == 0
            || strncasecmp(v, "zh.", 3) == 0;
    }
    return false;
}

} // namespace

// Gives two results that can differ: language picks the built-in texts, while text names the ini
// section. A value of "german" selects Language::English but the section german_dllmsg.
void chooseLanguage(const IniLookup &ini, Language *language, std::string *text)
{
    std::string value = ini.get("INFO", "language");
    if (value.size() > 19)
        value.resize(link::utf8CutLength(value, 19));
    if (value.empty()) {
        bool chinese = localeIsSimplifiedChinese();
        *language = chinese ? Language::Chinese : Language::English;
        *text = chinese ? "chinese" : "english";
        return;
    }
    *language = strcasecmp(value.c_str(), "chinese") == 0 ? Language::Chinese : Language::English;
    *text = value;
}

// Rebuilds both maps from scratch, so a load for the other generation leaves no codes or prompts
// of the previous one behind.
void MessageTable::load(bool oldGeneration, Language language, const std::string &languageText,
                        const IniLookup &ini)
{
    m_errors.clear();
    m_prompts.clear();
    const ErrorText *errors = oldGeneration ? kOldErrors : kNewErrors;
    size_t errorCount = oldGeneration ? std::size(kOldErrors) : std::size(kNewErrors);
    // The old generation has no prompts, so prompt() gives an empty string for every key after
    // such a load.
    const PromptText *prompts = oldGeneration ? nullptr : kNewPrompts;
    size_t promptCount = oldGeneration ? 0 : std::size(kNewPrompts);

    const std::string section = languageText + "_dllmsg";
    std::string msg0 = ini.get(section, "Msg0");
    // Msg0 is the switch for the whole English section: without it the built-in English texts are
    // taken and the other keys, such as Msg21, are not read.
    if (msg0.empty() && language == Language::English) {
        for (size_t i = 0; i < errorCount; ++i)
            m_errors[errors[i].code] = errors[i].english;
        for (size_t i = 0; i < promptCount; ++i)
            m_prompts[prompts[i].key] = prompts[i].english;
        return;
    }
    // Otherwise every key is read, and a missing one takes the Chinese text
    // (so an English section that defines Msg0 only is Chinese elsewhere).
    for (size_t i = 0; i < errorCount; ++i) {
        std::string v = ini.get(section, "Msg" + std::to_string(errors[i].code));
        m_errors[errors[i].code] = v.empty() ? std::string(errors[i].chinese) : cut(v);
    }
    for (size_t i = 0; i < promptCount; ++i) {
        std::string v = ini.get(section, prompts[i].key);
        m_prompts[prompts[i].key] = v.empty() ? std::string(prompts[i].chinese) : cut(v);
    }
}

// Leaves *text alone for an unknown code, so the caller has to test the result before using it.
bool MessageTable::errorText(uint32_t code, std::string *text) const
{
    auto it = m_errors.find(code);
    if (it == m_errors.end())
        return false;
    *text = it->second;
    return true;
}

std::string MessageTable::prompt(const std::string &key) const
{
    auto it = m_prompts.find(key);
    return it == m_prompts.end() ? std::string() : it->second;
}

} // namespace aq::hclink
