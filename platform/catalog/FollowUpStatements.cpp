// Statements of the refund records: the list of the refund window and the
// record its dialog shows. Records and their charges are written only by the
// procedure spTM_ReFound; nothing here is writable.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

void defineFollowUps(Catalogue& c) {
    select(c, "TM_ReFound", "SELECT * FROM TM_ReFound")
        .right(5018)
        .companyScope("CompCode")
        .order("RecNo");
    // The customer of a meter in place, for a new refund record.
    select(c, "TM_ReFound.meter",
           "SELECT M.MeterNo, C.CustID, C.FullName, C.Address, C.Phone, C.CompCode, C.AreaBook FROM CM_Files C "
           "INNER JOIN CM_Meters M ON C.CustID = M.CustID WHERE C.DelFlag = 0 AND M.ReMove = 0 AND M.MeterNo = :meter")
        .params("meter")
        .right(5018)
        .companyScope("CompCode");
}

} // namespace aq::statements
