#pragma once
// The cashier's checkout at the counter:
//
// - TTM_CheckFrm ("结账历史"): the checkout records (TM_Balances) of a period
//   and day beside a date tree, with checkout (5013001), undo (5013002),
//   finance audit (5013003) and unaudit (5013004);
// - TTM_DataMoveDlgFrm ("收费结账向导"): the checkout wizard;
// - TTM_DataRestoreDlgFrm ("反结账向导"): the undo wizard;
// - TTM_ChargeRangeWizard: what those two wizards share;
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
#include <QList>
#include <functional>
#include <utility>

class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSpinBox;
class QPushButton;
class QTextBrowser;

namespace aq {

class ClientDataSet;
class DBGrid;
class TTM_ChargeRangeWizard;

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
    /// Runs a checkout or undo wizard; once it ran, the lists are read again.
    void runWizard(TTM_ChargeRangeWizard& wizard);
    int m_year = 0, m_month = 0, m_day = -1; ///< what the list shows (year 0: unaudited)
};

/// What the checkout and the undo wizard share: the range of charges on
/// page 0, the charges found on page 1, the progress on page 3, the page
/// texts, and the one server run that closes or reopens them: it runs at
/// most once, and a failure keeps the wizard on its page with the server's
/// reason.
class TTM_ChargeRangeWizard : public TWizardFrm {
    Q_OBJECT
public:
    QDateEdit* dxDateEdit1 = nullptr; ///< first charge date
    QDateEdit* dxDateEdit2 = nullptr; ///< last charge date
    QLineEdit* edBeginID = nullptr;   ///< first charge number
    QLineEdit* edEndID = nullptr;     ///< last charge number
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblStatus = nullptr;
    DBGrid* dxDBGrid1 = nullptr;
    ClientDataSet* cdsDetail = nullptr;

    bool finished() const { return m_finished; }
    /// One page back, unless at work, finished or on the first page.
    void actPriorStepExecute();

protected:
    /** @param pages each page's header and hint, from page 0 to the one the
     *  run starts from */
    TTM_ChargeRangeWizard(TMainDM& dm, MessageSeam& messages, QList<std::pair<QString, QString>> pages,
                          QWidget* parent);

    /// Page 0's form, the range boxes in it.
    QFormLayout* rangeForm() const { return m_range; }
    void setTexts(const QString& header, const QString& text);
    /// Shows `page` with its header and hint; 上一步 from page 1 on.
    void showPage(int page);
    /// A click on "下一步" that is spent already: ignored while the run
    /// works, closing the wizard once it has run.
    bool nextSpent();
    /// Both dates chosen, else refused with the focus on the box.
    bool datesChosen();
    /// Reads the charges of page 1; false (shown) when refused or none found.
    bool openCharges(const QString& procedure, const QVariantList& arguments);
    /// Runs the server's one call with the buttons disabled, `status` shown;
    /// a refusal is shown as `what` failed and answers false.
    bool runOnce(const QString& what, const QString& status, const std::function<void()>& call);
    /// The run succeeded: the status, the last page's texts and "完成".
    void finish(const QString& status, const QString& header, const QString& text);

private:
    QList<std::pair<QString, QString>> m_pages;
    QFormLayout* m_range = nullptr;
    bool m_running = false;
    bool m_finished = false;
};

class TTM_DataMoveDlgFrm : public TTM_ChargeRangeWizard {
    Q_OBJECT
public:
    TTM_DataMoveDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QComboBox* cbToller = nullptr;    ///< "收费人员" (enabled with 5011003)
    QComboBox* cbToll = nullptr;      ///< "缴费方式" (TM_Toll; empty: all)
    QPushButton* btnWRDetail = nullptr;
    QPushButton* btnSummary = nullptr;
    QPushButton* btnWSDetail = nullptr;

    void FormShow() override;
    void actNextStepExecute();
    /// The cashier the steps use: the chosen one, else the operator.
    QString cashier() const;
    /// The recorded checkout's RecNo (0 until it succeeded).
    qint64 recordedRecNo() const { return m_recNo; }

private:
    bool queryCharges();
    void runCheckout();
    qint64 m_recNo = 0;
    QString m_cashier;
};

class TTM_DataRestoreDlgFrm : public TTM_ChargeRangeWizard {
    Q_OBJECT
public:
    TTM_DataRestoreDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    qint64 RestoreRecNo = 0;
    QString RestoreUser;
    QString RestoreCheckDate; ///< yyyy-mm-dd

    void actNextStepExecute();

private:
    void runUndo();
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
