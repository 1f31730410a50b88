#pragma once
// Sanitation-fee waivers: the list "环卫费减免" (action CH_WSDerate, 4021), a
// member of the adjustment-record family (AdjustFrm.h) whose audit runs
// spCH_WSDerates, and its multi-row record dialog: receivable rows of one
// customer picked through TCH_WSQueryDlgFrm, each with its values before and
// after the waiver; the quantity (4021006) and price per ton (4021007) after
// the waiver need their rights, the monthly price is always editable. The
// after amounts are recomputed when a box is left (sTotalScale, the server's
// scale); a negative total is refused and the box returns to its value.

#include "MainFrm/charges/AdjustFrm.h"

#include <QHash>
#include <functional>

class QDateEdit;
class QLineEdit;
class QPushButton;

namespace aq {

class DBGrid;
class TCH_WSQueryDlgFrm;

class TCH_WSDeratesFrm : public TCH_AdjustFrm {
    Q_OBJECT
public:
    TCH_WSDeratesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
};

class TCH_WSDeratesDlgFrm : public TCH_AdjustDlgFrm {
    Q_OBJECT
public:
    TCH_WSDeratesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edCustID = nullptr;    ///< not bound: the customer of the rows to pick
    QPushButton* btnPick = nullptr;   ///< "选择"
    DBGrid* dxDBGrid1 = nullptr;      ///< the dialog's rows
    QLineEdit* edATon1 = nullptr;     ///< 减免后 水量 (4021006)
    QLineEdit* edAPrice1 = nullptr;   ///< 减免后 单价 (4021007)
    QLineEdit* edAPrice2 = nullptr;   ///< 减免后 定额
    /// Runs the selection dialog (tests replace it).
    std::function<int(TCH_WSQueryDlgFrm&)> runPicker;

    void FormShow() override;
    bool CheckRequired() override;
    /// "选择": takes the ticked rows of the selection dialog.
    void PickClick();
    /// Adds or updates the waiver row of one picked sanitation row.
    void takeRow(const QVariantMap& row);
    /// A box left: recomputes the after amounts (false: refused, box restored).
    bool recalc(QLineEdit* box);
    int scale() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<QLineEdit*, QString> m_before;
};

} // namespace aq
