#pragma once
// The budget (TPR_04DlgFrm, 工程预结算单) and the settlement (TPR_08DlgFrm,
// 工程结算单): a master with its cost items and materials, saved in one
// apply. Cost items come from the charge type picker, materials from the
// material picker; a material line's amount is price x quantity to 2
// places. The settlement is filled from the project's consumption, or from
// its budget when nothing was consumed. The total is the sum of the cost
// items, kept by the database.

#include "MainFrm/Common/DlgQueryFrm.h"
#include "MainFrm/Common/MDTabComFromFrm.h"
#include "MainFrm/projects/MDlgQueryFrm.h"

#include <QVariantMap>
#include <optional>

class QLineEdit;
class QPushButton;

namespace aq {

class DBTreeList;

/// TPR_SelectChargDlgFrm (工程费用选择): every charge type with a tick.
class TPR_SelectChargDlgFrm : public TDlgQueryFrm {
public:
    TPR_SelectChargDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void open();
    /// Ticked rows in list order (TypeCode, TypeName, DeTotail, TypeDesc).
    QList<QVariantMap> ticked() const;
};

/// TPR_MaterialsQueryDlgFrm (材料查询): the materials catalogue beside the
/// material-type tree (a type lists its materials, the root the first 1000
/// by number), searched by number, name and size (规格); OK needs a tick.
class TPR_MaterialsQueryDlgFrm : public TMDlgQueryFrm {
public:
    TPR_MaterialsQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    DBTreeList* dxDBTreeMaster = nullptr; ///< the material types
    ClientDataSet* cdsTypes = nullptr;
    void FormShow() override;
    /// A click on a type node: that type's materials; the root: the first 1000.
    void dxDBTreeMasterClick();
    /// OK: "请选择材料!" and stays open while nothing is ticked.
    void BitBtn1Click();
    QList<QVariantMap> ticked() const;

private:
    void listType(std::optional<int> type);
};

class TPR_PricedDlgFrm : public TMDTabComFromFrm {
public:
    /// `step`: 4 (budget) or 8 (settlement).
    TPR_PricedDlgFrm(TMainDM& dm, MessageSeam& messages, int step, QWidget* parent = nullptr);

    QLineEdit* edtNo = nullptr;
    QLineEdit* edtProject = nullptr;
    QPushButton* btnProject = nullptr;
    QLineEdit* edtTotal = nullptr;

    bool budget() const { return m_step == 4; }
    void FormShow() override;
    void FDataSetNewRecord();
    void dxDBButtonEdit1ButtonClick();
    /// Copies the picked project; the settlement then fills its lines.
    void copyProject(const QVariantMap& project);
    void dxDBGrid1TypeNoButtonClick();
    void dxDBGrid2MaterialNoButtonClick();
    /// Adds or overwrites cost items / materials (no line without a project).
    bool addCharges(const QList<QVariantMap>& types);
    bool addMaterials(const QList<QVariantMap>& materials);
    /// MaterialTotail := MaterialPrice x Quantity (2 places), SumTotail := MaterialTotail.
    void lineAmountChanged();
    void BitBtn1Click() override;

private:
    bool editing();
    bool projectChosen();
    void fillSettlement(const QString& projectsNo);
    QString key() const;
    int m_step;
    bool m_computing = false;
};

class TPR_04DlgFrm : public TPR_PricedDlgFrm {
public:
    TPR_04DlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr)
        : TPR_PricedDlgFrm(dm, messages, 4, parent) {}
};
class TPR_08DlgFrm : public TPR_PricedDlgFrm {
public:
    TPR_08DlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr)
        : TPR_PricedDlgFrm(dm, messages, 8, parent) {}
};

/// Gives the step 4 and 8 lists their dialogs.
void registerPricedDialogs();

} // namespace aq
