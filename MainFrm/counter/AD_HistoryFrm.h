#pragma once
// TAD_HistoryFrm ("收费历史查询"): the non-counter charges (toll type other
// than "001") of the session's companies by month, day, cashier and customer
// number, read through AD_HistoryQuery (dates as bound ranges, the number as
// a bound "contains"). 预收 takes a deposit of the advance toll ("005") in
// the deposit dialog; 冲减 writes off the current charge after the checks
// in their order (collector, paid = due, paid > 0, the customer's last
// charge); the server makes the same checks again under the customer's lock.

#include "MainFrm/Common/QueryFrm.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;

namespace aq {

class TAD_HistoryFrm : public TQueryFrm {
    Q_OBJECT
public:
    TAD_HistoryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QSpinBox* spYear = nullptr;
    QSpinBox* spMonth = nullptr;
    QCheckBox* chkMonth = nullptr; ///< 所属年月
    QCheckBox* chkDate = nullptr;  ///< 收费日期
    QDateEdit* edDate = nullptr;
    /// 收费员: the cashiers of the login's cache file (code and name); the
    /// query runs on every change.
    QComboBox* cbCashier = nullptr;
    /// 用户编号: Enter queries; F3 or a double click picks the customer and queries.
    QLineEdit* edCustID = nullptr;
    QAction* actDeposit = nullptr; ///< 预收
    QAction* actMinus = nullptr;   ///< 冲减

    void actQueryExecute() override;
    /// 预收: a deposit of the advance toll.
    void depositExecute();
    /// 冲减: the write-off of the current charge; false when refused.
    bool minusExecute();
    /// The customer picker of 用户编号.
    void ActCustQueryExecute();

protected:
    void dxDBGrid1CustomDrawCell(GridCellStyle& style) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace aq
