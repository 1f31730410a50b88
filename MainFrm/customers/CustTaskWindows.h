#pragma once
// The customer enquiry, the to-do list and the field crews' list dialogs:
// the main window's actions CM_Query, SY_AuditDetail, CM_RenWu,
// CM_PaiGongCh, CM_PaiGongZh, CM_Audit and CM_Write open them.

#include <QString>

namespace aq {

class ClientDataSet;
class TMainDM;
class TMainFrm;

void registerCustTaskWindows(TMainFrm& frame);

/// The enquiry's unpaid page: the customer's water rows as the arrears
/// picker reads them, its sanitation rows as the counter does.
void loadEnquiryUnpaid(TMainDM& dm, const QString& custId, ClientDataSet& water, ClientDataSet& sanitation);

} // namespace aq
