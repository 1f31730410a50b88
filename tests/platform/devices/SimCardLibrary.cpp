// libaq_simcard.so: a card reader library with both vendor families' calls
// (CardVendorApi.h) over one simulated reader per process. Tests load it by
// path, or link it into a program folder under the vendor's file names.

#include "platform/devices/CardVendorApi.h"
#include "tests/platform/devices/SimulatedCardReader.h"

#include <type_traits>

#define AQ_SIMCARD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
aq::test::SimulatedCardReader& device() {
    static aq::test::SimulatedCardReader d;
    return d;
}
} // namespace

AQ_SIMCARD_EXPORT aq::test::SimulatedCardReader* aq_simcard_device() {
    return &device();
}

AQ_SIMCARD_EXPORT int HCE300_Open(int port) {
    return device().hceOpen(port);
}
AQ_SIMCARD_EXPORT int HCE300_Close(void) {
    return device().hceClose();
}
AQ_SIMCARD_EXPORT int HCE300_Reset(int mode) {
    return device().hceReset(mode);
}
AQ_SIMCARD_EXPORT int HCE300_Read(int track, char* buffer) {
    return device().hceRead(track, buffer);
}
AQ_SIMCARD_EXPORT int HCE300_Write(int track, const char* data) {
    return device().hceWrite(track, data);
}
AQ_SIMCARD_EXPORT int Wcard(const char* port, char track, const char* data, const char* extra) {
    return device().wcard(port, track, data, extra);
}
AQ_SIMCARD_EXPORT int Rcard(const char* port, char track, char* buffer, void* reserved) {
    return device().rcard(port, track, buffer, reserved);
}

// The calls must keep the vendor's signatures.
static_assert(std::is_same_v<decltype(&HCE300_Open), HCE300_Open_fn>);
static_assert(std::is_same_v<decltype(&HCE300_Close), HCE300_Close_fn>);
static_assert(std::is_same_v<decltype(&HCE300_Reset), HCE300_Reset_fn>);
static_assert(std::is_same_v<decltype(&HCE300_Read), HCE300_Read_fn>);
static_assert(std::is_same_v<decltype(&HCE300_Write), HCE300_Write_fn>);
static_assert(std::is_same_v<decltype(&Wcard), Wcard_fn>);
static_assert(std::is_same_v<decltype(&Rcard), Rcard_fn>);
