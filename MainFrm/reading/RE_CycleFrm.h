#pragma once
// TRE_CycleFrm ("抄表周期", 3004): the reading cycles shared by every company,
// with TRE_CycleDlgFrm as their record dialog. TRE_CycleDlgFrm keeps the
// months read as two digits and ";" each, in month order ("03;06;09;12;").

#include "MainFrm/Common/QueryFrm.h"
#include "MainFrm/customers/CustWindowParts.h"

class QListWidget;
class QSpinBox;

namespace aq {

class TRE_CycleFrm : public TQueryFrm {
    Q_OBJECT
public:
    TRE_CycleFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
};

class TRE_CycleDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TRE_CycleDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// The months ticked, as stored ("03;06;09;12;"); empty when none.
    QString tickedMonths() const;
    /// Ticks exactly the months of a stored text.
    void tickMonths(const QString& stored);

    QListWidget* MonthList = nullptr;
    QSpinBox* iMonth = nullptr;

    void FormShow() override;
    void actPostExecute() override;
};

} // namespace aq
