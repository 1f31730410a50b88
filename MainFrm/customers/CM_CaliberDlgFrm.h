#pragma once
// TCM_CaliberDlgFrm ("仪表型号"): one meter model and caliber with its size,
// largest reading and consumption rules. A new model reads with multiplier
// 1 and is not monitored (neither has an input here).

#include "MainFrm/customers/CustWindowParts.h"

namespace aq {

class TCM_CaliberDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TCM_CaliberDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

protected:
    void newRecord() override;

private:
    void addNumber(const QString& field, const QString& label, const QString& unit);
};

} // namespace aq
