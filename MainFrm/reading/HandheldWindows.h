#pragma once
// Registers the handheld download and upload wizards with the main window.

namespace aq {

class TMainFrm;
void registerHandheldWindows(TMainFrm& frame);

} // namespace aq
