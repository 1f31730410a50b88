#pragma once

namespace aq {

class TMainFrm;

/// Registers the reading periphery windows (reading progress, supply statistics) with the main window.
void registerPeripheryWindows(TMainFrm& frame);

} // namespace aq
