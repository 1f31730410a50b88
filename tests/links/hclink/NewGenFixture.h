#pragma once
// A new-generation handheld with its file system, reached over a serial
// pseudo-terminal or over the in-process USB pipe, and the library (linked
// statically) pointed at it.
#include "links/common/LinkTime.h"
#include "links/common/MessageHook.h"
#include "links/hclink/NewGen.h"
#include "links/hclink/UsbTransport.h"
#include "links/hclink/hclink.h"
#include "links/hclink/internal.h"
#include "tests/links/hclink/FakeUsbDevice.h"
#include "tests/links/hclink/TestFiles.h"
#include "tests/sim/common/PtyPair.h"
#include "tests/sim/hclink/NewGenDisk.h"
#include "tests/sim/hclink/NewGenHandheld.h"
#include "tests/sim/hclink/NewGenUsbPipe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace hctest {

using aq::sim::FakeUsbDevice;
using aq::sim::NewGenDisk;
using aq::sim::NewGenHandheld;
using aq::sim::NewGenUsbPipe;

enum class Wire { Serial, Usb };

inline std::string wireName(const ::testing::TestParamInfo<Wire> &info)
{
    return info.param == Wire::Serial ? "Serial" : "Usb";
}

inline std::vector<uint8_t> pattern(size_t n, unsigned seed = 7)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * seed + i / 251);
    return v;
}

class NewGenLink {
public:
    void start(Wire wire)
    {
        m_wire = wire;
        const char *base = std::getenv("AQ_TEST_TMP");
        dir = (std::filesystem::path(base ? base : "/tmp")
               / ("hclink-newgen-" + std::to_string(::getpid()) + "-" + std::to_string(++s_counter)))
                  .string();
        std::filesystem::create_directories(dir);
        // Short protocol waits; the link test keeps a reply time that a busy machine still meets.
        ::setenv("AQ_LINK_TIME_SCALE", "0.2", 1);
        ::setenv("AQ_LINK_PROFILE_DIR", dir.c_str(), 1);
        std::ofstream(dir + "/hclink.ini") << "[INFO]\r\nlanguage=english\r\nadapttime=1500\r\n";
        auto &l = aq::hclink::lib();
        l.linkMode = 3;
        l.linkRate = 115200;
        if (wire == Wire::Serial) {
            std::string err;
            ASSERT_TRUE(pty.open(&err)) << err;
            ::setenv("AQ_LINK_COM1", pty.slavePath().c_str(), 1);
            for (int i = 2; i <= 4; ++i)
                ::setenv(("AQ_LINK_COM" + std::to_string(i)).c_str(), "/nonexistent/tty", 1);
            unplugged.faults().unplugged = true;
            aq::hclink::setUsbDevice(std::make_shared<FakeUsbDevice>(unplugged));
            hh = std::make_unique<NewGenHandheld>(pty);
            l.linkPort = 1;
        } else {
            for (int i = 1; i <= 4; ++i)
                ::setenv(("AQ_LINK_COM" + std::to_string(i)).c_str(), "/nonexistent/tty", 1);
            aq::hclink::setUsbDevice(std::make_shared<FakeUsbDevice>(pipe));
            hh = std::make_unique<NewGenHandheld>(pipe);
            l.linkPort = 0;
        }
        aq::hclink::loadSettings();
        aq::hclink::loadMessages();
        disk = std::make_unique<NewGenDisk>(*hh);
        aq::link::messageHook().setHeadlessAnswer(aq::link::kAnswerNo);
        ::chdir(dir.c_str());
        sim.start([this](const std::atomic<bool> &stop) { hh->serve(stop); });
    }

    void stop()
    {
        aq::hclink::newgen::waitForWorker(aq::link::scaledMs(60000));
        sim.stop();
        aq::hclink::closeLink();
        aq::hclink::finishOk();
        aq::hclink::setUsbDevice(nullptr);
        ::chdir("/");
        std::filesystem::remove_all(dir);
        ::unsetenv("AQ_LINK_TIME_SCALE");
        for (int i = 1; i <= 4; ++i)
            ::unsetenv(("AQ_LINK_COM" + std::to_string(i)).c_str());
    }

    bool onUsb() const { return m_wire == Wire::Usb; }

    /**
     * After a transfer the PC broke off, the handheld may still repeat its
     * last frame for a while before it gives up; wait (bounded) until it
     * listens for commands again.
     */
    bool handheldListens()
    {
        aq::link::Deadline bound(aq::link::scaledMs(30000));
        while (!hh->idle() && !bound.expired())
            std::this_thread::yield();
        return hh->idle();
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }

    /** Polls the worker the way its callers do, with a bound; the final status. */
    uint32_t pollToEnd(std::vector<uint32_t> *percents = nullptr)
    {
        // The worker signals its end; the polling only samples what a caller would see.
        for (int i = 0; i < 100000; ++i) {
            uint32_t s = thrdQueryStatus();
            if (percents)
                percents->push_back(thrdQueryPercent());
            if (s != HCLINK_STATUS_RUNNING)
                return s;
            if (aq::hclink::newgen::waitForWorker(20))
                return thrdQueryStatus();
        }
        return HCLINK_STATUS_RUNNING;
    }

    std::string dir;
    aq::sim::PtyPair pty;
    NewGenUsbPipe pipe;
    NewGenUsbPipe unplugged;
    std::unique_ptr<NewGenHandheld> hh;
    std::unique_ptr<NewGenDisk> disk;
    aq::sim::SimThread sim;

private:
    Wire m_wire = Wire::Serial;
    static inline int s_counter = 0;
};

/** A parameterised fixture: every test runs over the serial line and over USB. */
class NewGenTest : public ::testing::TestWithParam<Wire>, public NewGenLink {
protected:
    void SetUp() override { start(GetParam()); }
    void TearDown() override { stop(); }
};

} // namespace hctest
