/*
 * Lets the operator pick one cashier from the company's cached list and hands back the code. The
 * list is loaded once, in the constructor; the caller runs the dialog and reads toller() after it
 * is accepted.
 */
#include "MainFrm/customers/CM_EditFiles_TollerDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {

TCM_EditFiles_TollerDlgFrm::TCM_EditFiles_TollerDlgFrm(TMainDM& dm, MessageSeam&, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CM_EditFiles_TollerDlgFrm"));
    setWindowTitle(QStringLiteral("分配收费员"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("请选择收费员..."), this));
    auto* form = new QFormLayout;
    dxLookupEdit1 = new QComboBox(this);
    dxLookupEdit1->setToolTip(QStringLiteral("注意：新收费员为空，表示除清符合条件的收费员。"));
    form->addRow(QStringLiteral("新收费员"), dxLookupEdit1);
    outer->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确认"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    // The dataset lives only as long as the constructor; afterwards the choice is read from the
    // combo box's own items. The cache file is picked by the current company's code, trimmed so
    // that padding does not end up in the file name.
    ClientDataSet tollers;
    custfiles::loadCacheFile(dm, tollers, custfiles::cacheName("V_Toller_", dm.vars().CurCompCode.trimmed()));
    custfiles::fillCodes(dxLookupEdit1, tollers, QStringLiteral("suUserCode"), QStringLiteral("suUserName"));
}

// Without a current item currentData() is an invalid variant, which toString() turns into an empty
// string.
QString TCM_EditFiles_TollerDlgFrm::toller() const { return dxLookupEdit1->currentData().toString().trimmed(); }

} // namespace aq
