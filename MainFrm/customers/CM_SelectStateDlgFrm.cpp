/*
 * Sets up the shared tick list for meter states, with the caller's dataset as its rows and
 * SelectedStateNames as a reference to the base class's result.
 */
#include "MainFrm/customers/CM_SelectStateDlgFrm.h"

#include "platform/grid/DBGrid.h"

#include <QGroupBox>
#include <QLabel>

namespace aq {

TCM_SelectStateDlgFrm::TCM_SelectStateDlgFrm(TMainDM& dm, MessageSeam& messages, ClientDataSet* states,
                                             QWidget* parent)
    : custfiles::TTickListDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_SelectStateDlgFrm"));
    setWindowTitle(QStringLiteral("选择水表状态"));
    FormCreate();
    GroupBox1->setTitle(QStringLiteral("选择水表异常状态："));
    m_notice = QStringLiteral("   请选择水表状态!  ");
    // StateName, not StateCode, is the field collected, so callers get display names and must
    // compare against names.
    setList(states, QStringLiteral("selected"), QStringLiteral("StateName"));
    dxDBGrid1->addColumn(QStringLiteral("selected"), QStringLiteral("选择"), 40);
    dxDBGrid1->addColumn(QStringLiteral("StateCode"), QStringLiteral("状态代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("StateName"), QStringLiteral("状态名称"), 160);
}

} // namespace aq
