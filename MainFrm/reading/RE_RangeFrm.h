#pragma once
// TRE_RangeFrm ("抄表范围", 3002): which reader walks which book. Beside the
// company/operator tree, the books assigned to the chosen node (upper list)
// and its company's books without a reader (lower list); assign and remove
// one book or all of the list. Remove and remove-all ask nothing. The
// server checks the book's and the reader's company. The main window
// rewrites the range cache file after opening it.

#include "MainFrm/Common/TreeQueryFrm.h"

class QPushButton;

namespace aq {

class TRE_RangeFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TRE_RangeFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void FormShow() override;
    void dxDBTreeMasterClick();
    void assignOne();
    void assignAll();
    void removeOne();
    void removeAll();
    void dxDBGrid1DblClick() override;

    ClientDataSet* cdsFree = nullptr; ///< the company's books without a reader
    DBGrid* dxDBGrid2 = nullptr;
    QPushButton* btnAssign = nullptr;
    QPushButton* btnAssignAll = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnRemoveAll = nullptr;
    /// The reader of the chosen operator node; empty on a company node.
    QString reader() const { return m_reader; }

private:
    bool readerChosen();
    void reopen();
    QString m_reader, m_company;
};

} // namespace aq
