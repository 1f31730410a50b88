#pragma once
// TCM_MoveFilesDlgFrm ("批量移动区册"): moves the customers the opener ticked
// into the book chosen here, one CM_MoveFiles call per customer (a customer
// ticked on two of its meters moves once).

#include "MainFrm/customers/CustBatchRun.h"

#include <QStringList>

class QRadioButton;

namespace aq {

class ClientDataSet;
class DBGrid;

class TCM_MoveFilesDlgFrm : public TBatchRunDlg {
    Q_OBJECT
public:
    TCM_MoveFilesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// The customers to move with their current books (the opener's ticked rows).
    QList<std::pair<QString, QString>> Customers;
    ClientDataSet* cdsAreaBook = nullptr; ///< the target books; the current row is the target
    DBGrid* dxDBGrid1 = nullptr;
    QRadioButton* option0 = nullptr; ///< "仅用户档案"
    QRadioButton* option1 = nullptr; ///< "历史相关信息"

    /// Makes the book the current target row; false when it is not listed.
    bool chooseBook(const QString& areaBook);

protected:
    void run() override;
};

} // namespace aq
