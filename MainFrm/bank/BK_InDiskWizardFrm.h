#pragma once
// TBK_InDiskWizardFrm "银行代扣销帐向导": the return of one bank's run. Page 0
// chooses the run (BK_HaveData), page 1 reads the bank's return file (text in
// the bank's return layout, or a workbook) and stores each line's answer on
// the server (BK_ImportFiles), page 2 lists the run as the server holds it
// (BK_HistoryQuery), page 3 shows the statistics and settles every row
// (BK_RemitDATA), page 4 makes and prints the bills of the debits
// (TM_SetInvDatas, PrintBills). A reader that refused the file leaves the
// run unsettled in this pass; failing rows that were never answered is
// confirmed with their count and sum first.

#include "MainFrm/bank/BankRunWizardFrm.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;

namespace aq {

class TBK_InDiskWizardFrm : public TBankRunWizardFrm {
    Q_OBJECT
public:
    TBK_InDiskWizardFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edtFile = nullptr;
    QToolButton* btnFile = nullptr;
    QDateEdit* dxDateEdit2 = nullptr;                ///< 扣款日期
    QSpinBox* dxSpinEdit1 = nullptr;                 ///< 读入起始行
    QLineEdit* dxEdit1 = nullptr;                    ///< 结束行标志
    QPushButton* btnTest = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QTableWidget* tblStats = nullptr;
    QCheckBox* chkFailUnimported = nullptr;          ///< 未导入数据作失败处理,并解锁
    QCheckBox* chkMakeBills = nullptr;               ///< 完成后立即生成票据信息
    QWidget* Step4 = nullptr;
    QSpinBox* spnEvery = nullptr;                    ///< 每打印：
    QSpinBox* spnPause = nullptr;                    ///< 笔,停顿：
    QCheckBox* chkWater = nullptr;
    QCheckBox* chkAdmin = nullptr;                   ///< 行政事业票据
    QCheckBox* chkPublic = nullptr;                  ///< 公用事业票据
    QCheckBox* chkPrintNow = nullptr;                ///< 立即打印
    QSpinBox* edtWR = nullptr;
    QSpinBox* edtPR = nullptr;
    QSpinBox* edtWS = nullptr;
    QSpinBox* edtZZ = nullptr;
    QLabel* lblWR = nullptr;
    QLabel* lblWRLeft = nullptr;
    QLabel* lblPRLeft = nullptr;
    QLabel* lblWSLeft = nullptr;
    QLabel* lblZZLeft = nullptr;
    QPushButton* btnSetNo = nullptr;
    QAction* actSimulate = nullptr;                  ///< 模拟测试 (Ctrl+Shift+F12)

    void FormCreate() override;
    void actNextStepExecute();
    void actTestExecute();
    void actSimulateExecute();

    /// The readers: true when the file was read to its end.
    bool ImportTextReturnFile(const QString& file, int firstLine, bool test);
    bool ImportExcelReturnFile(const QString& file, int firstLine, bool test);
    void ShowInvoiceNumbers();
    /// Checks the typed current numbers; true (and saved) when all pass.
    bool CheckCurrentInvoiceNo();

    /// The statistics: imported, succeeded, failed, not imported, all (count, sum).
    struct Stat {
        int count = 0;
        Decimal sum;
    };
    QList<Stat> statistics() const;

private:
    bool choose();
    void importFile();
    bool queryList();
    bool readFile(bool test);
    /// A reader refuses the file: the reason is shown; false.
    bool readerRefuses(const QString& why);
    /// The memo's heading of a reading.
    void beginMemo();
    /// The first line (workbook row) of the file that the return layout reads
    /// as an answer for a customer of the run (headings come before it); 0
    /// when none is within the first line box's range.
    int firstAnswerLine(const QString& file) const;
    /// The length of the run's customer numbers (a shorter returned one is padded).
    int customerLength() const;
    /// One line read: shown in the memo, then added to `answers` to store
    /// (import) or, without answers, compared with the run (test).
    void storeLine(const bank::ReturnValues& v, Pages* answers);
    void fillStatistics();
    void SettleReturnRows();
    void MakeRunBills();
    /// The bills of the debits listed, the wizard busy.
    void makeBills();

    QList<bank::LayoutRow> m_layout;
    QList<bank::AnswerCode> m_codes;
    bool m_refused = false; ///< the last import's reader refused: no settlement in this pass
    bool m_firstLineChosen = false; ///< the operator set 读入起始行 on this page
};

} // namespace aq
