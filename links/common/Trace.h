#pragma once
/**
 * @file Trace.h
 * Off-by-default tracing of the link libraries.
 *
 * AQ_LINK_TRACE switches it on: "1" or "all" for every library, else a
 * comma-separated list of library names ("hclink,rdrlink"). Lines go to the
 * file named by AQ_LINK_TRACE_FILE (appended) or to standard error.
 */

#include <cstddef>

namespace aq::link {

/** Whether tracing is on for library @p lib. */
bool traceOn(const char *lib);

/** One trace line "lib: text" (printf format), when tracing is on for @p lib. */
void tracef(const char *lib, const char *format, ...) __attribute__((format(printf, 2, 3)));

/** One trace line with @p what and the bytes in hexadecimal (at most 64 shown). */
void traceBytes(const char *lib, const char *what, const void *data, size_t length);

} // namespace aq::link
