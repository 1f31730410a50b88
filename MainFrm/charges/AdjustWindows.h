#pragma once
// Opens the adjustment documents and other charges from their main-window
// actions: CH_Forfeit (4011), CH_LF (4012), CH_OtherType (4015),
// CH_OtherMng (4016), CH_BadMng (4017).

namespace aq {

class TMainFrm;

void registerAdjustWindows(TMainFrm& frame);

} // namespace aq
