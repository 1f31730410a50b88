#pragma once
// Registers the meter orders' lists, the editors opened alone and the
// field-work wizards with the main window.

namespace aq {

class TMainFrm;

void registerMeterOrderWindows(TMainFrm& frame);

} // namespace aq
