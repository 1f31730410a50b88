/*
 * Asks for confirmation, collects the recycle-bin customers of ClearArea and clears them one at a
 * time through the inherited walk. ClearArea has to be set by the caller before run(), as the list
 * of customers is taken from it.
 */
#include "MainFrm/customers/CM_ClearFilesDlgFrm.h"

#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_MeterFilesMngFrm.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace aq {

TCM_ClearFilesDlgFrm::TCM_ClearFilesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TBatchRunDlg(dm, messages, QStringLiteral("清空回收站"), QStringLiteral("清除已删除的用户档案..."), parent) {
    setObjectName(QStringLiteral("CM_ClearFilesDlgFrm"));
    auto* box = new QGroupBox(QStringLiteral("选项:"), this);
    auto* row = new QHBoxLayout(box);
    option0 = new QRadioButton(QStringLiteral("仅用户档案"), box);
    option1 = new QRadioButton(QStringLiteral("用户所有相关信息"), box);
    option0->setChecked(true);
    row->addWidget(option0);
    row->addWidget(option1);
    body->addWidget(box);
    Label13->setText(QStringLiteral("正在删除:"));
}

void TCM_ClearFilesDlgFrm::run() {
    if (m_msg.ask(QStringLiteral("系统提示"), QStringLiteral("此操作不可逆转,确定本次操作吗?"), MsgButtons::OkCancel,
                  MsgIcon::Information) != MsgAnswer::Ok)
        return;
    // Reset only after the confirmation, so a cancelled prompt leaves the flag and the bar as they
    // were.
    Stop = false;
    ProgressBar1->setValue(0);
    const QStringList customers = custbatch::recycleBinCustomers(m_dm, ClearArea);
    // Read once before the walk, so the whole run uses the same option: 1 for all related
    // information, 0 for the file alone.
    const int option = option1->isChecked() ? 1 : 0;
    walk(int(customers.size()), [&](int i) { return customers[i] + QStringLiteral("的用户档案"); },
         [&](int i) {
             // The log entry is written only after ClearFile reports success.
             if (!ClearFile(m_dm, customers[i], option))
                 return false;
             AddLog(m_dm, QStringLiteral("2010025"), QStringLiteral("清除用户档案:[") + customers[i] + u']');
             return true;
         });
}

} // namespace aq
