#pragma once
// TCM_EditFiles_TollerDlgFrm ("分配收费员"): picks a cashier; the meter files
// manager then gives it to the ticked customers.

#include <QDialog>

class QComboBox;

namespace aq {

class MessageSeam;
class TMainDM;

class TCM_EditFiles_TollerDlgFrm : public QDialog {
    Q_OBJECT
public:
    TCM_EditFiles_TollerDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QComboBox* dxLookupEdit1 = nullptr; ///< "新收费员"
    /// The chosen cashier's code (empty when none was chosen).
    QString toller() const;
};

} // namespace aq
