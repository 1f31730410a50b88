#pragma once
// The counter's windows, registered with the main window by their class names.

namespace aq {

class TMainFrm;
void registerCounterWindows(TMainFrm& frame);

} // namespace aq
