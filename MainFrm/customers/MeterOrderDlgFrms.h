#pragma once
// The editors of the closing (TCM_MeCancelDlgFrm), removal
// (TCM_MeReMoveDlgFrm), re-installation (TCM_MeReSetupDlgFrm), change
// (TCM_MeChangeDlgFrm) and transfer (TCM_TransfersDlgFrm) orders on the
// change orders' editor model. The closing editor raises a removal order for
// each meter still in place and saves them with the closing order in one
// apply.

#include "MainFrm/customers/CustOrderModel.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace aq {

class DBGrid;

/// Shared parts of the meter orders' editors: the cached lookups and the
/// reverse-register boxes enabled from DBVerType 3 on.
class TMeterOrderDlgFrm : public TCM_OrderDlgFrm {
    Q_OBJECT
public:
    TMeterOrderDlgFrm(TMainDM& dm, MessageSeam& messages, const CustOrderKind& kind, QWidget* parent);

    ClientDataSet* CM_Caliber = nullptr;
    ClientDataSet* CM_Suppliers = nullptr;
    ClientDataSet* V_Worker = nullptr;

protected:
    QComboBox* codeBox(QWidget* parent, ClientDataSet* ds, const char* key, const char* shown);
    /// A reverse-register box: entered only with DBVerType 3 or more, its
    /// value travelling with the order all the same.
    QWidget* reverseBox(const QString& label, const QString& field);
    void afterKeyLoaded() override;
    /// Integer fields the lookup filled with the meter's decimals.
    void wholeNumbers(std::initializer_list<const char*> fields);
};

class TCM_MeChangeDlgFrm : public TMeterOrderDlgFrm {
    Q_OBJECT
public:
    TCM_MeChangeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void FormShow() override;

protected:
    void afterKeyLoaded() override;
};

class TCM_MeReMoveDlgFrm : public TMeterOrderDlgFrm {
    Q_OBJECT
public:
    TCM_MeReMoveDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void FormShow() override;
    /// A removal date in the meter's installation month is warned about
    /// (the date stays as typed).
    void RemoveDateChange();

protected:
    bool acceptLookup(ClientDataSet& row, const QString& key) override;
    void afterKeyLoaded() override;

private:
    QDate m_fixDate; ///< the looked-up meter's installation date
};

class TCM_MeReSetupDlgFrm : public TMeterOrderDlgFrm {
    Q_OBJECT
public:
    TCM_MeReSetupDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void FormShow() override;

    QCheckBox* IsNewBox = nullptr; ///< "安装新表"
    /// The new meter's boxes and 初始(+) follow the tick.
    void IsNewClick();

protected:
    void afterKeyLoaded() override;

private:
    QList<QWidget*> m_newBoxes;
};

class TCM_TransfersDlgFrm : public TMeterOrderDlgFrm {
    Q_OBJECT
public:
    TCM_TransfersDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void FormShow() override;
    void actPostExecute() override;

    QLineEdit* dxDBEdit9 = nullptr; ///< the receiving customer's number
    /// Enter in the receiving customer's box: its lookup.
    void dxDBEdit9KeyPress();
    /// Double click: the customer picker, then the same lookup and company
    /// check as a typed number.
    void dxDBEdit9DblClick();
    bool loadReceiver(const QString& cust);
    /// The transfer type (现有用户 / 新建用户): shown, not chosen here.
    QComboBox* RzDBRadioGroup1 = nullptr;
    /// The receiving customer's account type (对公 / 对私).
    QComboBox* cbAccKinds = nullptr;
    /// The transfer type's rule: an existing customer's data come from its
    /// file (its number required), a new one's are typed.
    void RzDBRadioGroup1Change();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QWidget*> m_receiverBoxes;
    ClientDataSet* RE_Cycle = nullptr;
    ClientDataSet* TM_Toll = nullptr;
    ClientDataSet* BK_Banks = nullptr;
    ClientDataSet* CM_SubArea = nullptr;
};

class TCM_MeCancelDlgFrm : public TCM_OrderDlgFrm {
    Q_OBJECT
public:
    TCM_MeCancelDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void FormShow() override;
    void actPostExecute() override;

    ClientDataSet* CM_MeReMove = nullptr; ///< the nested removal orders
    DBGrid* dbtreeMeters = nullptr;
    QPushButton* Button1 = nullptr; ///< "生成拆表任务单>>"
    /// Raises a removal order for each meter of the customer still in place
    /// that the order does not list yet.
    void Button1Click();

protected:
    bool acceptLookup(ClientDataSet& row, const QString& key) override;
};

} // namespace aq
