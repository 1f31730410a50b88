#pragma once
// Applications for advance payment ("预收业务申请", AD_Requisition, 5301) and
// their cancellations ("预收业务取消", AD_Cancel, 5302): members of the
// adjustment-record family (MainFrm/charges/AdjustFrm.h), audited by
// spAD_Requisition and spAD_Cancel (pay kind to or from "005"; no money
// moves). The entry dialogs check company and pay kind of a customer typed
// or picked alike; the server refuses them again at the audit.

#include "MainFrm/charges/AdjustFrm.h"

class QLineEdit;

namespace aq {

class TAD_RequisitionFrm : public TCH_AdjustFrm {
    Q_OBJECT
public:
    TAD_RequisitionFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
};

class TAD_CancelFrm : public TCH_AdjustFrm {
    Q_OBJECT
public:
    TAD_CancelFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
};

/// The entry dialog of both: `application` true for 预付款业务申请.
class TAD_RequisitionDlgFrm : public TCH_AdjustDlgFrm {
    Q_OBJECT
public:
    TAD_RequisitionDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr, bool application = true);

    QLineEdit* edCustID = nullptr;
    QLineEdit* edAdvance = nullptr;
    /// A customer typed or picked: found, of the session's company, and on
    /// the right pay kind ("005" refused for an application, required for a
    /// cancellation); then copied into the record.
    bool takeCustomer(const QString& custId);
    void FormShow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_application;
};

class TAD_CancelDlgFrm : public TAD_RequisitionDlgFrm {
    Q_OBJECT
public:
    TAD_CancelDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};

} // namespace aq
