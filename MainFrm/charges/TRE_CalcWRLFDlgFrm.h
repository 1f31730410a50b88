#pragma once
// TRE_CalcWRLFDlgFrm ("滞纳金计算", 3024): late fees up to a cut-off date,
// either for every row of one customer (RE_SetLateFees, one call) or, row by
// row, for the issued, unpaid and unheld rows of the customers of the ticked
// books (RE_SetLateFeesOne per row), with progress per book and per row.
// The arithmetic is the server's. A failing row shows the server's text,
// gets no log line, and the run goes on; Cancel stops after the current row.

#include "MainFrm/Common/DlgComFrm.h"

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

class TRE_CalcWRLFDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TRE_CalcWRLFDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    ClientDataSet* cdsAreaBook = nullptr; ///< the company's books (cache file), ticked in "Selected"
    ClientDataSet* cdscom = nullptr;      ///< a book's rows
    DBGrid* dxDBGrid1 = nullptr;          ///< "选择范围："
    QLineEdit* edCustID = nullptr;        ///< "用户编号" (double-click: the customer picker)
    QDateEdit* dtEndDate = nullptr;       ///< "截止日期"
    QComboBox* cbCalcType = nullptr;      ///< "计算类型：" hidden, fixed at 0
    QProgressBar* ProgressBar1 = nullptr; ///< books
    QProgressBar* ProgressBar2 = nullptr; ///< rows of a book
    QLabel* lblBook = nullptr;
    QLabel* lblRow = nullptr;
    QCheckBox* CheckBox1 = nullptr;       ///< "全选"
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;                ///< "全选"
    QAction* N2 = nullptr;                ///< "反选"

    bool Running = false;  ///< a batch runs
    bool Finished = false; ///< the batch ended: 确认 reads "完成"
    bool Stop = false;     ///< Cancel asked the batch to stop

    /// 确认.
    void BitBtn1Click();
    /// 取消: asks to stop a running batch, else closes.
    void BitBtn2Click();
    /// Ticks or unticks one book; every book with `all`; inverts with `invert`.
    void tick(const QString& areaBook, bool on);
    void tickAll(bool on);
    void invertTicks();
    /// The customer picker (double-click on the number box).
    void edCustIDDblClick();

    /// Called between rows after the window's events were handled (tests press Cancel here).
    std::function<void(int book, int row)> onRow;

    /// Esc and the window's close ask as 取消 does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runBooks();
    TMainDM& m_dm;
    MessageSeam& m_msg;
    bool m_inLoop = false;
};

} // namespace aq
