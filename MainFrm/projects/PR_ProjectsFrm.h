#pragma once
// TPR_ProjectsFrm (工程档案): the projects by creation date, with every
// record the steps added to the current project on pages below the list.
// The pages of the steps follow the operator's rights; attachments, budget
// materials and material consumption are always shown. Projects are only
// viewed here: a double click shows the application, edit and delete are
// off (a project is deleted through the step 1 list's engine only).

#include "MainFrm/Common/TreeQueryFrm.h"

class QComboBox;
class QDateEdit;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace aq {

class DBGrid;

class TPR_ProjectsFrm : public TTreeQueryFrm {
public:
    TPR_ProjectsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QSpinBox* dxSpinEdit1 = nullptr; ///< year
    QSpinBox* dxSpinEdit2 = nullptr; ///< month
    QToolButton* SpeedButton2 = nullptr;
    QDateEdit* dxDateEdit1 = nullptr;
    QDateEdit* dxDateEdit2 = nullptr;
    QComboBox* cbState = nullptr; ///< 状态: the states by iState, none picked at first
    QToolButton* btnFind = nullptr; ///< 查找
    QTabWidget* RzPageControl1 = nullptr;
    QList<ClientDataSet*> pages;
    QList<DBGrid*> pageGrids;
    ClientDataSet* cdsStates = nullptr;

    void FormCreate() override;
    void FormShow() override;
    void ActListExecute();
    void dxDBTreeMasterClick();
    /// The search button: company and dates (head company: the tree's month), state, name.
    void ActFastExecute();
    /// Loads the active page for the current project.
    void RzPageControl1Change();
    void dxDBGrid1DblClick() override;

private:
    void openList(const Condition& where);
    QString currentProject() const;
};

} // namespace aq
