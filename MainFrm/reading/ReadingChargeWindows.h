#pragma once
// Registers the reading management windows (entry grid, data management,
// batch operations on books, abnormal reading approval) with the main window.

namespace aq {

class TMainFrm;
void registerReadingChargeWindows(TMainFrm& frame);

} // namespace aq
