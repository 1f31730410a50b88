#pragma once
// TCK_BillDlgFrm: a stock bill with its material lines (材料入库单,
// 材料出库单, 调拨单, 仓库盘点单), saved with its lines in one apply. Lines
// come from the materials catalogue or a warehouse's stock (picked), from a
// typed material code, or, on stocktaking, from the whole stock of the
// warehouse (自动). The dialogs never touch the stock on hand: bills are
// audited from their lists. TCK_InBillDlgFrm .. TCK_AdvBillDlgFrm name its
// four instances.

#include "MainFrm/Common/MDComFrm.h"
#include "MainFrm/projects/CK_BillKinds.h"
#include "MainFrm/projects/MDlgQueryFrm.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace aq {

class TCK_BillDlgFrm : public TMDComFrm {
public:
    TCK_BillDlgFrm(TMainDM& dm, MessageSeam& messages, StockBill kind, QWidget* parent = nullptr);

    const StockBillDef& def() const { return m_def; }

    ClientDataSet* cdsCKInfo = nullptr; ///< the warehouses (PR.ckInfo)
    ClientDataSet* cdsType = nullptr;   ///< the bill types (stock-in, stock-out)
    QLineEdit* edtNo = nullptr;
    QDateEdit* edtDate = nullptr;
    QLineEdit* edtUser = nullptr;
    QComboBox* cbCK = nullptr;     ///< the warehouse (transfer: the from-warehouse)
    QComboBox* cbToCK = nullptr;   ///< transfer: the to-warehouse
    QComboBox* cbType = nullptr;   ///< stock-in, stock-out
    QLineEdit* edtProject = nullptr;
    QPushButton* btnProject = nullptr; ///< stock-out: reads the typed project
    QLineEdit* edtCustName = nullptr;
    QLineEdit* edtCustAddr = nullptr;
    QLineEdit* edtDesc = nullptr;
    QLabel* lblPrompt = nullptr;
    QAction* actPick = nullptr;    ///< 选取: the material code's pick button
    QAction* ActLookCK = nullptr;  ///< stock-in: 查看库存
    QAction* ActAutoAdd = nullptr; ///< stocktaking: 自动

    void FormShow() override;
    void FDataSetAfterOpen() override;
    void BitBtn1Click() override;
    /// New bill defaults: number, dates, operator, company, first warehouse.
    void FDataSetNewRecord();
    /// Picks materials from the kind's source and adds them.
    void dxDBGrid1MaterialNoButtonClick();
    /// A line cell was edited: a typed code without a name is looked up.
    void dxDBGrid1Edited();
    void ActLookCKExecute();
    void ActAutoAddExecute();
    /// Stock-out: the typed project's customer into the bill.
    /// The bill's project and its customer.
    void setProject(const QString& number, const QVariant& name, const QVariant& address, const QVariant& phone);
    /// Stock-out: the project's budgeted materials as lines.
    void copyBudget(const QString& project);
    void dxDBButtonEdit1ButtonClick();
    /// The project box is open exactly while the type is "002".
    void FDataSetBillTypeChange();
    /// Adds or overwrites (by material number) one line per material, quantity 1.
    void addMaterials(const QList<PickedMaterial>& rows, bool purchasePrice);

private:
    bool editing();
    QString warehouse();
    /// The line of a material, made when missing; the lines dataset is left in edit or insert state.
    void findOrAppend(const QString& materialNo);
    /// Shows a picker over the catalogue or a warehouse's stock; its ticked rows.
    QList<PickedMaterial> pick(bool catalogue, const QString& warehouse);

    const StockBillDef& m_def;
};

class TCK_InBillDlgFrm : public TCK_BillDlgFrm {
public:
    TCK_InBillDlgFrm(TMainDM& dm, MessageSeam& m, QWidget* p = nullptr) : TCK_BillDlgFrm(dm, m, StockBill::In, p) {}
};
class TCK_OutBillDlgFrm : public TCK_BillDlgFrm {
public:
    TCK_OutBillDlgFrm(TMainDM& dm, MessageSeam& m, QWidget* p = nullptr) : TCK_BillDlgFrm(dm, m, StockBill::Out, p) {}
};
class TCK_MoveBillDlgFrm : public TCK_BillDlgFrm {
public:
    TCK_MoveBillDlgFrm(TMainDM& dm, MessageSeam& m, QWidget* p = nullptr) : TCK_BillDlgFrm(dm, m, StockBill::Move, p) {}
};
class TCK_AdvBillDlgFrm : public TCK_BillDlgFrm {
public:
    TCK_AdvBillDlgFrm(TMainDM& dm, MessageSeam& m, QWidget* p = nullptr) : TCK_BillDlgFrm(dm, m, StockBill::Adv, p) {}
};

} // namespace aq
