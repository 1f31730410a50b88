#pragma once
// TCM_SuppliersFrm ("水表厂商", 2006): the meter suppliers. A supplier meters
// still name is not deleted (the server refuses it). Changes reach the
// cached lookups at the next login.

#include "MainFrm/Common/QueryFrm.h"

namespace aq {

class TCM_SuppliersFrm : public TQueryFrm {
    Q_OBJECT
public:
    TCM_SuppliersFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
};

} // namespace aq
