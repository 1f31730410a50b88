#pragma once
// TMeterQueryDlgFrm ("水表查询"): collects meters for the monitored-meter
// window into a second list (cdsTemp, the grid below the splitter). A meter
// of another company, of a closed account, a removed meter and a meter
// already monitored are refused, each with its message; a meter picked
// twice stays once. The caller walks cdsTemp after OK, taking each row's
// meter number (its first field).

#include "MainFrm/pickers/PickerDlgFrm.h"

namespace aq {

class TMeterQueryDlgFrm : public TPickerDlgFrm {
    Q_OBJECT
public:
    TMeterQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QSplitter* Splitter2 = nullptr; ///< the list above, the picked meters below
    DBGrid* dxDBGrid2 = nullptr;
    ClientDataSet* cdsTemp = nullptr; ///< the picked meters
    QAction* ActSelect = nullptr;     ///< "选择" (Ctrl+S, a double click in the list)
    QAction* ActDelAll = nullptr;     ///< "删除所有"

    void FormCreate() override;
    void FormShow() override;
    void cdsDetailAfterOpen() override;
    void dxDBTreeMasterClick() override;
    void ActFastExecute() override;
    void searchBoxEnter(int index) override;
    void dxDBGrid1DblClick() override { ActSelectExecute(); }
    /// Takes the current meter into the picked list unless it is refused or there already.
    void ActSelectExecute();
    /// Removes the current picked meter, without a question.
    void actDelExecute() override;
    void ActDelAllExecute();
    /// The list's actions, and delete always (it works on the picked meters).
    void SetActionsEnabled(bool value) override;

protected:
    bool canPick() const override { return true; }

private:
    void openPicked();
};

} // namespace aq
