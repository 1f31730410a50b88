/*
 * Lists the approval types in a grid with actions to add, edit and delete them. The constructor
 * sets the statement, the columns and the key field, and LoadEditDlg supplies the dialog for a
 * single type.
 */
#include "MainFrm/projects/PR_AuditTypeFrm.h"

#include "MainFrm/projects/PR_AuditTypeDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QToolBar>

namespace aq {

TPR_AuditTypeFrm::TPR_AuditTypeFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_AuditTypeFrm"));
    setWindowTitle(QStringLiteral("审批类型"));
    cdsDetail->setStatement(QStringLiteral("PR.auditTypes"));
    dxDBGrid1->addColumn(QStringLiteral("Enabled"), QStringLiteral("启用"), 50);
    dxDBGrid1->addColumn(QStringLiteral("AuditType"), QStringLiteral("审批类型"), 160);
    dxDBGrid1->addColumn(QStringLiteral("AuditDesc"), QStringLiteral("备注"), 260);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(6004);
    ToolBar4->addActions({actNew, actEdit, actDel});
}

// Only the choice of dialog class is made here. EditDlg has to be set before the base call, which
// carries on with it.
void TPR_AuditTypeFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) {
    EditDlg = new TPR_AuditTypeDlgFrm(dm(), messages(), this);
    TQueryFrm::LoadEditDlg(mode, dlgMode, key);
}

} // namespace aq
