/*
 * Lets the operator pick a target book in a grid and one of two options, then moves the customers
 * in Customers there one at a time. The opener fills Customers with number and current book, and
 * may preselect a target through chooseBook. The grid and run() share the cursor of cdsAreaBook,
 * so the highlighted row is the target. After the confirmation, run() hands the loop to walk() and
 * logs each successful move.
 */
#include "MainFrm/customers/CM_MoveFilesDlgFrm.h"

#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_MeterFilesMngFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QHBoxLayout>
#include <QRadioButton>

namespace aq {

TCM_MoveFilesDlgFrm::TCM_MoveFilesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TBatchRunDlg(dm, messages, QStringLiteral("批量移动区册"), QStringLiteral("请选择目标区册..."), parent) {
    setObjectName(QStringLiteral("CM_MoveFilesDlgFrm"));
    cdsAreaBook = new ClientDataSet(this);
    dxDBGrid1 = new DBGrid(this);
    dxDBGrid1->setDataSet(cdsAreaBook);
    dxDBGrid1->addColumn(QStringLiteral("AreaBook"), QStringLiteral("区册号"), 90);
    dxDBGrid1->addColumn(QStringLiteral("BookName"), QStringLiteral("册名"), 140);
    dxDBGrid1->addColumn(QStringLiteral("coCompanyName"), QStringLiteral("所属公司"), 140);
    dxDBGrid1->setKeyField(QStringLiteral("AreaBook"));
    body->addWidget(dxDBGrid1, 1);
    auto* box = new QGroupBox(QStringLiteral("选项:"), this);
    auto* row = new QHBoxLayout(box);
    option0 = new QRadioButton(QStringLiteral("仅用户档案"), box);
    option1 = new QRadioButton(QStringLiteral("历史相关信息"), box);
    option0->setChecked(true);
    row->addWidget(option0);
    row->addWidget(option1);
    body->addWidget(box);
    custbatch::openBooks(m_dm, *cdsAreaBook);
}

// The scan moves the dataset cursor itself, so a match leaves the target selected for run(). A
// miss also moves the cursor, so the earlier selection is not kept when this returns false.
bool TCM_MoveFilesDlgFrm::chooseBook(const QString& areaBook) {
    for (cdsAreaBook->first(); !cdsAreaBook->eof(); cdsAreaBook->next())
        if (cdsAreaBook->fieldByName(QStringLiteral("AreaBook")).asString().trimmed() == areaBook)
            return true;
    return false;
}

void TCM_MoveFilesDlgFrm::run() {
    if (!cdsAreaBook->isActive() || cdsAreaBook->isEmpty())
        return;
    // Target and name are copied before the question and the loop, so the whole batch uses one
    // book even if the cursor moves later.
    const QString target = cdsAreaBook->fieldByName(QStringLiteral("AreaBook")).asString().trimmed();
    const QString name = cdsAreaBook->fieldByName(QStringLiteral("BookName")).asString().trimmed();
    if (m_msg.ask(QStringLiteral("系统提示"), QStringLiteral("确定要将用户移动到") + name + QStringLiteral("本次操作吗?"),
                  MsgButtons::OkCancel, MsgIcon::Information) != MsgAnswer::Ok)
        return;
    Stop = false;
    ProgressBar1->setValue(0);
    const int option = option1->isChecked() ? 1 : 0;
    // The first callback gives the text for customer i, the second does the move and returns false
    // when MoveFiles fails, before any log entry is written. For customer C1 in book 0101 and
    // target 0102, the log names C1, 0101 and 0102.
    walk(int(Customers.size()), [&](int i) { return Customers[i].first + QStringLiteral("的用户档案"); },
         [&](int i) {
             const auto& [cust, from] = Customers[i];
             if (!MoveFiles(m_dm, cust, target, option))
                 return false;
             AddLog(m_dm, QStringLiteral("2010027"),
                    QStringLiteral("移动用户档案[%1]:从原区册:[%2]到新区册:[%3]").arg(cust, from, target));
             return true;
         });
}

} // namespace aq
