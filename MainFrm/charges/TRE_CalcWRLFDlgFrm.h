#pragma once
// TRE_CalcWRLFDlgFrm ("滞纳金计算", 3024): late fees up to a cut-off date,
// either for every row of one customer (RE_SetLateFees, one call) or, row by
// row, for the issued, unpaid and unheld rows of the customers of the ticked
// books (RE_SetLateFeesOne per row), with progress per book and per row.
// The arithmetic is the server's. A failing row shows the server's text,
// gets no log line, and the run goes on; Cancel stops after the current row.

#include "MainFrm/charges/RangeRunDlgFrm.h"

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

class TRE_CalcWRLFDlgFrm : public TRangeRunDlgFrm {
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

    /// The customer picker (double-click on the number box).
    void edCustIDDblClick();

    /// Called between rows after the window's events were handled (tests press Cancel here).
    std::function<void(int book, int row)> onRow;

protected:
    /// 确认: the typed customer, else the ticked books.
    void startRun() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runBooks();
};

} // namespace aq
