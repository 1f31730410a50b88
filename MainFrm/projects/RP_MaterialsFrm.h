#pragma once
// The materials catalogue and the warehouses:
// - TRP_MaterialsFrm (工程材料管理; opened by 6003 and by 8002): the tree of
//   material types beside the materials of the clicked type; the tree's
//   menu adds (6003004) and edits (6003005) types; materials are added,
//   edited and deleted with 6003001-6003003 through TRP_MaterialsDlgFrm.
// - TRP_MaterialsDlgFrm (材料管理) and TRP_MaterialsTypeDlgFrm (材料类型).
// - TPR_CKInfoFrm (仓库管理, 8001) with TPR_CKInfoDlgFrm: a new warehouse
//   belongs to the session's company.
// - TPR_CKQuantityFrm (分仓库存明细, 8003): the stock of the clicked
//   warehouse, read only.

#include "MainFrm/Common/EditComDlg.h"
#include "MainFrm/Common/TreeQueryFrm.h"

class QComboBox;
class QDateEdit;
class QLineEdit;

namespace aq {

class TRP_MaterialsFrm : public TTreeQueryFrm {
public:
    TRP_MaterialsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QAction* ActNewType = nullptr;  ///< 增加分类
    QAction* ActEditType = nullptr; ///< 修改分类

    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) override;
    /// Lists the materials of the tree's current type (a top type: the first 1000 of all).
    void dxDBTreeMasterClick();
    void ActNewTypeExecute();
    void ActEditTypeExecute();
    /// The RecNo of the tree's current type, 0 when none.
    int currentType();
    void reloadTree();
};

class TRP_MaterialsDlgFrm : public TEditComDlg {
public:
    TRP_MaterialsDlgFrm(TMainDM& dm, MessageSeam& messages, TRP_MaterialsFrm* list, QWidget* parent = nullptr);

    ClientDataSet* cdsType = nullptr;
    QLineEdit* edtNo = nullptr;
    QComboBox* cbType = nullptr;
    QLineEdit* edtQuantity = nullptr; ///< the stock on hand, read only

    void FormShow() override;
    void actPostExecute() override;
    /// New material defaults: the list's type, its number, unit "个", prices 0.
    void FDataSetNewRecord();
    /// While adding, the number follows the type chosen.
    void typeChanged();

private:
    TRP_MaterialsFrm* m_list;
    bool m_filling = false;
};

class TRP_MaterialsTypeDlgFrm : public TEditComDlg {
public:
    TRP_MaterialsTypeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QComboBox* cbParent = nullptr;
    QLineEdit* edtName = nullptr;
    void FormShow() override;
    void actPostExecute() override;
};

class TPR_CKInfoFrm : public TTreeQueryFrm {
public:
    TPR_CKInfoFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) override;
};

class TPR_CKInfoDlgFrm : public TEditComDlg {
public:
    TPR_CKInfoDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QLineEdit* edtCode = nullptr;
    void FormShow() override;
    void actPostExecute() override;
    /// A new warehouse belongs to the session's company.
    void FDataSetNewRecord();
};

class TPR_CKQuantityFrm : public TTreeQueryFrm {
public:
    TPR_CKQuantityFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    /// Lists the stock of the tree's current warehouse.
    void dxDBTreeMasterClick();
    // The stock is changed only by the stock bills' audits: no record
    // commands here.
    void actNewExecute() override {}
    void actEditExecute() override {}
    void actDelExecute() override {}
    void actCopyExecute() override {}
    void dxDBGrid1DblClick() override {}
    void SetActionsEnabled(bool value) override;
};

} // namespace aq
