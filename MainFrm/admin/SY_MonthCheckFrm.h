#pragma once
// TSY_MonthCheckFrm ("月结管理", 1016): the company's month periods. A period
// is defined, started (it becomes the current period), closed by the closing
// wizard and may be reopened. Only periods neither started nor closed are
// edited or deleted; ticked started or closed rows are passed over. The server
// starts, closes and reopens (SY_SetMonthStart, SY_SetMonthCheck) and repeats
// every check; this window only asks and reports.

#include "MainFrm/Common/QueryFrm.h"

namespace aq {

class TSY_MonthCheckFrm : public TQueryFrm {
    Q_OBJECT
public:
    TSY_MonthCheckFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QAction* actStart = nullptr;  ///< "启用" 1016004
    QAction* actCheck = nullptr;  ///< "月结" 1016005
    QAction* actNCheck = nullptr; ///< "反结" 1016006

    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
    void actEditExecute() override;
    void actDelExecute() override;
    void actStartExecute();
    void actCheckExecute();
    void actNCheckExecute();
    /// Starts the period through the server; a failure's text is shown and false answered.
    bool SY_SetMonthStart(const QString& company, int period);

    /// Makes the closing wizard the close action shows (tests answer it).
    std::function<int(class TSY_MonthCheckWizardFrm&)> showWizard;

private:
    /// Unticks the started and closed rows: edit and delete pass over them.
    void untickLocked();
    void reopenCurrentPeriod();
    void refreshList();
};

} // namespace aq
