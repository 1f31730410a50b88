#pragma once
// TSY_AuditDetailFrm ("待办事宜", 1015): the pending change orders the
// server's SY_GetAuditDetail answers for the session's company and operator
// (a branch's operator sees its own companies' orders only), re-read every
// three seconds. A re-read that brings the same rows changes nothing on the
// screen; new rows keep the operator's current row; a failing re-read is
// told once, not on every tick, until a re-read succeeds again. A double
// click runs the main window's action of the task's function code, with
// that action's own rights check.

#include "MainFrm/Common/QueryFrm.h"

#include <QTimer>
#include <functional>

namespace aq {

class TSY_AuditDetailFrm : public TQueryFrm {
    Q_OBJECT
public:
    TSY_AuditDetailFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// Runs the main window's action carrying the code (set by the opener).
    std::function<void(int funCode)> execActionByTag;

    QTimer* Timer1 = nullptr;

    void FormShow() override;
    void actRefreshExecute() override;
    void actDelExecute() override {}
    void actNewExecute() override {}
    void actEditExecute() override {}
    void dxDBGrid1DblClick() override;
    /// One re-read (the timer's tick); answers whether it succeeded.
    bool reread();
    /// How many times a failing re-read was told to the operator.
    int failuresShown() const { return m_failuresShown; }

private:
    QString m_lastFailure;
    int m_failuresShown = 0;
};

} // namespace aq
