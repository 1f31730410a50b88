// The old protocol generation. Its frames, commands and workers come in a
// later step; until then its probe finds no handheld, so detection reports
// "no handheld" when the new generation does not answer.
#include "links/hclink/internal.h"

namespace aq::hclink::old {

bool probe()
{
    return false;
}

} // namespace aq::hclink::old
