#pragma once
// Opens the late-fee calculation dialog from the main window's action
// RE_LFCalc (3024). The arrears picker TCH_WRQueryDlgFrm has no action: the
// adjustment windows create it.

namespace aq {

class TMainFrm;

void registerLateFeeWindows(TMainFrm& frame);

} // namespace aq
