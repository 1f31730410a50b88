#pragma once
// TUsersQueryDlgFrm ("操作员查询"): picks one or several operators, by the
// tree of operator groups or by code and name. The engineering-project
// windows open it with MultiPick 1 and read PickedUserCodes and
// PickedUserNames (joined with ";").

#include "MainFrm/pickers/PickerDlgFrm.h"

#include <QStringList>

namespace aq {

class TUsersQueryDlgFrm : public TPickerDlgFrm {
    Q_OBJECT
public:
    TUsersQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    int MultiPick = 0;
    /// The ticked operators' trimmed codes and names, in list order, each operator once.
    QStringList PickedUserCodes;
    QStringList PickedUserNames;

    void FormCreate() override;
    void cdsDetailAfterOpen() override;
    void dxDBTreeMasterClick() override;
    void ActFastExecute() override;
    void BitBtn1Click() override;
    void dxDBGrid1DblClick() override;

protected:
    bool canPick() const override { return MultiPick == 1 || hasCurrentRow(); }
};

} // namespace aq
