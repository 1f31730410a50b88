/*
 * Opens the library and fills the class's function pointers from its ordinal table. load() tries
 * its candidates in turn, then binds the numbered slots and gives up if a single ordinal is
 * absent, so a true result means that all the numbered exports were found. The message hook is
 * looked up by name and may be null. stopWorker() uses the bound slots and so needs a successful
 * load() first.
 */
#include "handbench/HclinkApi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace hb {

namespace {

const char kLibraryName[] = "libhclink.so";

// Looks up one ordinal and stores it under the slot's own function type. The cast is unchecked, so
// a number paired with the wrong slot would call a function with the wrong signature. Only the
// first absent ordinal is kept in missing.
template <typename F>
bool bind(void* (*byOrdinal)(int), int ordinal, F& slot, QString* missing)
{
    slot = reinterpret_cast<F>(byOrdinal(ordinal));
    if (!slot && missing->isEmpty())
        *missing = QString::number(ordinal);
    return slot != nullptr;
}

} // namespace

bool HclinkApi::load(const QString& path)
{
    // Once loaded, a further call succeeds at once and ignores its path.
    if (m_handle)
        return true;
    QStringList candidates;
    if (!path.isEmpty()) {
        candidates << path;
    } else {
        if (QCoreApplication::instance()) {
            const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kLibraryName));
            if (QFileInfo::exists(beside))
                candidates << beside;
        }
        // A name without a slash makes dlopen use the system's library search path.
        candidates << QLatin1String(kLibraryName);
    }
    QString reasons;
    for (const QString& c : candidates) {
        // The library and its worker live as long as the process: never unloaded.
        m_handle = ::dlopen(QFile::encodeName(c).constData(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle) {
            m_path = c;
            break;
        }
        // The loader's messages are joined with semicolons and reported only if no candidate
        // opens.
        if (const char* e = ::dlerror())
            reasons += (reasons.isEmpty() ? QString() : QStringLiteral("; ")) + QString::fromLocal8Bit(e);
    }
    if (!m_handle) {
        m_error = reasons;
        return false;
    }
    auto byOrdinal = reinterpret_cast<void* (*)(int)>(::dlsym(m_handle, "hclink_proc_by_ordinal"));
    if (!byOrdinal) {
        m_error = QStringLiteral("%1: no ordinal table (hclink_proc_by_ordinal)").arg(m_path);
        ::dlclose(m_handle);
        // A cleared handle makes isLoaded() false and lets a later load() start again.
        m_handle = nullptr;
        return false;
    }
    QString missing;
    bind(byOrdinal, 1, Receive_Byte, &missing);
    bind(byOrdinal, 2, Send_Byte, &missing);
    bind(byOrdinal, 3, ComInit, &missing);
    bind(byOrdinal, 4, ComRelease, &missing);
    bind(byOrdinal, 8, HcSetExitTime, &missing);
    bind(byOrdinal, 9, GetErrorMsg, &missing);
    bind(byOrdinal, 14, GetHcFile, &missing);
    bind(byOrdinal, 15, DelHcFile, &missing);
    bind(byOrdinal, 16, SetHcDateTime, &missing);
    bind(byOrdinal, 17, thrdSendFileToHc, &missing);
    bind(byOrdinal, 18, thrdGetHcFile, &missing);
    bind(byOrdinal, 19, thrdQueryStatus, &missing);
    bind(byOrdinal, 21, thrdQueryPercent, &missing);
    bind(byOrdinal, 22, thrdQueryPercent_Ex, &missing);
    bind(byOrdinal, 23, thrdQueryStatusEx, &missing);
    bind(byOrdinal, 24, thrdStop, &missing);
    bind(byOrdinal, 26, GetHcSysInfo, &missing);
    bind(byOrdinal, 28, HcMakeDir, &missing);
    bind(byOrdinal, 29, HcDelDir, &missing);
    bind(byOrdinal, 30, HcSetDir, &missing);
    bind(byOrdinal, 31, HcGetCurDir, &missing);
    bind(byOrdinal, 33, HcRescue, &missing);
    bind(byOrdinal, 34, thrdGetHcNum, &missing);
    bind(byOrdinal, 35, thrdSendMifToHc, &missing);
    bind(byOrdinal, 36, thrdGetHcMif, &missing);
    bind(byOrdinal, 37, DelHcMif, &missing);
    bind(byOrdinal, 38, GetLastErrCode, &missing);
    bind(byOrdinal, 39, ConvertLanguage, &missing);
    bind(byOrdinal, 41, AdPortAndRate, &missing);
    bind(byOrdinal, 50, TestHcLink, &missing);
    bind(byOrdinal, 52, GetHcFileInfoEx, &missing);
    bind(byOrdinal, 53, GetHcNextFileInfoEx, &missing);
    if (!missing.isEmpty()) {
        m_error = QStringLiteral("%1: ordinal %2 is missing").arg(m_path, missing);
        ::dlclose(m_handle);
        m_handle = nullptr;
        return false;
    }
    // Absence is no error here; HclinkPrompts tests the pointer before each use.
    setMessageHook = reinterpret_cast<decltype(setMessageHook)>(::dlsym(m_handle, "hclink_set_message_hook"));
    return true;
}

void stopWorker(const HclinkApi& api)
{
    api.thrdStop(0);
    ThrdStatus record{};
    api.thrdQueryStatusEx(&record);
}

} // namespace hb
