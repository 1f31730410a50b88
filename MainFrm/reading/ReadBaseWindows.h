#pragma once
// Opens the meter reading base data windows from the main window's actions
// (readers' books 3002, reading order 3003, cycles 3004, supply sources 3006, the reading list 3025).

namespace aq {

class TMainFrm;

void registerReadBaseWindows(TMainFrm& frame);

} // namespace aq
