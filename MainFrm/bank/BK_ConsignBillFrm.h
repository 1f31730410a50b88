#pragma once
// TBK_ConsignBillFrm "托收管理": the consignment bills of a date range, kind,
// bank, payee and customer (BK_ConsignQuery); 托收 opens the consignment
// wizard, 销账 writes ticked open bills off through TBK_RemitDlgFrm
// (TM_SetConsignFlag, one call per bill, keyed by RecNo), 反销帐 takes
// ticked written-off bills back (TM_SetConsignCancel); the detail tabs show
// the bill's rows, its charges and bills. A holder list (HolderListFrm.h).
// Rules: docs/consign.md.

#include "MainFrm/Common/DlgComFrm.h"
#include "MainFrm/bank/HolderListFrm.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QPlainTextEdit;
class QLabel;

namespace aq {

class TBK_RemitDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TBK_RemitDlgFrm(TMainDM& dm, MessageSeam& messages, ClientDataSet* bills, QWidget* parent = nullptr);

    QDateEdit* dxDateEdit1 = nullptr;     ///< 销帐日期
    QButtonGroup* RadioGroup1 = nullptr;  ///< 托收结果: 0 成功, 1 失败
    QPlainTextEdit* dxMemo1 = nullptr;    ///< 失败原因
    QComboBox* dxPickEdit1 = nullptr;     ///< 付款方式
    QComboBox* dxLookupEdit1 = nullptr;   ///< 销帐人 (editable: the text is the operator code)
    DBGrid* dxDBGrid1 = nullptr;

    void RadioGroup1Click();
    void BitBtn1Click();
    QString operatorCode() const;

private:
    MessageSeam& m_msg;
};

class TBK_ConsignBillFrm : public THolderListFrm {
    Q_OBJECT
public:
    TBK_ConsignBillFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QDateEdit* dxDateEdit1 = nullptr;     ///< 托收日期 from
    QDateEdit* dxDateEdit2 = nullptr;     ///< 到
    QComboBox* dxPickEdit1 = nullptr;     ///< 托收方式
    QComboBox* cmbBank = nullptr;         ///< 银行代码
    QComboBox* cmbPayee = nullptr;        ///< 收款人
    QLineEdit* dxEdit1 = nullptr;         ///< 用户编号
    QLineEdit* dxEdit2 = nullptr;         ///< 用户名称
    QButtonGroup* RadioGroup1 = nullptr;  ///< 状态: 全部, 未销帐, 已销帐, 失败
    QPushButton* btnQuery = nullptr;
    QTabWidget* RzPageControl1 = nullptr;
    DBGrid* grdWater = nullptr;
    DBGrid* grdSanitation = nullptr;
    DBGrid* grdCharge = nullptr;
    DBGrid* dxDBGrid5 = nullptr;          ///< 票据信息
    ClientDataSet* cdsWater = nullptr;
    ClientDataSet* cdsSanitation = nullptr;
    ClientDataSet* cdsCharge = nullptr;
    ClientDataSet* cdsBills = nullptr;

    QAction* ActRemit = nullptr;      ///< 销账 5019002
    QAction* ActUnRemit = nullptr;    ///< 反销帐 5019003

    /// Replaces the consignment wizard (tests); empty: TBK_ConsignDlgFrm, modal.
    std::function<void(TBK_ConsignBillFrm&)> openWizard;
    /// The write-off dialog before it is shown (tests fill it in).
    std::function<void(TBK_RemitDlgFrm&)> onRemitDialog;

    void FormShow() override;
    void actQueryExecute() override;
    void actRefreshExecute() override { actQueryExecute(); }
    void actNewExecute() override;
    void RadioGroup1Click();
    void dxPickEdit1Change();
    void RzPageControl1Change() { showDetails(); }
    void ActRemitExecute();
    void ActUnRemitExecute();
    QString payeeKey() const;

protected:
    void readList() override { actQueryExecute(); }

private:
    void filterTo(const QString& status);
};

} // namespace aq
