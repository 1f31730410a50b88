/*
 * Registers the customer enquiry, the to-do window and five field-crew dialogs with the main frame
 * under their class names. It also hands the enquiry its loader for unpaid rows, which fills the
 * water dataset through the arrears picker and the sanitation dataset from a server procedure.
 */
#include "MainFrm/customers/CustTaskWindows.h"

#include "MainFrm/MainDM.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/charges/TCH_WRQueryDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "MainFrm/customers/CM_FieldWorkDlgFrms.h"
#include "MainFrm/customers/CM_FilesMngFrm.h"
#include "MainFrm/customers/CustOrderOpeners.h"
#include "MainFrm/customers/SY_AuditDetailFrm.h"

#include <QPointer>

namespace aq {

void loadEnquiryUnpaid(TMainDM& dm, const QString& custId, ClientDataSet& water, ClientDataSet& sanitation) {
    TCH_WRQueryDlgFrm::loadArrears(dm, custId, water);
    // Closed before the call, so a call that fails leaves no rows of the customer shown before.
    sanitation.close();
    sanitation.openFromPacket(dm.connection().callProcedure(QStringLiteral("TM_WsQueryDATA"), {custId.trimmed()}).data);
}

void registerCustTaskWindows(TMainFrm& frame) {
    custorders::registerBuiltInOrderOpeners();
    TCM_FilesMngFrm::setUnpaidLoader(loadEnquiryUnpaid);
    registerChildWindow<TCM_FilesMngFrm>(frame, "TCM_FilesMngFrm");
    // Registered with its own factory because the window also needs a callback into the frame;
    // without a data module it answers nullptr.
    frame.registerChild(QStringLiteral("TSY_AuditDetailFrm"), [](TMainFrm& f, int tag) -> QWidget* {
        if (!f.MainDM())
            return nullptr;
        auto* w = new TSY_AuditDetailFrm(*f.MainDM(), f.messages());
        w->setProperty("Tag", tag);
        // A guarded pointer: the callback does nothing once the frame is gone, where a plain
        // reference would dangle.
        QPointer<TMainFrm> frameRef(&f);
        w->execActionByTag = [frameRef](int code) {
            if (frameRef)
                frameRef->ExecActionByTag(code);
        };
        return w;
    });
    registerDialogWindow<TCM_ChangeDetailDlgFrm>(frame, "TCM_ChangeDetailDlgFrm");
    registerDialogWindow<TCM_RemoveDetailDlgFrm>(frame, "TCM_RemoveDetailDlgFrm");
    registerDialogWindow<TCM_ReSetupDetailDlgFrm>(frame, "TCM_ReSetupDetailDlgFrm");
    registerDialogWindow<TCM_AuditDetailDlgFrm>(frame, "TCM_AuditDetailDlgFrm");
    registerDialogWindow<TCM_WriteDetailDlgFrm>(frame, "TCM_WriteDetailDlgFrm");
}

} // namespace aq
