#pragma once
// TTM_BillMngFrm ("票据号码管理", function 5001): the bill office. Finds bill
// rows (TM_HistoryBillDetails, TM_QueryBillDetails) and acts on them: void,
// void and reissue, reprint, change one number or a batch, change the
// invoice code, delete unprinted rows, print unprinted rows, void blank
// numbers, count a number range. The actions on ticked rows run through one
// routine driven by a table of their rules (which rows, the refusal when
// none, the checks every row must pass, the question, the work per row);
// the server checks everything again.
//
// Tests replace the pause between printed bills (`pause`) and the pause
// dialog of the first printing (`askPause`).

#include "MainFrm/Common/TreeQueryFrm.h"

#include <functional>

class QDateEdit;
class QLineEdit;
class QToolButton;

namespace aq {

class TTM_BillMngFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TTM_BillMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QDateEdit* edDateFrom = nullptr; ///< 收费日期从
    QDateEdit* edDateTo = nullptr;   ///< 到
    QLineEdit* edBillNo = nullptr;   ///< 发票编号
    QLineEdit* edCustID = nullptr;   ///< 用户编号

    QAction* ActLookup = nullptr;       ///< 查找
    QAction* actBillQuery = nullptr;    ///< 高级...
    QAction* ActViewBill = nullptr;     ///< 查看票据
    QAction* actCount = nullptr;        ///< 统计票据
    QAction* actCancelNo = nullptr;     ///< 作废票号
    QAction* actDelBill = nullptr;      ///< 删除票据
    QAction* ActAddCancelNo = nullptr;  ///< 增加作废号码
    QAction* ActEditBillNo = nullptr;   ///< 更改票号
    QAction* ActEditBat = nullptr;      ///< 调整票号
    QAction* ActEditBillCode = nullptr; ///< 调整代码
    QAction* ActIntPrint = nullptr;     ///< 初次打印
    QAction* ActAdd = nullptr;          ///< 作废补打
    QAction* ActRePrint = nullptr;      ///< 票号复打

    /// Waits `seconds` between printed bills with the message queue running.
    std::function<void(int seconds)> pause;
    /// The first printing's pause settings (every `n` bills `s` seconds);
    /// false stops the action. By default the print-bills dialog.
    std::function<bool(int& n, int& s)> askPause;

    /// 查找: reopens the list from TM_HistoryBillDetails.
    void Lookup();
    /// Opens the list from a procedure's answer; false when it failed (shown).
    bool openFrom(const QString& procedure, const QVariantList& args);

    void dxDBGrid1DblClick() override;

    /// The rules of one action on the ticked rows.
    struct RowAction {
        int code = 0;                                   ///< checked with CheckPower first; 0 passes
        std::function<bool(int row)> takes;             ///< the rows the action works on
        QString emptyText;                              ///< no such row
        std::function<QString(int row)> refuse;         ///< checked on every row before anything is done
        std::function<bool(int count)> confirm;         ///< the question; false stops
        QString panelText;                              ///< the progress panel
        std::function<QString(int row)> rowText;        ///< the panel's text per row
        std::function<void(int row, int position)> work; ///< position from 1
        bool refreshAfter = true;
    };
    /// Runs an action over the ticked rows it takes; false when it stopped
    /// before working on a row.
    bool runOnTicked(const RowAction& action);

private:
    QVariant value(int row, const char* field) const;
    QString text(int row, const char* field) const;
    bool flag(int row, const char* field) const;
    /// Another operator printed the bill (empty counts as the operator's own
    /// only where `emptyIsOwn`) and the session lacks 5001009.
    bool othersBill(int row, bool emptyIsOwn) const;
    void refreshList();

    void voidBills();
    void reissue();
    void reprint();
    void editBillNo();
    void editBatch();
    void editCode();
    void deleteBills();
    void firstPrint();
    void addCancelNo();
    void countBills();
    void query();

    QString m_lastProcedure;
    QVariantList m_lastArgs;
};

} // namespace aq
