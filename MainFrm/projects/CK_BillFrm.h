#pragma once
// TCK_BillFrm: the list of one kind of stock bill (入库单, 出库单, 调拨单,
// 盘点单; 8010-8013) with its query boxes, new and edit through the kind's
// dialog, delete through SY_DelDATA, and audit and unaudit through the
// kind's audit procedure. Audited bills are neither edited nor deleted; a
// log line is written for each bill the server accepted.
// TCK_InBillFrm .. TCK_AdvBillFrm name its four instances.

#include "MainFrm/Common/QueryFrm.h"
#include "MainFrm/projects/CK_BillKinds.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;

namespace aq {

class TCK_BillFrm : public TQueryFrm {
public:
    TCK_BillFrm(TMainDM& dm, MessageSeam& messages, StockBill kind, QWidget* parent = nullptr);

    const StockBillDef& def() const { return m_def; }

    QGroupBox* GroupBox1 = nullptr; ///< 查询条件:
    QLineEdit* Edit1 = nullptr;     ///< the number box
    QCheckBox* CheckBox1 = nullptr; ///< the from-date's tick
    QDateEdit* DateFrom = nullptr;
    QDateEdit* DateTo = nullptr;

    void FormShow() override;
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) override;
    void actQueryExecute() override;
    void actEditExecute() override;
    void actDelExecute() override;
    void actAuditExecute();
    void actNAuditExecute();
    void SetActionsEnabled(bool value) override;
    /// Edit and delete only on an unaudited focused bill; 审核 shown on an
    /// unaudited one, 反审 on an audited one.
    void UpdateActionStates();

private:
    bool focusedAudited();
    /// Numbers and audit flags of the ticked bills, in list order.
    QList<std::pair<QString, bool>> tickedBills();
    void runAudit(bool audit);
    void requery();

    const StockBillDef& m_def;
};

class TCK_InBillFrm : public TCK_BillFrm {
public:
    TCK_InBillFrm(TMainDM& dm, MessageSeam& m, QWidget* p = nullptr) : TCK_BillFrm(dm, m, StockBill::In, p) {}
};
class TCK_OutBillFrm : public TCK_BillFrm {
public:
    TCK_OutBillFrm(TMainDM& dm, MessageSeam& m, QWidget* p = nullptr) : TCK_BillFrm(dm, m, StockBill::Out, p) {}
};
class TCK_MoveBillFrm : public TCK_BillFrm {
public:
    TCK_MoveBillFrm(TMainDM& dm, MessageSeam& m, QWidget* p = nullptr) : TCK_BillFrm(dm, m, StockBill::Move, p) {}
};
class TCK_AdvBillFrm : public TCK_BillFrm {
public:
    TCK_AdvBillFrm(TMainDM& dm, MessageSeam& m, QWidget* p = nullptr) : TCK_BillFrm(dm, m, StockBill::Adv, p) {}
};

} // namespace aq
