/*
 * Maps each result code to a fixed text with static lifetime, which callers must not free.
 */
#include "links/common/LinkResult.h"

namespace aq::link {

const char *linkResultName(LinkResult r)
{
    switch (r) {
    case LinkResult::Ok: return "ok";
    case LinkResult::Arg: return "bad argument";
    case LinkResult::OsFail: return "system failure";
    case LinkResult::Timeout: return "time-out";
    case LinkResult::Protocol: return "protocol error";
    case LinkResult::Unsupported: return "not supported";
    case LinkResult::Aborted: return "aborted";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

} // namespace aq::link
