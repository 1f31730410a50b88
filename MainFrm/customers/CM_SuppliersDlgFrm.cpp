/*
 * Sets up the entry form for one meter supplier: the statement CM_Suppliers and three edits for
 * code, name and description, bound to the same field names the supplier list shows as columns.
 */
#include "MainFrm/customers/CM_SuppliersDlgFrm.h"

namespace aq {

TCM_SuppliersDlgFrm::TCM_SuppliersDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_SuppliersDlgFrm"));
    setWindowTitle(QStringLiteral("水表厂商"));
    setProperty("Tag", 2006);
    setStatement(QStringLiteral("CM_Suppliers"));
    addEdit(QStringLiteral("SupplierCode"), QStringLiteral("厂商代码"));
    addEdit(QStringLiteral("SuppliersName"), QStringLiteral("厂商名称"));
    addEdit(QStringLiteral("SuppliersDesc"), QStringLiteral("说    明"));
    setFooter(QStringLiteral("    定义水表的生产厂家..."));
}

} // namespace aq
