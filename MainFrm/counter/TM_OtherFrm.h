#pragma once
// TTM_OtherFrm ("其它收费"): a customer's issued, uncollected other charges
// gathered at the counter and collected by TM_OtherRemit: one posting per
// customer of the listed rows, paid exactly, with other-charges bills (kind
// 7, numbered from the other-bill counter when printed) per item or summed.
// The rows are read-only; nothing is applied. The pick dialog
// TTM_OTQueryDlgFrm adds unpaid rows of the session's companies.

#include "MainFrm/Common/DlgQueryFrm.h"
#include "MainFrm/Common/QueryFrm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace aq {

class TTM_OTQueryDlgFrm : public TDlgQueryFrm {
    Q_OBJECT
public:
    TTM_OTQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QLineEdit* edCustID = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edAddr = nullptr;
    /// The unpaid rows of the login month.
    void openMonth();
    void actQueryExecute() override;
};

class TTM_OtherFrm : public TQueryFrm {
    Q_OBJECT
public:
    TTM_OtherFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edCustID = nullptr;
    QLineEdit* edMeterNo = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edAddr = nullptr;
    QLineEdit* edPhone = nullptr;
    QLineEdit* edDesc = nullptr;
    QLineEdit* edTotal = nullptr;    ///< 应收总额
    QComboBox* cbPayKind = nullptr;  ///< 现金, 转账凭证, 银联卡
    QLineEdit* edCash = nullptr;     ///< 其中现金
    QLineEdit* edTendered = nullptr; ///< 交来金额
    QLineEdit* edChange = nullptr;   ///< 找零金额
    QRadioButton* rbByItem = nullptr;
    QRadioButton* rbSummary = nullptr;
    QLabel* lblInvNo = nullptr;
    QLabel* lblVatNo = nullptr;
    QAction* actSetUp = nullptr;     ///< 参数设置

    /// Enter in the number box.
    bool customerEntered();
    /// F3 / double click in the number box: the rows ticked in the pick
    /// dialog join the list, whichever customers they are of.
    void pickRows();
    /// 确认收费: the listed rows posted, one charge per customer; the charge numbers.
    QStringList collect();
    void showNumbers();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FormShow() override;
    void actSaveExecute() override;
    void actCancelExecute() override;
    void cdsDetailAfterScroll() override;

private:
    void recalc();
    /// The listed rows are there: confirm and cancel follow them, the
    /// amounts are shown.
    void rowsListed();
};

} // namespace aq
