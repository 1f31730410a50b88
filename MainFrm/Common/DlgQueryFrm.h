#pragma once
// TDlgQueryFrm: the list window as a modal dialog, with a title band and
// "确认" and "取消": the base of the pickers and of the detail lists other
// windows show. It keeps every action of the list; it logs entering but not
// leaving, is not freed by closing (its caller frees it), asks nothing on
// closing and opens no view dialog on a double click: heirs put their pick
// there and on "确认". The caller creates it, sets the heir's fields, shows
// it modally, reads the current or ticked rows of cdsDetail after OK and
// frees it.

#include "MainFrm/Common/QueryFrm.h"

class QLabel;
class QPushButton;

namespace aq {

class TDlgQueryFrm : public TQueryFrm {
    Q_OBJECT
public:
    TDlgQueryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QFrame* plTitle = nullptr;
    QLabel* yuTitle = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* plFooter = nullptr;
    QFrame* Panel100 = nullptr;
    QPushButton* BitBtn1 = nullptr; ///< "确认"
    QPushButton* BitBtn2 = nullptr; ///< "取消"

    void FormCreate() override;
    /// Nothing: an heir picks here.
    void dxDBGrid1DblClick() override {}

protected:
    void dxDBGrid1CustomDrawCell(GridCellStyle& style) override;
    bool FormCloseQuery() override { return true; }
};

} // namespace aq
