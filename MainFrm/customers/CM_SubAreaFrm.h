#pragma once
// TCM_SubAreaFrm ("小区管理", 2007): the sub-areas of the company clicked in
// the tree, and the quick search by code, name and description. A sub-area
// customers still use is not deleted (the server refuses it).

#include "MainFrm/Common/TreeQueryFrm.h"

namespace aq {

class TCM_SubAreaFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TCM_SubAreaFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    void FormShow() override;
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
    void dxDBTreeMasterClick();
    /// Enter in the quick-search box `box` (1 to 3).
    void fastSearch(int box);
};

} // namespace aq
