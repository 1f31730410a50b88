/*
 * Builds the edit dialog for one area record on top of the shared code dialog. The constructor
 * lays out the bound edits and the company box, FormShow fills that box, and both newRecord and
 * the box's handler ask GetAreaCode for a code. DefaultCompany links them: it starts as the
 * operator's company, the opener may replace it before the dialog is shown, and a company picked
 * for a new area overwrites it.
 */
#include "MainFrm/customers/CM_AreaDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QLineEdit>

namespace aq {

TCM_AreaDlgFrm::TCM_AreaDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_AreaDlgFrm"));
    setWindowTitle(QStringLiteral("片区管理"));
    setProperty("Tag", 2001);
    setStatement(QStringLiteral("CM_Area"));
    // The length is at least one character: an AreaLen of 0 gives 1, an AreaLen of 3 stays 3.
    addEdit(QStringLiteral("AreaCode"), QStringLiteral("区域代码"), std::max(1, custfiles::param(dm, "AreaLen")));
    addEdit(QStringLiteral("AreaName"), QStringLiteral("区域名称"));
    addEdit(QStringLiteral("AreaDesc"), QStringLiteral("说明："));
    dxDBLookupCombo1 = addCodes(QStringLiteral("CompCode"), QStringLiteral("所属公司"));
    setFooter(QStringLiteral("    定义客户所在区域..."));
    DefaultCompany = dm.vars().CurCompCode;
    // A new area's code follows the company chosen for it.
    connect(dxDBLookupCombo1, &QComboBox::activated, this, [this] {
        if (!isNew())
            return;
        DefaultCompany = dxDBLookupCombo1->currentData().toString();
        codeEdit->setText(GetAreaCode(m_dm, DefaultCompany));
    });
}

void TCM_AreaDlgFrm::FormShow() {
    if (m_dm.SY_Company && m_dm.SY_Company->isActive())
        custfiles::fillCodes(dxDBLookupCombo1, *m_dm.SY_Company, QStringLiteral("coCompanyCode"),
                             QStringLiteral("coShortName"));
    custfiles::TCodeDlg::FormShow();
    if (FDataSet->isActive())
        FDataSet->setDisplayLabel(QStringLiteral("AreaName"), QStringLiteral("片区名称"));
    FDataSet->setFieldRequired(QStringLiteral("AreaName"), true);
}

void TCM_AreaDlgFrm::newRecord() {
    FDataSet->fieldByName(QStringLiteral("CompCode")).setValue(DefaultCompany);
    FDataSet->fieldByName(QStringLiteral("AreaCode")).setValue(GetAreaCode(m_dm, DefaultCompany));
}

// A copy counts as a new area here. In other modes code and company are locked together, because
// the code was proposed for that company.
void TCM_AreaDlgFrm::lockForEdit() {
    const bool add = mode() == EditModeKind::Add || mode() == EditModeKind::Copy;
    codeEdit->setEnabled(add);
    dxDBLookupCombo1->setEnabled(add);
}

} // namespace aq
