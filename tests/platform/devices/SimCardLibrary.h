#pragma once
// Tests' hold on libaq_simcard.so: loads it by the path the build gives
// (AQ_SIMCARD_PATH) and hands out its simulated reader, cleared. While the
// hold lives, a reader loaded from the same file (also through a link under
// a vendor's file name) speaks to the same simulator.

#include "tests/platform/devices/SimulatedCardReader.h"

#include <QString>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace aq::test {

class SimCardLibrary {
public:
    SimCardLibrary() {
        m_handle = ::dlopen(AQ_SIMCARD_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_handle, nullptr) << ::dlerror();
        if (!m_handle)
            return;
        auto fn = reinterpret_cast<SimCardDeviceFn>(::dlsym(m_handle, kSimCardDeviceSymbol));
        EXPECT_NE(fn, nullptr);
        m_device = fn ? fn() : nullptr;
        if (m_device)
            m_device->clear();
    }
    ~SimCardLibrary() {
        if (m_handle)
            ::dlclose(m_handle);
    }
    SimCardLibrary(const SimCardLibrary&) = delete;
    SimCardLibrary& operator=(const SimCardLibrary&) = delete;

    static QString path() { return QStringLiteral(AQ_SIMCARD_PATH); }
    bool loaded() const { return m_device != nullptr; }
    SimulatedCardReader& device() { return *m_device; }

private:
    void* m_handle = nullptr;
    SimulatedCardReader* m_device = nullptr;
};

} // namespace aq::test
