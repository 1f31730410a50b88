#pragma once
// TCH_WRLevelsFrm ("阶梯水价"): the tiered price levels of a company, beside
// the company tree (DBVerType 9) or all at once; the grid groups each tier's
// quantity and price in a band and shows them with the level's own decimals.

#include "MainFrm/Common/TreeQueryFrm.h"

namespace aq {

class TCH_WRLevelsFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TCH_WRLevelsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    void FormCreate() override;
    void FormShow() override;
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
    void dxDBTreeMasterClick();
    QString currentCompany() const;
};

} // namespace aq
