#pragma once
// Inside the device layer only: a loaded vendor library and its calls. The
// loading itself is platform code (CardLibraryLinux.cpp).

#include "platform/devices/CardReader.h"

namespace aq::devices {

struct CardReader::Library {
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library(); ///< lets go of the library

    void* handle = nullptr;
    HceFunctions hce;   ///< resolved for the default family
    CkToolFunctions ck; ///< resolved for "GHE-714"
};

} // namespace aq::devices
