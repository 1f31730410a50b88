/*
 * Builds the dialog that edits one approval type: three controls are laid out in a form and tied
 * by name to fields of FDataSet. Showing and saving are left to the base dialog. FormShow and
 * actPostExecute add only what a new record needs, calling FDataSetNewRecord in add mode, so each
 * type in a run of additions starts as enabled.
 */
#include "MainFrm/projects/PR_AuditTypeDlgFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace aq {

TPR_AuditTypeDlgFrm::TPR_AuditTypeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_AuditTypeDlgFrm"));
    setWindowTitle(QStringLiteral("审批类型"));
    setProperty("Tag", 6004);
    setStatement(QStringLiteral("PR.auditTypes"));
    auto* form = new QFormLayout(content);
    edtAuditType = new QLineEdit(content);
    edtAuditType->setObjectName(QStringLiteral("edtAuditType"));
    edtAuditDesc = new QLineEdit(content);
    edtAuditDesc->setObjectName(QStringLiteral("edtAuditDesc"));
    cbEnabled = new QCheckBox(QStringLiteral("启用此类型"), content);
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    form->addRow(QStringLiteral("审批类型"), edtAuditType);
    form->addRow(QStringLiteral("说明："), edtAuditDesc);
    form->addRow(QString(), cbEnabled);
    bindField(edtAuditType, QStringLiteral("AuditType"), QStringLiteral("审批类型"));
    bindField(edtAuditDesc, QStringLiteral("AuditDesc"), QStringLiteral("说明"));
    bindField(cbEnabled, QStringLiteral("Enabled"), QStringLiteral("启用此类型"));
}

// The default goes into the record first and loadControls then copies it to the check box; without
// that call the box would not show it.
void TPR_AuditTypeDlgFrm::FDataSetNewRecord() {
    FDataSet->fieldByName(QStringLiteral("Enabled")).setValue(true);
    loadControls();
}

void TPR_AuditTypeDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    if (mode() == EditModeKind::Add && FDataSet->isActive()) {
        FDataSetNewRecord();
        edtAuditType->setFocus();
    }
}

void TPR_AuditTypeDlgFrm::actPostExecute() {
    TEditComDlg::actPostExecute();
    // The default may only go into a record being inserted, and a dialog that is no longer visible
    // gets neither default nor focus.
    if (mode() == EditModeKind::Add && isVisible() && FDataSet->state() == ClientDataSet::State::Insert) {
        FDataSetNewRecord();
        edtAuditType->setFocus();
    }
}

} // namespace aq
