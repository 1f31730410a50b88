#pragma once
// TMDlgQueryFrm (商品查询): the stock of one warehouse (PickCKCode), at most
// 1000 rows by material number, narrowed by number, name and size
// (规格); the caller takes the ticked rows. With Catalogue set it
// lists the materials catalogue instead (the stock-in and stocktaking
// dialogs pick from it).

#include "MainFrm/Common/DlgQueryFrm.h"

class QLineEdit;

namespace aq {

/// A material as a picker gives it to a bill.
struct PickedMaterial {
    QString materialNo, name, size, unit; ///< size: 规格
    QVariant purchasePrice; ///< MenPrice
    QVariant salesPrice;    ///< MaterialPrice
};

class TMDlgQueryFrm : public TDlgQueryFrm {
public:
    TMDlgQueryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QString PickCKCode;
    bool Catalogue = false;
    QLineEdit* edtNo = nullptr;
    QLineEdit* edtName = nullptr;
    QLineEdit* edtSpec = nullptr;

    void actQueryExecute() override;
    void dxDBGrid1DblClick() override;
    /// The rows ticked in Selected, in list order.
    QList<PickedMaterial> tickedRows();
};

} // namespace aq
