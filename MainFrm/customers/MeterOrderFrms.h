#pragma once
// The lists of the orders that close an account (TCM_MeCancelFrm "销户管理",
// 2014), remove (TCM_MeReMoveFrm "用户拆表", 2015), re-install
// (TCM_MeReSetupFrm "水表复装", 2016), change (TCM_MeChangeFrm "水表更换",
// 2017) and transfer (TCM_TransfersFrm "水表过户", 2018) a meter, on the
// change orders' common model. What the lists only pre-checked before an
// audit (meters still in place, arrears, required fields) the audit
// procedures decide; a refusal that stops the run in the list is named by
// the kind's descriptor.

#include "MainFrm/customers/CustOrderModel.h"

namespace aq {

class TCM_MeCancelFrm : public TCM_OrderListFrm {
    Q_OBJECT
public:
    TCM_MeCancelFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    static const CustOrderKind& descriptor();
};

class TCM_MeReMoveFrm : public TCM_OrderListFrm {
    Q_OBJECT
public:
    TCM_MeReMoveFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    static const CustOrderKind& descriptor();
};

class TCM_MeReSetupFrm : public TCM_OrderListFrm {
    Q_OBJECT
public:
    TCM_MeReSetupFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    static const CustOrderKind& descriptor();
};

class TCM_MeChangeFrm : public TCM_OrderListFrm {
    Q_OBJECT
public:
    TCM_MeChangeFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    static const CustOrderKind& descriptor();

    /// "批量换表": the batch change wizard with the reason 定期校表, under the
    /// right to raise change orders (2017001).
    QAction* ActBatChange = nullptr;
    void ActBatChangeExecute();
};

class TCM_TransfersFrm : public TCM_OrderListFrm {
    Q_OBJECT
public:
    TCM_TransfersFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    static const CustOrderKind& descriptor();
};

} // namespace aq
