/*
 * Lists the charge types with code, name, amount and note, and offers adding, editing and
 * deleting. The constructor sets up the grid over the dataset, and LoadEditDlg supplies the dialog
 * for a single type.
 */
#include "MainFrm/projects/PR_ChargeTypeFrm.h"

#include "MainFrm/projects/PR_ChargeTypeDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QToolBar>

namespace aq {

TPR_ChargeTypeFrm::TPR_ChargeTypeFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_ChargeTypeFrm"));
    setWindowTitle(QStringLiteral("工程费用类型"));
    cdsDetail->setStatement(QStringLiteral("PR.chargeTypes"));
    dxDBGrid1->addColumn(QStringLiteral("TypeCode"), QStringLiteral("代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("TypeName"), QStringLiteral("名称"), 160);
    // addColumn returns the column's index, which the format call below needs. An amount of 1234.5
    // then shows as 1,234.50.
    const int amount = dxDBGrid1->addColumn(QStringLiteral("DeTotail"), QStringLiteral("费用"), 100);
    dxDBGrid1->setColumnDisplayFormat(amount, QStringLiteral("#,##0.00"));
    dxDBGrid1->addColumn(QStringLiteral("TypeDesc"), QStringLiteral("说明"), 240);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(6007);
    ToolBar4->addActions({actNew, actEdit, actDel});
}

// The dialog is put in EditDlg before the base call, which takes the mode and key on from there.
void TPR_ChargeTypeFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) {
    EditDlg = new TPR_ChargeTypeDlgFrm(dm(), messages(), this);
    TQueryFrm::LoadEditDlg(mode, dlgMode, key);
}

} // namespace aq
