// Process attach and detach of the shared library.
#include "links/hclink/internal.h"

namespace {

__attribute__((constructor)) void hclinkAttach()
{
    try {
        aq::hclink::attach();
    } catch (...) {
        // Loading never fails: the library runs with its built-in texts.
    }
}

__attribute__((destructor)) void hclinkDetach()
{
    try {
        aq::hclink::detach();
    } catch (...) {
    }
}

} // namespace
