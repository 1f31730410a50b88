#pragma once
// TCH_LateFeesFrm ("滞纳金类型"): the late-fee types every company shares;
// no company tree and no fast search.

#include "MainFrm/Common/TreeQueryFrm.h"

namespace aq {

class TCH_LateFeesFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TCH_LateFeesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    void FormCreate() override;
    void FormShow() override;
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
};

} // namespace aq
