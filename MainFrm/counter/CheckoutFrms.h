#pragma once
// The cashier's checkout at the counter:
//
// - TTM_CheckFrm ("结账历史"): the checkout records (TM_Balances) of a period
//   and day beside a date tree, with checkout (5013001), undo (5013002),
//   finance audit (5013003) and unaudit (5013004);
// - TTM_DataMoveDlgFrm ("收费结账向导"): the checkout wizard;
// - TTM_DataRestoreDlgFrm ("反结账向导"): the undo wizard;
// - TTM_CheckDlgFrm ("结账汇总表"): the summary sheet of a range ("A") or of
//   one record.
//
// Every close and reopen is one server procedure (TM_GetBalances 1,
// TM_BalancesDelete): the wizards never close or reopen charge by charge,
// run at most once, and a failure keeps the wizard on its page with the
// server's reason. Rules: docs/checkout.md.

#include "MainFrm/Common/TreeQueryFrm.h"
#include "MainFrm/Common/WizardFrm.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSpinBox;
class QPushButton;
class QTextBrowser;

namespace aq {

class ClientDataSet;
class DBGrid;

class TTM_CheckFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TTM_CheckFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QSpinBox* dxSpinEdit1 = nullptr; ///< year
    QSpinBox* dxSpinEdit2 = nullptr; ///< month
    QAction* ActList = nullptr;      ///< "刷新列表"
    QAction* ActRestore = nullptr;   ///< "反结" (5013002)

    void FormCreate() override;
    void ActListExecute();
    /// The records of the tree's node (the month, or a day).
    void dxDBTreeMasterClick();
    /// The company's unaudited records (the first list).
    void listUnaudited();
    void actNewExecute() override;  ///< 结账
    void ActRestoreExecute();       ///< 反结
    void actAuditExecute() override;
    void actNAuditExecute() override;
    void actEditExecute() override {}
    /// Prints the ticked records ("未选择要打印的记录…" when none).
    void actPrintExecute() override;
    void dxDBGrid1DblClick() override; ///< the summary sheet of the record
    void cdsDetailAfterScroll() override;

    /// Lists the records of a month (day 0) or day; year 0: the unaudited.
    void reload(int year, int month, int day);

private:
    void audit(bool on);
    int m_year = 0, m_month = 0, m_day = -1; ///< what the list shows (year 0: unaudited)
};

class TTM_DataMoveDlgFrm : public TWizardFrm {
    Q_OBJECT
public:
    TTM_DataMoveDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QDateEdit* dxDateEdit1 = nullptr; ///< first charge date
    QDateEdit* dxDateEdit2 = nullptr; ///< last charge date
    QLineEdit* edBeginID = nullptr;   ///< first charge number
    QLineEdit* edEndID = nullptr;     ///< last charge number
    QComboBox* cbToller = nullptr;    ///< "收费人员" (enabled with 5011003)
    QComboBox* cbToll = nullptr;      ///< "缴费方式" (TM_Toll; empty: all)
    QPushButton* btnWRDetail = nullptr;
    QPushButton* btnSummary = nullptr;
    QPushButton* btnWSDetail = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblStatus = nullptr;
    DBGrid* dxDBGrid1 = nullptr;
    ClientDataSet* cdsDetail = nullptr;

    void FormShow() override;
    void actNextStepExecute();
    void actPriorStepExecute();
    /// The cashier the steps use: the chosen one, else the operator.
    QString cashier() const;
    bool finished() const { return m_finished; }
    /// The recorded checkout's RecNo (0 until it succeeded).
    qint64 recordedRecNo() const { return m_recNo; }

private:
    bool queryCharges();
    void runCheckout();
    void setTexts(const QString& header, const QString& text);
    bool m_running = false;
    bool m_finished = false;
    qint64 m_recNo = 0;
    QString m_cashier;
};

class TTM_DataRestoreDlgFrm : public TWizardFrm {
    Q_OBJECT
public:
    TTM_DataRestoreDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    qint64 RestoreRecNo = 0;
    QString RestoreUser;
    QString RestoreCheckDate; ///< yyyy-mm-dd

    QDateEdit* dxDateEdit1 = nullptr;
    QDateEdit* dxDateEdit2 = nullptr;
    QLineEdit* edBeginID = nullptr;
    QLineEdit* edEndID = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblStatus = nullptr;
    DBGrid* dxDBGrid1 = nullptr;
    ClientDataSet* cdsDetail = nullptr;

    void actNextStepExecute();
    void actPriorStepExecute();
    bool finished() const { return m_finished; }

private:
    void runUndo();
    void setTexts(const QString& header, const QString& text);
    bool m_running = false;
    bool m_finished = false;
};

class TTM_CheckDlgFrm : public QDialog {
    Q_OBJECT
public:
    TTM_CheckDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// "A": the summary of the range below (recorded nowhere); else the
    /// record `ViewRecNo` of the list.
    QString EditMode = QStringLiteral("A");
    QString SumUser, SumBeginDate, SumEndDate, SumBeginChargeID, SumEndChargeID;
    qint64 ViewRecNo = 0;

    QTextBrowser* Sheet = nullptr;
    QPushButton* btnPrint = nullptr; ///< "打印"
    ClientDataSet* dTM_BillCount = nullptr;

    /// Reads the summary; false when the server refused (shown).
    bool loadSummary();
    /// The sheet as HTML from the current row.
    QString sheetHtml() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TMainDM& m_dm;
    MessageSeam& m_msg;
    bool m_loaded = false;
};

} // namespace aq
