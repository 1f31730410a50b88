/*
 * Keeps one map from kind code to opener for the whole program. openOrder finds the kind's entry
 * and runs it, so a kind must be registered before its orders can be shown.
 */
#include "MainFrm/customers/CustOrderOpeners.h"

#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/customers/CM_BillChangesDlgFrm.h"
#include "MainFrm/customers/CM_EditInfoDlgFrm.h"
#include "MainFrm/customers/CM_KindChangesDlgFrm.h"

#include <QHash>

namespace aq::custorders {

namespace {

// A static inside the function is built on first use, so registering does not depend on the order
// in which globals are initialised.
QHash<int, OrderOpener>& openers() {
    static QHash<int, OrderOpener> map;
    return map;
}

} // namespace

void registerOrderOpener(int kindCode, OrderOpener opener) { openers().insert(kindCode, std::move(opener)); }

bool hasOrderOpener(int kindCode) { return openers().contains(kindCode); }

bool openOrder(int kindCode, TMainDM& dm, MessageSeam& messages, QWidget* owner, int recNo) {
    const auto it = openers().constFind(kindCode);
    // An empty std::function counts as no opener, because calling it would throw.
    if (it == openers().cend() || !*it) {
        ShowHint(messages, QStringLiteral("该单据的窗口尚未建立。"));
        return false;
    }
    (*it)(dm, messages, owner, recNo);
    return true;
}

void registerBuiltInOrderOpeners() {
    registerOrderOpener(2011, viewDialog<TCM_EditInfoDlgFrm>());
    registerOrderOpener(2012, viewDialog<TCM_KindChangesDlgFrm>());
    registerOrderOpener(2013, viewDialog<TCM_BillChangesDlgFrm>());
}

} // namespace aq::custorders
