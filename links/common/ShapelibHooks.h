#pragma once
/**
 * @file ShapelibHooks.h
 * shapelib's file hooks for the link libraries that read and write dBASE
 * tables. shapelib reports its errors through a hook that by default writes
 * to the host's standard error; these hooks send the reports to the
 * library's trace instead.
 *
 * Header only: the libraries that include it link shapelib themselves.
 */

#include "links/common/Trace.h"

#include <shapefil.h>

namespace aq::link {

/**
 * shapelib's default file hooks with its error reports traced as "shapelib: text"
 * under the library name @p Lib.
 * @tparam Lib the library's trace name: a character array of static storage
 *             (one set of hooks per library).
 * @return hooks for DBFOpenLL and DBFCreateLL; they live as long as the process.
 */
template <const char *Lib>
SAHooks *quietShapelibHooks()
{
    static SAHooks hooks = [] {
        SAHooks h;
        SASetupDefaultHooks(&h);
        h.Error = [](const char *message) { tracef(Lib, "shapelib: %s", message ? message : ""); };
        return h;
    }();
    return &hooks;
}

} // namespace aq::link
