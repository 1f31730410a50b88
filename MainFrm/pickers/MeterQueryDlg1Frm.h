#pragma once
// TMeterQueryDlg1Frm ("水表查询"): picks a meter together with its customer.
// The change-order editors, the reading history and windows of the tariff,
// reading and cashier subsystems open it from a meter-number box; the
// master-meter window takes every ticked row. The tree of areas and books,
// three search boxes (customer number, name, address), the advanced search
// over customer and meter criteria.
//
// A caller creates it, sets MeterReMove to 1 when it needs removed meters,
// shows it modally and on OK reads the current row of cdsDetail (MeterNo,
// CustID, FullName, Address, Phone, CompanyCode, CaliberCode, kinds,
// rates, ...) or walks the ticked rows; then frees it.

#include "MainFrm/pickers/PickerDlgFrm.h"

namespace aq {

class TMeterQueryDlg1Frm : public TPickerDlgFrm {
    Q_OBJECT
public:
    TMeterQueryDlg1Frm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// The ReMove flag every search requires: 0 meters in place, 1 removed meters.
    int MeterReMove = 0;

    void FormCreate() override;
    void cdsDetailAfterOpen() override;
    void dxDBTreeMasterClick() override;
    void ActFastExecute() override;
    void ActMoreExecute() override;
    void BitBtn1Click() override;
    void dxDBGrid1DblClick() override { BitBtn1Click(); }
};

} // namespace aq
