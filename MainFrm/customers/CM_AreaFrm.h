#pragma once
// TCM_AreaFrm ("片区管理", 2001): the areas, beside the tree of companies
// when the database serves several companies (DBVerType 9), else every
// area at once. Adding, changing or deleting an area rewrites the
// operator's area-and-book tree file, so pickers show it at once. An area
// customers still use is not deleted (the server refuses it too).

#include "MainFrm/Common/TreeQueryFrm.h"

namespace aq {

class TCM_AreaFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TCM_AreaFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    void FormCreate() override;
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
    void actNewExecute() override;
    void actEditExecute() override;
    void actDelExecute() override;
    /// The companies' node clicked: its areas.
    void dxDBTreeMasterClick();
};

} // namespace aq
