#pragma once
// TCM_CountFrm ("用户统计"): the number of customers grouped by one of ten
// criteria (CM_CustCount), as a grid, a pie chart and a bar chart. A plain
// child window of the main window. The grouping by company is offered to
// the head company only; a branch counts its own company.

#include "MainFrm/customers/CountChartFrm.h"

namespace aq {

class TCM_CountFrm : public TCountChartFrm {
    Q_OBJECT
public:
    TCM_CountFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// Counts by the grouping at that position (0..9).
    void Count(int grouping);
};

} // namespace aq
