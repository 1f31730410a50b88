#pragma once
// TRE_MasterMngFrm ("总分表管理", 3005): the master customers (left tree)
// and, for the chosen one, its data (number, name, address, the two
// choices), its sub meters (upper list, ticked for removal) and its own
// meters (lower list, "所属水表："). New (3005001) picks the customer,
// edit (3005004) keeps the number, delete (3005003) is the server's
// CM_DelMaterMeter and shows its refusal; add sub meters (3005002) links the
// meters ticked in the meter picker and names those that already have a
// master; remove sub meters unlinks the ticked ones after a question.

#include "MainFrm/Common/TreeQueryFrm.h"

class QComboBox;
class QGroupBox;
class QLabel;

namespace aq {

class TCustQueryDlgFrm;
class TMeterQueryDlg1Frm;

class TRE_MasterMngFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TRE_MasterMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    void FormShow() override;
    void SetActionsEnabled(bool Value) override;
    void actNewExecute() override;
    void actEditExecute() override;
    void actDelExecute() override;
    void actSaveExecute() override;
    void actCancelExecute() override;
    void actRefreshExecute() override;
    void actQueryExecute() override {}
    void dxDBGrid1DblClick() override {}
    /// A master chosen in the tree: its data and both meter lists.
    void dxDBTreeMasterClick();
    void actAddSubExecute();
    void actDelSubExecute();
    /// While a master is added or edited.
    bool editing() const;

    QGroupBox* grpMaster = nullptr;
    QLineEdit* edtCustID = nullptr;
    QLineEdit* edtFullName = nullptr;
    QLineEdit* edtAddress = nullptr;
    QComboBox* cbCalcType = nullptr;      ///< 差额水量计算方式
    QComboBox* cbApportionType = nullptr; ///< 分摊方式
    ClientDataSet* cdsOwn = nullptr;      ///< the master's own meters
    DBGrid* dxDBGrid2 = nullptr;
    QAction* actAddSub = nullptr;
    QAction* actDelSub = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString currentMaster() const;
    void showMaster();
    void reopenMeters();
    void pickCustomer();
    void setEditing(bool on);
    bool m_editing = false;
    bool m_adding = false;
};

} // namespace aq
