#pragma once
// TCustQueryDlgFrm ("用户查询"): the customer picker that about sixty
// windows open from a customer-number box or a customer search. The tree of
// the session company's areas and books on the left, four quick-search
// boxes (number, name, address, phone) above the list, the advanced search
// (TCustDlgFrm, customer criteria), multiple pick and the card writing of
// the ticked customers.
//
// A caller creates it, may set MultiPick to 1 and may put a partial number
// into dxEdit1 and run ActFast (so that it opens on the matching
// customers), shows it modally and on OK reads the current row of cdsDetail
// (CustID trimmed, FullName, Address, Phone, CompanyCode, ...) or, with
// MultiPick 1, PickedCustIDs; then frees it. The list starts empty.

#include "MainFrm/pickers/PickerDlgFrm.h"

#include <QStringList>

namespace aq {

class TCustQueryDlgFrm : public TPickerDlgFrm {
    Q_OBJECT
public:
    TCustQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QAction* ActWritCard = nullptr; ///< "写卡" (2009001)
    QPushButton* btnWritCard = nullptr;

    /// 1: OK collects every ticked row into PickedCustIDs.
    int MultiPick = 0;
    /// The trimmed numbers of the ticked customers, in list order (each once), after OK with MultiPick 1.
    QStringList PickedCustIDs;

    void FormCreate() override;
    void FormShow() override;
    void cdsDetailAfterOpen() override;
    void dxDBTreeMasterClick() override;
    void ActFastExecute() override;
    void ActMoreExecute() override;
    void BitBtn1Click() override;
    /// Ticks the row and picks as OK does.
    void dxDBGrid1DblClick() override;
    /// "写卡": writes the ticked customers' numbers on cards.
    void ActWritCardExecute();

protected:
    bool canPick() const override { return MultiPick == 1 || hasCurrentRow(); }
};

} // namespace aq
