#pragma once
// TCH_WSImportDlgFrm ("环卫标准导入", 4018002): reads a tab-separated
// sanitation-standard file, tests it (测试: titles, every line's findings in
// the memo, file-level errors and numbers that are not numbers counted) and
// runs it (确认: CH_ImportWSPrice per line, optionally with the month's fee
// and a sub-area; a refused line is a memo line and the run goes on). A run
// after a test with errors is refused ("有错误产生…"). Lines already sent
// stay stored when the run stops; the last memo line counts sent and refused.

#include "MainFrm/Common/DlgComFrm.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;

namespace aq {

class MessageSeam;
class TMainDM;

class TCH_WSImportDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TCH_WSImportDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edFile = nullptr;      ///< "文件路径："
    QSpinBox* seStart = nullptr;      ///< "读入起始行:第" .. "行"
    QCheckBox* cbPeriod = nullptr;    ///< "导入的标准属于："
    QSpinBox* seYear = nullptr;
    QSpinBox* seMonth = nullptr;
    QCheckBox* cbSubArea = nullptr;   ///< "导入用户到"
    QComboBox* cmbSubArea = nullptr;  ///< sub-area names, code in the item data
    QPushButton* btnTest = nullptr;   ///< "测试"
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    int ErrorCount = 0;
    bool Running = false;
    bool Stop = false;
    bool Finished = false;
    /// Called before each line after the window's events (tests press Cancel here).
    std::function<void(int line)> onLine;

    void testClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void reject() override;
    QStringList memo() const;

private:
    bool readFile(QByteArray* bytes, bool counting);
    TMainDM& m_dm;
    MessageSeam& m_msg;
};

} // namespace aq
