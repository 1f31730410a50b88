#pragma once
// TTM_WRQueryDlgFrm ("用水数据查询"): one meter's reading rows
// (RE_DatasHistory), the latest first, with the tick Charged (已收), for the
// hand-invoicing wizard. The opener sets the meter number and the flags:
//
//   TTM_WRQueryDlgFrm dlg(dm, messages, this);
//   dlg.edMeterNo->setText(meter);
//   dlg.MultiPick = false;   // the current row (true: the ticked rows)
//   dlg.LatestOnly = true;   // only the first (latest) row may be picked
//   if (messages.execDialog(dlg) == QDialog::Accepted) ... dlg.cdsDetail's current row
//
// With UnpaidOnly a charged row is refused; MultiPick clears LatestOnly.

#include "MainFrm/Common/DlgQueryFrm.h"

class QLineEdit;

namespace aq {

class TTM_WRQueryDlgFrm : public TDlgQueryFrm {
    Q_OBJECT
public:
    TTM_WRQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    bool MultiPick = true;
    bool UnpaidOnly = false;
    bool LatestOnly = false;
    QString PickedRecNos;
    QLineEdit* edMeterNo = nullptr; ///< 水表编号

    /// Reads the meter's rows; false when refused (shown).
    bool Query();
    /// 确认.
    void BitBtn1Click();
    /// The tests of a pick on the current row; false (shown) when refused.
    bool currentAllowed();
    void FormShow() override;
    void dxDBGrid1DblClick() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace aq
