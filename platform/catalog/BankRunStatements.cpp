// Statements of the bank runs: the unpaid rows of a bank's customers for the
// collection wizard; the collection history's detail pages: the water rows,
// the sanitation rows, the charge record and the bills of one charge, each of
// the session's companies.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

void defineBankRuns(Catalogue& c) {
    // The unpaid rows of a bank's customers, read once by the collection
    // wizard for the holds of a run (each hold compares them with the rows
    // it takes).
    select(c, "RE_Data.unpaidOfBank",
           "SELECT R.CustID, R.RecNo FROM RE_Data R JOIN CM_Files F ON F.CustID = R.CustID "
           "WHERE R.Charged = 0 AND R.Audited = 1 AND F.CompCode = :company AND F.BankCode = :bank")
        .rights({5210})
        .params("company:company bank")
        .order("CustID;RecNo");
    select(c, "CH_WSTotail.unpaidOfBank",
           "SELECT R.CustID, R.RecNo FROM CH_WSTotail R JOIN CM_Files F ON F.CustID = R.CustID "
           "WHERE R.Charged = 0 AND R.Audited = 1 AND F.CompCode = :company AND F.BankCode = :bank")
        .rights({5210})
        .params("company:company bank")
        .order("CustID;RecNo");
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
