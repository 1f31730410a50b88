#pragma once
// TCM_BooksFrm ("抄表册管理", 2002): the reading books of the area clicked in
// the tree. Adding, changing or deleting a book rewrites the operator's
// area-and-book tree file; a book with customers is not deleted (the
// server refuses it too).

#include "MainFrm/Common/TreeQueryFrm.h"

namespace aq {

class TCM_BooksFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TCM_BooksFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    void FormShow() override;
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
    void actNewExecute() override;
    void actEditExecute() override;
    void actDelExecute() override;
    void dxDBTreeMasterClick();

private:
    QString m_area; ///< the last area clicked
};

} // namespace aq
