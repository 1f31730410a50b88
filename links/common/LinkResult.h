#pragma once
/**
 * @file LinkResult.h
 * The one small result enum used inside every link library. Exports map it
 * to their own integer codes; it never crosses the C ABI itself.
 */

namespace aq::link {

enum class LinkResult {
    Ok = 0,       ///< done
    Arg,          ///< a bad argument from the caller (null pointer, bad rate, text too long)
    OsFail,       ///< the operating system refused (open, ioctl, read, write, file)
    Timeout,      ///< nothing (or not enough) arrived in time
    Protocol,     ///< the peer said something we do not accept (bad check, wrong echo)
    Unsupported,  ///< the operation is not available here
    Aborted,      ///< the caller's abort flag stopped the operation
};

/** Short English name of a result, for traces and test messages. */
const char *linkResultName(LinkResult r);

} // namespace aq::link
