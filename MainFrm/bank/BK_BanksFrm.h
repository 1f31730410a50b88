/*
 * Declares the bank list window, which overrides LoadEditDlg to supply its own edit dialog to the
 * query base.
 */
#pragma once
// TBK_BanksFrm ("银行资料", 5201): the banks.

#include "MainFrm/Common/QueryFrm.h"

namespace aq {

class TBK_BanksFrm : public TQueryFrm {
    Q_OBJECT
public:
    TBK_BanksFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
};

} // namespace aq
