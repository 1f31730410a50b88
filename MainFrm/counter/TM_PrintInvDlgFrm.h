#pragma once
// TTM_PrintInvDlgFrm ("打印票据"): prints the bills of charges posted
// earlier. The cashier confirms or corrects the current bill numbers; OK
// checks that each number is free (within the company, kind and invoice
// code), that enough bills remain for the bills the charges need, then walks
// the charges: the missing bill rows of each switched-on kind are created
// (TM_SetInvDatas) and the charge's bills printed (PrintBills), pausing
// every "每打印：" charges for "笔，停顿：" seconds. Cancel is asked and honoured
// before the next charge. Empty, it only confirms the numbers and the pacing.
//
// Other windows open it on their charges with OpenPrintInvDlg (docs/counter.md).

#include "MainFrm/Common/DlgComFrm.h"

#include <QList>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace aq {

class MessageSeam;
class TMainDM;

/// One charge whose bills the dialog prints.
struct PrintInvCharge {
    QString chargeId;
    QString custName;
    bool isVAT = false; ///< water bills with VAT invoice rows (the customer takes VAT invoices)
    bool isAdd = false; ///< bill a kind again when all its bills are voided
    int iRecNo = 0;     ///< the opener's own row number (not used by the printing)
};

class TTM_PrintInvDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TTM_PrintInvDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// Appends a charge (the opener's rows, before showing).
    void addCharge(const PrintInvCharge& charge);
    const QList<PrintInvCharge>& charges() const { return m_rows; }

    /// The typed current numbers checked against their ranges (only with
    /// `TM_InvMng`); on success stored and the operator section saved.
    bool checkNumbers();
    /// OK: the checks, then the run; true when the dialog may close.
    bool run();
    /// Cancel: asked; during a run it stops the run before the next charge.
    void cancelRequested();
    /// Shows the counters again (after the settings dialog, after a run).
    void showNumbers();

    /// How a pause waits (tests record it); the default waits the seconds
    /// while the window answers its buttons.
    std::function<void(int seconds)> pause;
    bool running() const { return m_running; }

    QCheckBox* cbPrintWR = nullptr;
    QCheckBox* cbPrintPR = nullptr;
    QCheckBox* cbPrintWS = nullptr;
    QLabel* lbWater = nullptr; ///< "水费发票" or "水费收据"
    QLineEdit* edWRCurr = nullptr;
    QLineEdit* edWRLeft = nullptr;
    QLineEdit* edPRCurr = nullptr;
    QLineEdit* edPRLeft = nullptr;
    QLineEdit* edWSCurr = nullptr;
    QLineEdit* edWSLeft = nullptr;
    QLineEdit* edZZCurr = nullptr;
    QLineEdit* edZZLeft = nullptr;
    QSpinBox* sePrintCount = nullptr; ///< "每打印："
    QSpinBox* seTimeOut = nullptr;    ///< "笔，停顿："
    QLabel* lbNotice = nullptr;
    QLabel* lbHint = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnSetNo = nullptr; ///< "设置票号"

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void storeSwitches();
    void markCounts();
    bool numberStatesFree();
    bool enoughBills();
    int neededBills(int billType);
    bool walk();
    bool param(const char* name) const;
    int paramInt(const char* name) const;
    int waterType() const;

    TMainDM& m_dm;
    MessageSeam& m_msg;
    QList<PrintInvCharge> m_rows;
    bool m_running = false;
    bool m_stop = false;
    bool m_loading = false;
};

/// Opens the print-bills dialog modally on the given charges (through the
/// message seam, so tests drive it); answers QDialog::Accepted when the run
/// ended. `printCount`/`timeOut`, when given, receive the pacing boxes.
int OpenPrintInvDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent, const QList<PrintInvCharge>& charges,
                    int* printCount = nullptr, int* timeOut = nullptr);

} // namespace aq
