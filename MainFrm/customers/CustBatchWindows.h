#pragma once
// Opens the meter files manager's windows from the main window's actions:
// the customer counts (2008) and a meter's reading history (2010004).

namespace aq {

class TMainFrm;

void registerCustBatchWindows(TMainFrm& frame);

} // namespace aq
