#include "MainFrm/bank/BankWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/bank/BK_BanksFrm.h"
#include "MainFrm/bank/BK_FlagsFrm.h"
#include "MainFrm/bank/BK_FormatInFrm.h"
#include "MainFrm/bank/BK_FormatOutFrm.h"

namespace aq {

void registerBankWindows(TMainFrm& frame) {
    registerChildWindow<TBK_BanksFrm>(frame, "TBK_BanksFrm");
    registerChildWindow<TBK_FormatOutFrm>(frame, "TBK_FormatOutFrm");
    registerChildWindow<TBK_FormatInFrm>(frame, "TBK_FormatInFrm");
    registerChildWindow<TBK_FlagsFrm>(frame, "TBK_FlagsFrm");
}

} // namespace aq
