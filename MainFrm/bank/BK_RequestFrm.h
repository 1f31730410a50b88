#pragma once
// Bank-service requests: application (TBK_RequisitionFrm, 5202), cancellation
// (TBK_CancelFrm, 5203) and account change (TBK_BanksEditFrm, 5207), members
// of the adjustment-record family (MainFrm/charges/AdjustFrm.h) with one
// parameterised list and dialog; each kind is a descriptor. Audits run
// spBK_Requisition, spBK_Cancel, spBK_BanksEdit (docs/consign.md).

#include "MainFrm/charges/AdjustFrm.h"

class QComboBox;
class QLineEdit;

namespace aq {

/// What differs between the three kinds.
struct BankRequestKind {
    const char* table;      ///< BK_Requisition
    const char* statement;  ///< BK.requisition
    const char* auditProc;  ///< spBK_Requisition
    int code;               ///< 5202
    const char* listCaption;
    const char* dialogCaption;
    const char* prompt;     ///< the strip above the dialog's fields
    bool wantsBankService;  ///< the customer must already be on "002"
    bool accountChange;     ///< new account values; no holder fallback
    int custWidth;          ///< the customer box's width (18, or 10)
    QStringList required;   ///< field:label pairs the save requires
};

const BankRequestKind& requisitionKind();
const BankRequestKind& cancelKind();
const BankRequestKind& banksEditKind();

class TBK_RequestFrm : public TCH_AdjustFrm {
    Q_OBJECT
public:
    TBK_RequestFrm(const BankRequestKind& kind, TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
    const BankRequestKind& kind() const { return m_kind; }

private:
    const BankRequestKind& m_kind;
};

class TBK_RequestDlgFrm : public TCH_AdjustDlgFrm {
    Q_OBJECT
public:
    TBK_RequestDlgFrm(const BankRequestKind& kind, TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* DBEdit1 = nullptr;  ///< 用户编号 (Enter: the customer; double click: the picker)
    QComboBox* cmbBank = nullptr;  ///< the bank (application) or new bank (account change)

    void FormShow() override;
    bool CheckRequired() override;
    /// Enter in the customer box: the customer's checks, then its values.
    void DBEdit1KeyPress();
    void DBEdit1DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const BankRequestKind& m_kind;
};

class TBK_RequisitionFrm : public TBK_RequestFrm {
    Q_OBJECT
public:
    TBK_RequisitionFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr)
        : TBK_RequestFrm(requisitionKind(), dm, messages, parent) {}
};
class TBK_CancelFrm : public TBK_RequestFrm {
    Q_OBJECT
public:
    TBK_CancelFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr)
        : TBK_RequestFrm(cancelKind(), dm, messages, parent) {}
};
class TBK_BanksEditFrm : public TBK_RequestFrm {
    Q_OBJECT
public:
    TBK_BanksEditFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr)
        : TBK_RequestFrm(banksEditKind(), dm, messages, parent) {}
};

} // namespace aq
