#pragma once
// TRE_OrderFrm ("抄表顺序", 3003): the reading order of a book's live
// customers beside the area/book tree. Up, down and move-to ask the server
// (RE_MoveOrder) and put the cursor back on the customer; the automatic
// dialog renumbers every customer of the book (RE_OrderReSet), in the
// previous order or by customer number. The server keeps the places 1..n.

#include "MainFrm/Common/DlgComFrm.h"
#include "MainFrm/Common/TreeQueryFrm.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QSpinBox;

namespace aq {

class TRE_OrderFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TRE_OrderFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void FormShow() override;
    void dxDBTreeMasterClick();
    void actUpExecute();
    void actDownExecute();
    void actMoveToExecute();
    void actAutoExecute();
    void dxDBGrid1DblClick() override {}

    QAction* actUp = nullptr;
    QAction* actDown = nullptr;
    QAction* actMoveTo = nullptr;
    QAction* actAuto = nullptr;
    /// The book listed; empty before a book node was chosen.
    QString book() const { return m_book; }
    /// Answers the move-to dialog (tests); returns the dialog's result.
    std::function<int(class TRE_OrderDlgFrm&)> runMoveDialog;
    std::function<int(class TRE_AutoOrderDlgFrm&)> runAutoDialog;

private:
    void move(int tag, int step, int count, const QString& hint);
    QString m_book;
};

/// The target place of a move ("移动到", 1 to 99999).
class TRE_OrderDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TRE_OrderDlgFrm(const CommonVar& vars, QWidget* parent = nullptr);
    QSpinBox* edtPlace = nullptr;
};

/// Renumbers every customer of a book from 1: "按原抄表顺序重排" (index 0) or
/// "按用户编号重排" (index 1). The confirm button runs the renumbering and
/// then reads "完成"; pressed again it closes the dialog with OK.
class TRE_AutoOrderDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TRE_AutoOrderDlgFrm(TMainDM& dm, MessageSeam& messages, const QString& book, QWidget* parent = nullptr);
    void confirm();

    QComboBox* cbRule = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblStatus = nullptr;

private:
    TMainDM& m_dm;
    MessageSeam& m_msg;
    QString m_book;
};

} // namespace aq
