/*
 * Lists the meter suppliers and provides the dialog that edits one. The constructor ties the
 * detail data set to CM_Suppliers and fills the tool bar.
 */
#include "MainFrm/customers/CM_SuppliersFrm.h"

#include "MainFrm/customers/CM_SuppliersDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QToolBar>

namespace aq {

TCM_SuppliersFrm::TCM_SuppliersFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_SuppliersFrm"));
    setWindowTitle(QStringLiteral("水表厂商"));
    cdsDetail->setStatement(QStringLiteral("CM_Suppliers"));
    dxDBGrid1->addColumn(QStringLiteral("SupplierCode"), QStringLiteral("厂商代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("SuppliersName"), QStringLiteral("厂商名称"), 160);
    dxDBGrid1->addColumn(QStringLiteral("SuppliersDesc"), QStringLiteral("说明"), 240);
    // Rows are identified by RecNo, which is not among the visible columns.
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(2006);
    ToolBar4->addActions({actNew, actEdit, actDel});
}

void TCM_SuppliersFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) {
    // The dialog has to be in EditDlg before the base method runs and carries on with the mode and
    // key.
    EditDlg = new TCM_SuppliersDlgFrm(m_dm, m_msg, this);
    TQueryFrm::LoadEditDlg(mode, dlgMode, keyWhere);
}

} // namespace aq
