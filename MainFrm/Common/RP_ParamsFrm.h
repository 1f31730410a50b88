#pragma once
// TRP_ParamsFrm ("报表参数"): the catalogue of report parameters
// (RP_ParamList), opened by the main window's action RepParameters (9901).
// New and edit open TRP_ParamsDlgfrm; the list works on the ticked entries.
// An entry that a report uses is not deleted: the report would lose its
// input. Rights: 9901001 add, 9901002 modify, 9901003 delete.

#include "MainFrm/Common/QueryFrm.h"

namespace aq {

class TRP_ParamsFrm : public TQueryFrm {
    Q_OBJECT
public:
    TRP_ParamsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    void cdsDetailAfterOpen() override;
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
    /// The ticked entries, unless a report uses one of them.
    void actDelExecute() override;
};

} // namespace aq
