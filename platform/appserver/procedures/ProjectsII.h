#pragma once
// The project picker's list (PR_ProjectsQuery in its picker shape).

#include "platform/appserver/procedures/Registry.h"

namespace aq::server {

/// (company, from, to, name, address, operator, owner form, flag): the
/// projects of the company created within the days whose customer name and
/// address contain the texts, with their state's name.
CallResult projectPickList(ProcContext& ctx, const QVariantList& args);

} // namespace aq::server
