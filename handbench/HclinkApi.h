#pragma once
// libhclink as Handbench binds it: the shared library is loaded at start and
// every export the tool calls is taken from the library's ordinal table
// (hclink_proc_by_ordinal), the numbers being part of the library's
// interface. Only the message hook, which lies outside the table, is bound
// by name. The library stays loaded for the life of the process (its worker
// thread may still be ending when the window closes).

#include "links/hclink/hclink.h"

#include <QString>

namespace hb {

class HclinkApi {
public:
    /// Loads the library from @p path; an empty path looks beside the program
    /// first, then on the library search path. False with errorString() set
    /// when it cannot be loaded or an ordinal is missing.
    bool load(const QString& path = {});
    bool isLoaded() const { return m_handle != nullptr; }
    QString errorString() const { return m_error; }
    /// Where the library was loaded from (the name given to the loader).
    QString libraryPath() const { return m_path; }

    // The exports Handbench calls, by ordinal (the comment's number).
    decltype(&::Receive_Byte) Receive_Byte = nullptr;            // 1
    decltype(&::Send_Byte) Send_Byte = nullptr;                  // 2
    decltype(&::ComInit) ComInit = nullptr;                      // 3
    decltype(&::ComRelease) ComRelease = nullptr;                // 4
    decltype(&::HcSetExitTime) HcSetExitTime = nullptr;          // 8
    decltype(&::GetErrorMsg) GetErrorMsg = nullptr;              // 9
    decltype(&::GetHcFile) GetHcFile = nullptr;                  // 14
    decltype(&::DelHcFile) DelHcFile = nullptr;                  // 15
    decltype(&::SetHcDateTime) SetHcDateTime = nullptr;          // 16
    decltype(&::thrdSendFileToHc) thrdSendFileToHc = nullptr;    // 17
    decltype(&::thrdGetHcFile) thrdGetHcFile = nullptr;          // 18
    decltype(&::thrdQueryStatus) thrdQueryStatus = nullptr;      // 19
    decltype(&::thrdQueryPercent) thrdQueryPercent = nullptr;    // 21
    decltype(&::thrdQueryPercent_Ex) thrdQueryPercent_Ex = nullptr; // 22
    decltype(&::thrdQueryStatusEx) thrdQueryStatusEx = nullptr;  // 23
    decltype(&::thrdStop) thrdStop = nullptr;                    // 24
    decltype(&::GetHcSysInfo) GetHcSysInfo = nullptr;            // 26
    decltype(&::HcMakeDir) HcMakeDir = nullptr;                  // 28
    decltype(&::HcDelDir) HcDelDir = nullptr;                    // 29
    decltype(&::HcSetDir) HcSetDir = nullptr;                    // 30
    decltype(&::HcGetCurDir) HcGetCurDir = nullptr;              // 31
    decltype(&::HcRescue) HcRescue = nullptr;                    // 33
    decltype(&::thrdGetHcNum) thrdGetHcNum = nullptr;            // 34
    decltype(&::thrdSendMifToHc) thrdSendMifToHc = nullptr;      // 35
    decltype(&::thrdGetHcMif) thrdGetHcMif = nullptr;            // 36
    decltype(&::DelHcMif) DelHcMif = nullptr;                    // 37
    decltype(&::GetLastErrCode) GetLastErrCode = nullptr;        // 38
    decltype(&::ConvertLanguage) ConvertLanguage = nullptr;      // 39
    decltype(&::AdPortAndRate) AdPortAndRate = nullptr;          // 41
    decltype(&::TestHcLink) TestHcLink = nullptr;                // 50
    decltype(&::GetHcFileInfoEx) GetHcFileInfoEx = nullptr;      // 52
    decltype(&::GetHcNextFileInfoEx) GetHcNextFileInfoEx = nullptr; // 53

    /// Bound by name (outside the ordinal table); may stay null.
    decltype(&::hclink_set_message_hook) setMessageHook = nullptr;

private:
    void* m_handle = nullptr;
    QString m_error;
    QString m_path;
};

/// Ends the worker's transfer the way every Handbench window does:
/// thrdStop(0), then the worker's status record read (and not used).
void stopWorker(const HclinkApi& api);

} // namespace hb
