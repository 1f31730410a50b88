/*
 * Edits one sub-area on top of the shared code dialog, which handles the fields declared in the
 * constructor. DefaultCompany starts as the session's company, may be replaced by the opener
 * before showing, and supplies both company and proposed code of a new record.
 */
#include "MainFrm/customers/CM_SubAreaDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QLineEdit>

namespace aq {

TCM_SubAreaDlgFrm::TCM_SubAreaDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_SubAreaDlgFrm"));
    setWindowTitle(QStringLiteral("小区管理"));
    setProperty("Tag", 2007);
    setStatement(QStringLiteral("CM_SubArea"));
    // The lower bound keeps the value usable when AreaLen is 0: 0 gives 1, while 6 stays 6.
    addEdit(QStringLiteral("AreaCode"), QStringLiteral("小区代码"), std::max(1, custfiles::param(dm, "AreaLen")));
    addEdit(QStringLiteral("AreaName"), QStringLiteral("小区名称"));
    addEdit(QStringLiteral("AreaDesc"), QStringLiteral("说明："));
    dxDBLookupCombo1 = addCodes(QStringLiteral("CompCode"), QStringLiteral("所属公司"));
    setFooter(QStringLiteral("    定义客户所在小区..."));
    DefaultCompany = dm.vars().CurCompCode;
    // QComboBox::activated fires on a user's choice only, so filling the list does not trigger it.
    // For a new record the code is proposed again for the chosen company, replacing any typed
    // code.
    connect(dxDBLookupCombo1, &QComboBox::activated, this, [this] {
        if (!isNew())
            return;
        DefaultCompany = dxDBLookupCombo1->currentData().toString();
        codeEdit->setText(GetSubAreaCode(m_dm, DefaultCompany));
    });
}

// The company list is filled before the base FormShow runs, so the choices are already there when
// it does its work.
void TCM_SubAreaDlgFrm::FormShow() {
    if (m_dm.SY_Company && m_dm.SY_Company->isActive())
        custfiles::fillCodes(dxDBLookupCombo1, *m_dm.SY_Company, QStringLiteral("coCompanyCode"),
                             QStringLiteral("coCompanyName"));
    custfiles::TCodeDlg::FormShow();
}

void TCM_SubAreaDlgFrm::newRecord() {
    FDataSet->fieldByName(QStringLiteral("CompCode")).setValue(DefaultCompany);
    FDataSet->fieldByName(QStringLiteral("AreaCode")).setValue(GetSubAreaCode(m_dm, DefaultCompany));
}

} // namespace aq
