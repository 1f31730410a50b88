#pragma once
// TCH_WSQueryDlgFrm ("环卫费查询"): the receivable, uncollected sanitation rows
// of a customer of the session's company (the number bound, a pattern only
// when the operator types wildcards), ticked and confirmed. The held-back
// list and the waiver dialog read the ticked rows or their joined numbers.

#include "MainFrm/Common/DlgComFrm.h"

#include <QVariantMap>
#include <functional>

class QLineEdit;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

class TCH_WSQueryDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TCH_WSQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edCustID = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edAddress = nullptr;
    ClientDataSet* cdsDetail = nullptr; ///< ticked in "Selected"
    DBGrid* dxDBGrid1 = nullptr;
    /// After OK: the ticked rows' RecNo joined with "," and the rows themselves.
    QString RecNoList;
    QList<QVariantMap> Picked;

    void query();
    void tickAll(bool on);
    void tick(int recNo, bool on);
    void BitBtn1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainDM& m_dm;
    MessageSeam& m_msg;
};

} // namespace aq
