// The export table by ordinal. The ordinals are part of the interface
// (callers bind by number) and never change; 49 is not used.
#include "links/hclink/hclink.h"

#include "links/common/Export.h"

namespace {

struct Entry {
    int ordinal;
    const char *name;
    void *proc;
};

// Name and address come from the same token, so they cannot drift apart; a function missing from
// the headers fails to compile.
#define AQ_ENTRY(n, f) {n, #f, reinterpret_cast<void *>(&f)}

// Each entry carries its ordinal because position does not give it: 50 directly follows 48,
// leaving 54 entries for ordinals up to 55.
const Entry kTable[] = {
    AQ_ENTRY(1, Receive_Byte),       AQ_ENTRY(2, Send_Byte),
    AQ_ENTRY(3, ComInit),            AQ_ENTRY(4, ComRelease),
    AQ_ENTRY(5, IsComInited),        AQ_ENTRY(6, Send_Data),
    AQ_ENTRY(7, Receive_Data),       AQ_ENTRY(8, HcSetExitTime),
    AQ_ENTRY(9, GetErrorMsg),        AQ_ENTRY(10, GetHcFileInfo),
    AQ_ENTRY(11, GetHcNextFileInfo), AQ_ENTRY(12, GetHcDirInfo),
    AQ_ENTRY(13, SendFileToHc),      AQ_ENTRY(14, GetHcFile),
    AQ_ENTRY(15, DelHcFile),         AQ_ENTRY(16, SetHcDateTime),
    AQ_ENTRY(17, thrdSendFileToHc),  AQ_ENTRY(18, thrdGetHcFile),
    AQ_ENTRY(19, thrdQueryStatus),   AQ_ENTRY(20, thrdQueryCurFile),
    AQ_ENTRY(21, thrdQueryPercent),  AQ_ENTRY(22, thrdQueryPercent_Ex),
    AQ_ENTRY(23, thrdQueryStatusEx), AQ_ENTRY(24, thrdStop),
    AQ_ENTRY(25, thrdQueryTime),     AQ_ENTRY(26, GetHcSysInfo),
    AQ_ENTRY(27, HcShowInfo),        AQ_ENTRY(28, HcMakeDir),
    AQ_ENTRY(29, HcDelDir),          AQ_ENTRY(30, HcSetDir),
    AQ_ENTRY(31, HcGetCurDir),       AQ_ENTRY(32, GetDllVer),
    AQ_ENTRY(33, HcRescue),          AQ_ENTRY(34, thrdGetHcNum),
    AQ_ENTRY(35, thrdSendMifToHc),   AQ_ENTRY(36, thrdGetHcMif),
    AQ_ENTRY(37, DelHcMif),          AQ_ENTRY(38, GetLastErrCode),
    AQ_ENTRY(39, ConvertLanguage),   AQ_ENTRY(40, GetDllVer_Ex),
    AQ_ENTRY(41, AdPortAndRate),     AQ_ENTRY(42, GetHcDateTime),
    AQ_ENTRY(43, SendCmd),           AQ_ENTRY(44, SendCmdUsb),
    AQ_ENTRY(45, Get_Update_Count),  AQ_ENTRY(46, FormatHcDisk),
    AQ_ENTRY(47, ResetHc),           AQ_ENTRY(48, GetMessUsb),
    AQ_ENTRY(50, TestHcLink),        AQ_ENTRY(51, AdPortAndRateAndMode),
    AQ_ENTRY(52, GetHcFileInfoEx),   AQ_ENTRY(53, GetHcNextFileInfoEx),
    AQ_ENTRY(54, SendMsgToHc),       AQ_ENTRY(55, GetHcMsg),
};

#undef AQ_ENTRY

// A linear search, so the table's order does not matter. Ordinals without an entry, such as 0, 49,
// 56 or a negative number, give null.
const Entry *find(int ordinal)
{
    for (const Entry &e : kTable)
        if (e.ordinal == ordinal)
            return &e;
    return nullptr;
}

} // namespace

// The pointer has lost its type, so the caller must cast it back to the exact signature of that
// export before calling, and check for null first.
AQ_LINK_EXPORT void *hclink_proc_by_ordinal(int ordinal)
{
    const Entry *e = find(ordinal);
    return e ? e->proc : nullptr;
}

// The name is a string literal made by the macro: it lives as long as the library stays loaded and
// must not be freed.
AQ_LINK_EXPORT const char *hclink_name_by_ordinal(int ordinal)
{
    const Entry *e = find(ordinal);
    return e ? e->name : nullptr;
}
