#pragma once

namespace aq {

class TMainFrm;

/// Registers the reading periphery windows (supply statistics) with the main window.
void registerPeripheryWindows(TMainFrm& frame);

} // namespace aq
