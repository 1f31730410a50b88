#pragma once
// TCM_BatEditFilesDlgFrm ("批量修改"): gives every meter of the ticked books a
// new reading cycle (kind 0), caliber (1) or tiered-price type (2), or
// replaces one door-to-door cashier by another in those books (3); one
// CM_BatEditFiles call per book.

#include "MainFrm/customers/CustBatchRun.h"

class QComboBox;
class QGroupBox;

namespace aq {

class ClientDataSet;
class DBGrid;

class TCM_BatEditFilesDlgFrm : public TBatchRunDlg {
    Q_OBJECT
public:
    TCM_BatEditFilesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    int EditKind = 0; ///< 0 cycle, 1 caliber, 2 tiered-price type, 3 cashier change
    ClientDataSet* cdsAreaBook = nullptr; ///< the books, ticked in "Selected"
    DBGrid* dxDBGrid1 = nullptr;
    QGroupBox* groups[4] = {};
    QComboBox* dxLookupEdit1 = nullptr; ///< "新的抄表周期"
    QComboBox* dxLookupEdit2 = nullptr; ///< "新的水表口径"
    QComboBox* dxLookupEdit3 = nullptr; ///< "新的阶梯类型"
    QComboBox* dxLookupEdit4 = nullptr; ///< "原收费员"
    QComboBox* dxLookupEdit5 = nullptr; ///< "新收费员"

    /// Ticks or unticks a book.
    void tick(const QString& areaBook, bool on = true);

protected:
    void showEvent(QShowEvent* event) override;
    void run() override;

private:
    bool m_loaded = false;
};

} // namespace aq
