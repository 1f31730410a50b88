#pragma once
// TBK_OutDiskWizardFrm "银行代扣作帐向导": one bank's collection run for a
// book date and account type. Page 0 chooses, page 1 shows the customers the
// server lists (BK_Out_Sum), page 2 holds them (BK_SetBanked 1, one
// customer per call) and writes the bank's file from the rows the server
// then lists as held, or cancels an issued run (BK_SetBanked 0); page 3 is
// done. The file name is checked (extension, writable folder) before any
// hold, so a wrong name never holds rows.

#include "MainFrm/bank/BankRunWizardFrm.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace aq {

class TBK_OutDiskWizardFrm : public TBankRunWizardFrm {
    Q_OBJECT
public:
    TBK_OutDiskWizardFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QCheckBox* CheckBox1 = nullptr; ///< 查询已出盘数据
    QCheckBox* CheckBox2 = nullptr; ///< 收取滞纳金
    QCheckBox* CheckBox3 = nullptr; ///< 重算滞纳金
    QDateEdit* dxDateEdit2 = nullptr; ///< 滞纳金截止
    bankrun::RadioGroup* RzRadioGroup2 = nullptr; ///< 出盘 / 取消
    bankrun::RadioGroup* RzRadioGroup3 = nullptr; ///< file type
    QLineEdit* dxButtonEdit1 = nullptr; ///< file name
    QToolButton* btnFile = nullptr;
    DBGrid* gridFile = nullptr; ///< the fixed columns of the workbook file

    void FormCreate() override;
    void actNextStepExecute();
    /// The save dialog of the file box's button with its proposed name.
    void chooseFile();
    /// The proposed name: the bank code in upper case, "DSSC", the login date as yymmdd.
    QString defaultFileName() const;

private:
    bool gather();
    bool query(bool issued);
    bool recalcLateFees();
    void cancelRun();
    void writeRun();
    bool checkFileName();
    /// Holds the listed customers, a page at a time; false when the unpaid
    /// rows could not be read (shown).
    bool lockRows();
    bool writeText(const QString& path);
    void updateControls();
};

} // namespace aq
