#pragma once
// The bank editors, registered with the main window by their class names.

namespace aq {

class TMainFrm;
void registerBankWindows(TMainFrm& frame);

} // namespace aq
