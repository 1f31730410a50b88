#pragma once
// Registers the reading windows with the main window's actions.

namespace aq {

class TMainFrm;
void registerReadingWindows(TMainFrm& frame);

} // namespace aq
