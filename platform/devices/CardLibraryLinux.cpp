// Loading a vendor library on Linux: dlopen with every symbol resolved at
// once and kept local to the library, so its names cannot shadow ours.

#include "platform/devices/CardLibrary.h"

#include <QFile>
#include <dlfcn.h>

namespace aq::devices {

namespace {

QString lastDlError() {
    const char* e = ::dlerror();
    return e ? QString::fromLocal8Bit(e) : QString();
}

// One symbol; false (with the reason in *error) when the library lacks it.
template <class Fn>
bool resolve(void* handle, const char* symbol, const QString& library, Fn* out, QString* error) {
    ::dlerror();
    void* p = ::dlsym(handle, symbol);
    if (!p) {
        *error = QStringLiteral("读卡器程序库 %1 缺少函数 %2，请安装读卡器厂商提供的程序库。")
                     .arg(library, QString::fromLatin1(symbol));
        return false;
    }
    *out = reinterpret_cast<Fn>(p);
    return true;
}

} // namespace

CardReader::Library::~Library() {
    if (handle)
        ::dlclose(handle);
}

std::unique_ptr<CardReader> loadCardReader(const CardSettings& settings, const QString& libraryPath,
                                           QString* error) {
    error->clear();
    auto library = std::make_unique<CardReader::Library>();
    ::dlerror();
    library->handle = ::dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library->handle) {
        *error = QStringLiteral("无法加载读卡器程序库 %1（%2），请安装读卡器厂商提供的程序库。")
                     .arg(libraryPath, lastDlError());
        return nullptr;
    }
    void* h = library->handle;
    bool ok;
    if (settings.family() == CardFamily::CkTool) {
        CkToolFunctions& f = library->ck;
        ok = resolve(h, "Wcard", libraryPath, &f.wcard, error) &&
             resolve(h, "Rcard", libraryPath, &f.rcard, error);
    } else {
        HceFunctions& f = library->hce;
        ok = resolve(h, "HCE300_Open", libraryPath, &f.open, error) &&
             resolve(h, "HCE300_Close", libraryPath, &f.close, error) &&
             resolve(h, "HCE300_Reset", libraryPath, &f.reset, error) &&
             resolve(h, "HCE300_Read", libraryPath, &f.read, error) &&
             resolve(h, "HCE300_Write", libraryPath, &f.write, error);
    }
    if (!ok)
        return nullptr;
    return std::unique_ptr<CardReader>(new CardReader(settings, std::move(library)));
}

} // namespace aq::devices
