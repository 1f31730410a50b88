#include "MainFrm/counter/InvNoBlock.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"

namespace aq::invno {

Switch printSwitch(bool invMng, bool kindParam, bool stored) {
    if (!invMng || !kindParam)
        return {};
    return {true, stored};
}

std::optional<Shown> waterShown(const CommonVar& v) {
    if (v.InvBillType == 0)
        return Shown{QStringLiteral("水费发票"), v.WRInvCurr, v.WRInvLeft};
    if (v.InvBillType == 1)
        return Shown{QStringLiteral("水费收据"), v.WRBillCurr, v.WRBillLeft};
    return std::nullopt;
}

namespace {

struct Check {
    std::optional<int> value;
    int first, last;
    const char* tooHigh;
    const char* outside;
};

} // namespace

QString setInvNo(CommonVar& v, const Typed& t) {
    const bool receipts = v.InvBillType == 1;
    const Check checks[] = {
        {t.printWater ? t.water : std::nullopt, receipts ? v.WRBillBegin : v.WRInvBegin,
         receipts ? v.WRBillEnd : v.WRInvEnd, "当前水费发票号码不正确,请输入有效的号码!",
         "当前水费发票号码不正确,请输入起止号码中间的号码!"},
        {t.printAdministrative ? t.administrative : std::nullopt, v.PRInvBegin, v.PRInvEnd,
         "当前行政事业发票号码不正确,请输入有效的起止号码!", "当前行政事业发票号码不正确,请输入起止号码中间的号码!"},
        {t.printPublicUtility ? t.publicUtility : std::nullopt, v.WSInvBegin, v.WSInvEnd,
         "当前公用事业发票号码不正确,请输入有效的起止号码!", "当前公用事业发票号码不正确,请输入起止号码中间的号码!"},
    };
    for (const Check& c : checks) {
        if (!c.value)
            continue;
        if (*c.value > c.last)
            return QString::fromUtf8(c.tooHigh);
        if (*c.value < c.first)
            return QString::fromUtf8(c.outside);
    }
    if (checks[0].value) {
        int& cur = receipts ? v.WRBillCurr : v.WRInvCurr;
        int& left = receipts ? v.WRBillLeft : v.WRInvLeft;
        cur = *checks[0].value;
        left = AppSettings::leftInRange(checks[0].first, checks[0].last, cur, left);
    }
    if (checks[1].value) {
        v.PRInvCurr = *checks[1].value;
        v.PRInvLeft = AppSettings::leftInRange(v.PRInvBegin, v.PRInvEnd, v.PRInvCurr, v.PRInvLeft);
    }
    if (checks[2].value) {
        v.WSInvCurr = *checks[2].value;
        v.WSInvLeft = AppSettings::leftInRange(v.WSInvBegin, v.WSInvEnd, v.WSInvCurr, v.WSInvLeft);
    }
    return QString();
}

} // namespace aq::invno
