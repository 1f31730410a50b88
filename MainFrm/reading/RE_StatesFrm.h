#pragma once
// TRE_StatesFrm ("抄表状态", 3001): the reading and meter states, with new,
// edit and delete. A state meters or reading rows use, or one the reading
// rules set themselves, is not deleted (the server refuses it).

#include "MainFrm/Common/QueryFrm.h"

namespace aq {

class TRE_StatesFrm : public TQueryFrm {
    Q_OBJECT
public:
    TRE_StatesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
};

} // namespace aq
