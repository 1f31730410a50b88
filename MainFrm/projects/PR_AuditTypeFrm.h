#pragma once
// TPR_AuditTypeFrm (审批类型, 6004): the approval types the workflow nodes name.

#include "MainFrm/Common/QueryFrm.h"

namespace aq {

class TPR_AuditTypeFrm : public TQueryFrm {
public:
    TPR_AuditTypeFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) override;
};

} // namespace aq
