#pragma once
// The five collection report dialogs: each lists the rows of one report
// procedure for a bank and a range of dates (and its own criteria) and prints
// the ticked rows, through the list's templates or, for the bills of
// succeeded debits, through the print-bills dialog.
//   TBK_VATDetailDlgFrm       "银行代扣增值税明细"  BK_VATDetails
//   TBK_SucceedDetailsDlgFrm  "银行代扣成功明细"    BK_SucceedDetails
//   TBK_NoSuccedDetailDlgFrm  "银行代扣催缴单"      BK_NoSuccedQuery
//   TBK_SuccedPrintDlgFrm     "银行代扣票据打印"    BK_SuccedPrintQuery
//   TBK_OutDetailDlgFrm       "银行对帐单"          BK_HistoryQuery

#include "MainFrm/Common/DlgQueryFrm.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace aq {

class TBankReportDlg : public TDlgQueryFrm {
    Q_OBJECT
public:
    enum class Print { TickedOrRefuse, TickedOrEmpty, Bills };
    struct Report {
        const char* objectName;
        const char* caption;
        int tag;
        const char* procedure;
        const char* dateLabel;
        bool kinds;      ///< the account-type list
        bool vatChoice;  ///< "全部" / "扣款成功"
        bool chargeRange;
        Print print;
        QList<std::pair<const char*, const char*>> columns;
    };
    TBankReportDlg(TMainDM& dm, MessageSeam& messages, const Report& report, QWidget* parent = nullptr);

    QComboBox* cmbBank = nullptr;
    QDateEdit* deFrom = nullptr;
    QDateEdit* deTo = nullptr;
    QComboBox* cmbKind = nullptr;   ///< 帐户类型 or 全部/扣款成功
    QLineEdit* edtFrom = nullptr;   ///< 流水号从
    QLineEdit* edtTo = nullptr;     ///< 到
    QPushButton* btnQuery = nullptr;

    void FormShow() override;
    void query();
    void actPrintExecute() override;
    /// The arguments the procedure is called with.
    QVariantList arguments() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Report m_report;
};

class TBK_VATDetailDlgFrm : public TBankReportDlg {
    Q_OBJECT
public:
    TBK_VATDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};
class TBK_SucceedDetailsDlgFrm : public TBankReportDlg {
    Q_OBJECT
public:
    TBK_SucceedDetailsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};
class TBK_NoSuccedDetailDlgFrm : public TBankReportDlg {
    Q_OBJECT
public:
    TBK_NoSuccedDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};
class TBK_SuccedPrintDlgFrm : public TBankReportDlg {
    Q_OBJECT
public:
    TBK_SuccedPrintDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};
class TBK_OutDetailDlgFrm : public TBankReportDlg {
    Q_OBJECT
public:
    TBK_OutDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};

} // namespace aq
