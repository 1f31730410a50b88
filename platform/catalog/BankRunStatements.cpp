// Statements of the collection history's detail pages: the water rows, the
// sanitation rows, the charge record and the bills of one charge, each of
// the session's companies.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

void defineBankRuns(Catalogue& c) {
    select(c, "BK_History.chargeWater", "SELECT * FROM RE_DATA WHERE ChargeID = :charge")
        .params("charge")
        .right(5215)
        .companyScope("CompCode")
        .order("MeterNo;YearMonth;RecNo");
    select(c, "BK_History.chargeSanitation", "SELECT * FROM CH_WSTotail WHERE ChargeID = :charge")
        .params("charge")
        .right(5215)
        .companyScope("CompCode")
        .order("MeterNo;YearMonth;RecNo");
    select(c, "BK_History.charge", "SELECT * FROM TM_Details WHERE ChargeID = :charge")
        .params("charge")
        .right(5215)
        .companyScope("CompCode");
    select(c, "BK_History.bills", "SELECT * FROM TM_BillDetail WHERE ChargeID = :charge")
        .params("charge")
        .right(5215)
        .companyScope("CompCode")
        .order("BillType;RecNo");
}

} // namespace aq::statements
