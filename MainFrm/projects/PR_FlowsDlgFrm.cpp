/*
 * Builds the dialog that edits the name, note and enabled mark of one flow. The controls are bound
 * to fields of FDataSet, and the base dialog does the loading and saving. In add mode both the
 * first showing and a later save lead to FDataSetNewRecord, which presets the mark and refreshes
 * the controls.
 */
#include "MainFrm/projects/PR_FlowsDlgFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace aq {

TPR_FlowsDlgFrm::TPR_FlowsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_FlowsDlgFrm"));
    setWindowTitle(QStringLiteral("流程定义"));
    setProperty("Tag", 6005);
    setStatement(QStringLiteral("PR.flows"));
    auto* form = new QFormLayout(content);
    edtFlowName = new QLineEdit(content);
    edtFlowName->setObjectName(QStringLiteral("edtFlowName"));
    edtFlowDesc = new QLineEdit(content);
    edtFlowDesc->setObjectName(QStringLiteral("edtFlowDesc"));
    cbEnabled = new QCheckBox(QStringLiteral("启用此类型"), content);
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    form->addRow(QStringLiteral("流程名称"), edtFlowName);
    form->addRow(QStringLiteral("说明："), edtFlowDesc);
    form->addRow(QString(), cbEnabled);
    bindField(edtFlowName, QStringLiteral("FlowName"), QStringLiteral("流程名称"));
    bindField(edtFlowDesc, QStringLiteral("FlowDesc"), QStringLiteral("说明"));
    bindField(cbEnabled, QStringLiteral("Enabled"), QStringLiteral("启用此类型"));
}

// Expects an active dataset whose current record is the new one, which both callers test for in
// their own way.
void TPR_FlowsDlgFrm::FDataSetNewRecord() {
    FDataSet->fieldByName(QStringLiteral("Enabled")).setValue(true);
    loadControls();
}

void TPR_FlowsDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    if (mode() == EditModeKind::Add && FDataSet->isActive()) {
        FDataSetNewRecord();
        edtFlowName->setFocus();
    }
}

void TPR_FlowsDlgFrm::actPostExecute() {
    TEditComDlg::actPostExecute();
    // A save may leave the dialog open for another flow. The Insert state shows that a new record
    // is waiting, so the default is not written over a stored one.
    if (mode() == EditModeKind::Add && isVisible() && FDataSet->state() == ClientDataSet::State::Insert) {
        FDataSetNewRecord();
        edtFlowName->setFocus();
    }
}

} // namespace aq
