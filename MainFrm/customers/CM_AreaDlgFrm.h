#pragma once
// TCM_AreaDlgFrm ("片区管理"): one area: code (proposed by the server for the
// company, at most AreaLen characters), name, description and company. An
// existing area keeps its code and company.

#include "MainFrm/customers/CustWindowParts.h"

namespace aq {

class TCM_AreaDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TCM_AreaDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// The company a new area starts in (the list's tree node); a company
    /// chosen for a new area becomes it.
    QString DefaultCompany;
    QComboBox* dxDBLookupCombo1 = nullptr; ///< 所属公司

    void FormShow() override;

protected:
    void newRecord() override;
    void lockForEdit() override;
};

} // namespace aq
