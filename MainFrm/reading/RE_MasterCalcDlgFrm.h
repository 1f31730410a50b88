#pragma once
// TRE_MasterCalcDlgFrm ("总分表计算"): the apportionment of the session
// company's masters in the current period for the ticked area books (a
// master belongs to its customer's book). Each master is one server call
// (CalcMasterMeter); a master the server refuses (rows unread or issued,
// charged, held) is skipped and named at the end, the others go on. The
// manual reading window opens it modally.

#include "MainFrm/Common/DlgComFrm.h"

class QLabel;
class QLineEdit;
class QProgressBar;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

class TRE_MasterCalcDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TRE_MasterCalcDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// Loads the books and the masters; none shows its message (the dialog stays).
    void FormShow();
    /// "确认": calculates the masters of the ticked books, then closes with OK.
    void BitBtn1Click();
    int yearMonth() const { return m_period; }
    /// The masters skipped by the last run, each "[CustID]reason".
    const QStringList& refused() const { return m_refused; }

    QLineEdit* edtPeriod = nullptr;
    ClientDataSet* cdsBooks = nullptr;
    ClientDataSet* cdsMasters = nullptr;
    DBGrid* dxDBGrid1 = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TMainDM& m_dm;
    MessageSeam& m_msg;
    int m_period = 0;
    bool m_shown = false;
    QStringList m_refused;
};

} // namespace aq
