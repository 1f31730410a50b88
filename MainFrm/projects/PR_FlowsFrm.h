#pragma once
// TPR_FlowsFrm (流程管理, 6005): the enabled flows in the side tree and the
// nodes of the clicked flow in the list, with their state and form names.
// The tree's menu adds and edits flows; the list adds, edits and deletes
// nodes through TPR_NodeDlgFrm.

#include "MainFrm/Common/TreeQueryFrm.h"

namespace aq {

class TPR_FlowsFrm : public TTreeQueryFrm {
public:
    TPR_FlowsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    ClientDataSet* cdsStates = nullptr; ///< iState, StateName
    ClientDataSet* cdsForms = nullptr;  ///< RecNo, NodesType
    QAction* ActNewType = nullptr;      ///< 增加流程
    QAction* ActEditType = nullptr;     ///< 修改流程

    void FormCreate() override;
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) override;
    /// Lists the nodes of the tree's current flow.
    void dxDBTreeMasterClick();
    void ActNewTypeExecute();
    void ActEditTypeExecute();
    /// Reads the flow tree again.
    void reloadTree();
};

} // namespace aq
