#pragma once
// The openers of the change orders by kind (the kind's function code, 2011
// to 2018): the customer enquiry and the task lists open an order read only
// through them. The kinds whose dialogs this program has register here; a
// kind without an opener is still listed, and opening it says that its
// window is not built yet.

#include "MainFrm/Common/PublicVar.h"

#include <QString>
#include <functional>

class QWidget;

namespace aq {

class TMainDM;
class MessageSeam;

namespace custorders {

/// Shows the order `recNo` of the kind in view mode, owned by `owner`.
using OrderOpener = std::function<void(TMainDM& dm, MessageSeam& messages, QWidget* owner, int recNo)>;

/// The opener that shows an order in its record dialog D, read only.
template <class D> OrderOpener viewDialog() {
    return [](TMainDM& dm, MessageSeam& messages, QWidget* owner, int recNo) {
        ShowEditDlg(messages, new D(dm, messages, owner), QStringLiteral("Q"), QStringLiteral("RecNo = %1").arg(recNo),
                    0);
    };
}

/// Adds or replaces the opener of a kind.
void registerOrderOpener(int kindCode, OrderOpener opener);
/// Whether the kind has an opener.
bool hasOrderOpener(int kindCode);
/// Opens the order through its kind's opener; without one tells the
/// operator "该单据的窗口尚未建立。" and answers false.
bool openOrder(int kindCode, TMainDM& dm, MessageSeam& messages, QWidget* owner, int recNo);

/// The openers of the kinds built so far (basic data 2011, water-use kinds
/// 2012, bill kind 2013); called once by the windows' registration.
void registerBuiltInOrderOpeners();

} // namespace custorders
} // namespace aq
