/*
 * Works out the cashier windows' print switches and water box contents from settings and counters,
 * and applies the current numbers an operator types. setInvNo gathers up to three numbers into one
 * table, each with its range and messages, checks the whole table, and only then writes to
 * CommonVar, through the pointers waterRange picks for water and by field for the other two.
 * Nothing is kept between calls.
 */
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

// The water number's range and texts by the operator's bill type: 0 the
// water invoices, 1 the water receipts, 2 the VAT invoices; any other type
// has no water number to check.
struct WaterRange {
    int* current = nullptr;
    int* left = nullptr;
    int first = 0, last = 0;
    const char* tooHigh = nullptr;
    const char* outside = nullptr;
};

// The pointers lead into v itself, so a write through them changes the operator's counters, while
// first and last are copies taken at the call.
WaterRange waterRange(CommonVar& v) {
    switch (v.InvBillType) {
    case 0:
        return {&v.WRInvCurr, &v.WRInvLeft, v.WRInvBegin, v.WRInvEnd, "当前水费发票号码不正确,请输入有效的号码!",
                "当前水费发票号码不正确,请输入起止号码中间的号码!"};
    case 1:
        return {&v.WRBillCurr, &v.WRBillLeft, v.WRBillBegin, v.WRBillEnd, "当前水费收据号码不正确,请输入有效的号码!",
                "当前水费收据号码不正确,请输入起止号码中间的号码!"};
    case 2:
        return {&v.ZZInvCurr, &v.ZZInvLeft, v.ZZInvBegin, v.ZZInvEnd, "当前增值税号码不正确,请输入有效的号码!",
                "当前增值税号码不正确,请输入起止号码中间的号码!"};
    default:
        return {};
    }
}

} // namespace

QString setInvNo(CommonVar& v, const Typed& t) {
    const WaterRange water = waterRange(v);
    const Check checks[] = {
        {t.printWater && water.current ? t.water : std::nullopt, water.first, water.last, water.tooHigh,
         water.outside},
        {t.printAdministrative ? t.administrative : std::nullopt, v.PRInvBegin, v.PRInvEnd,
         "当前行政事业发票号码不正确,请输入有效的起止号码!", "当前行政事业发票号码不正确,请输入起止号码中间的号码!"},
        {t.printPublicUtility ? t.publicUtility : std::nullopt, v.WSInvBegin, v.WSInvEnd,
         "当前公用事业发票号码不正确,请输入有效的起止号码!", "当前公用事业发票号码不正确,请输入起止号码中间的号码!"},
    };
    // All numbers are checked before one is stored, so a failure leaves v as it was. Both bounds
    // are inclusive: with a range of 100 to 199, 200 answers tooHigh, 99 answers outside, and 100
    // and 199 pass.
    for (const Check& c : checks) {
        if (!c.value)
            continue;
        if (*c.value > c.last)
            return QString::fromUtf8(c.tooHigh);
        if (*c.value < c.first)
            return QString::fromUtf8(c.outside);
    }
    // A value here implies that water.current is set, because the table drops the number when
    // waterRange finds no counter. The indexes 0, 1 and 2 follow the table's order.
    if (checks[0].value) {
        *water.current = *checks[0].value;
        *water.left = AppSettings::leftInRange(water.first, water.last, *water.current, *water.left);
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
