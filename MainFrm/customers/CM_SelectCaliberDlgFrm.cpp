/*
 * Sets up the shared tick list for calibers: the dataset comes from the caller, and the base class
 * gathers the ticked names into the result that SelectedCaliberNames refers to.
 */
#include "MainFrm/customers/CM_SelectCaliberDlgFrm.h"

#include "platform/grid/DBGrid.h"

#include <QGroupBox>

namespace aq {

TCM_SelectCaliberDlgFrm::TCM_SelectCaliberDlgFrm(TMainDM& dm, MessageSeam& messages, ClientDataSet* calibers,
                                                 QWidget* parent)
    : custfiles::TTickListDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_SelectCaliberDlgFrm"));
    setWindowTitle(QStringLiteral("选择水表口径"));
    FormCreate();
    GroupBox1->setTitle(QStringLiteral("选择水表口径："));
    m_notice = QStringLiteral("   请选择水表口径!  ");
    // The first name is the tick field, the second the field whose text is collected; ticking DN15
    // and DN20 gives "DN15;DN20;". Both must match fields of the caller's dataset.
    setList(calibers, QStringLiteral("Selected"), QStringLiteral("CaliberName"));
    dxDBGrid1->addColumn(QStringLiteral("Selected"), QStringLiteral("选择"), 40);
    dxDBGrid1->addColumn(QStringLiteral("CaliberCode"), QStringLiteral("型号代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("CaliberName"), QStringLiteral("型号名称"), 120);
    dxDBGrid1->addColumn(QStringLiteral("Diameter"), QStringLiteral("表径规格"), 70);
    dxDBGrid1->addColumn(QStringLiteral("MaxTon"), QStringLiteral("最大示值"), 80);
}

} // namespace aq
