#pragma once
// Opens the customer-file windows from the main window's actions (areas
// 2001, books 2002, calibers 2005, suppliers 2006, sub-areas 2007).

namespace aq {

class TMainFrm;

void registerCustFileWindows(TMainFrm& frame);

} // namespace aq
