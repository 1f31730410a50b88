#pragma once
// TCM_SubAreaDlgFrm ("小区管理"): one sub-area (residential block): code
// (proposed by the server for the company), name, description and company,
// stored in CompCode, the column the list and the tree read. An existing
// sub-area keeps its code; its company may change.

#include "MainFrm/customers/CustWindowParts.h"

namespace aq {

class TCM_SubAreaDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TCM_SubAreaDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QString DefaultCompany;
    QComboBox* dxDBLookupCombo1 = nullptr; ///< 所属公司

    void FormShow() override;

protected:
    void newRecord() override;
};

} // namespace aq
