#pragma once
// TCH_WRKindsFrm ("用水性质"): the company's kinds with the company tree, the
// fast search and the batch copy, move and clear (TariffParts.h).

#include "MainFrm/tariffs/TariffParts.h"

namespace aq {

class TCH_WRKindsFrm : public tariffs::TKindsFrm {
    Q_OBJECT
public:
    TCH_WRKindsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    void FormShow() override;
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
};

} // namespace aq
