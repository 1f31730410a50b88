#pragma once
// TTM_BatPrintDlgFrm ("批量打票", function 5021): lists bill rows of charges
// (TM_BatPrintQuery) and prints the ticked rows that are neither printed nor
// voided through TTM_BatPrintInvDlgFrm ("打印票据"), one by one from a start
// number, pausing every N bills for S seconds. Only kinds that print with a
// number counter are offered. The start number typed is checked (free in the
// company, kind and invoice code, within the operator's range) and stored as
// the kind's current number, so the bills take the numbers the operator
// asked for; a bill that fails to print is named and ends the run.

#include "MainFrm/Common/DlgComFrm.h"
#include "MainFrm/Common/DlgQueryFrm.h"

#include <QList>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace aq {

/// One queued bill row.
struct BatPrintRow {
    QString chargeId;
    QString custName;
    bool isVAT = false;
    bool isAdd = false;
    qint64 iRecNo = 0;
};

class TTM_BatPrintInvDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TTM_BatPrintInvDlgFrm(TMainDM& dm, MessageSeam& messages, int billType, QWidget* parent = nullptr);

    /// Queues a bill row (kept in descending ChargeID order).
    void addRow(const BatPrintRow& row);
    const QList<BatPrintRow>& queue() const { return m_queue; }
    /// Shows the kind's current number, remaining count and the note.
    void showNumbers();
    /// 确认: the checks, then the run; true when the dialog may close.
    bool run();
    /// 取消: asked; during a run it stops before the next bill.
    void cancelRequested();

    /// How a pause waits (tests record it).
    std::function<void(int seconds)> pause;
    /// Opens the cashier settings on the numbers page (tests replace it).
    std::function<bool()> openSettings;

    QLabel* lbKind = nullptr;
    QSpinBox* seStart = nullptr;
    QLineEdit* edLeft = nullptr;
    QSpinBox* seEvery = nullptr;
    QSpinBox* seWait = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lbNote = nullptr;
    QPushButton* btnSetUp = nullptr;

private:
    TMainDM& m_dm;
    MessageSeam& m_messages;
    int m_type;
    QList<BatPrintRow> m_queue;
    bool m_running = false;
    bool m_stop = false;
};

class TTM_BatPrintDlgFrm : public TDlgQueryFrm {
    Q_OBJECT
public:
    TTM_BatPrintDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QDateEdit* edFrom = nullptr;
    QDateEdit* edTo = nullptr;
    QComboBox* cbCashier = nullptr;
    QLineEdit* edCustID = nullptr;
    QLineEdit* edCustName = nullptr;
    QComboBox* cbState = nullptr;
    QLineEdit* edSerialFrom = nullptr;
    QLineEdit* edSerialTo = nullptr;
    QSpinBox* seCount = nullptr;
    QComboBox* cbType = nullptr;
    QAction* ActQuery = nullptr; ///< 查询
    QAction* ActPrint = nullptr; ///< 打印

    /// 查询; false when refused or failed (shown).
    bool Query();
    /// 打印.
    void Print();
    /// The start-number dialog as shown (tests drive it through the message seam).
    TTM_BatPrintInvDlgFrm* printDialog = nullptr;

private:
    bool m_querying = false;
};

} // namespace aq
