// Statements of the counter: the customer row of a lookup. The unpaid month
// and sanitation rows come from the procedures TM_QueryDATA and
// TM_WsQueryDATA; GetCustDatas runs the three together.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

constexpr int kCounter = 5010; // 营业收费

} // namespace

void defineCounter(Catalogue& c) {
    // One row per meter of the customer; the counter reads the first.
    select(c, "CM_Files.counterLookup",
           "SELECT F.CustID, F.PayKind, F.BillKind, F.FullName, F.Address, F.Advance, F.CompCode AS CompanyCode, "
           "F.IsVAT, C.CycleName FROM CM_Files F INNER JOIN CM_Meters M ON F.CustID = M.CustID "
           "LEFT OUTER JOIN RE_Cycle C ON M.Cycle = C.CycleCode WHERE F.CustID = :cust")
        .params("cust")
        .right(kCounter)
        .companyScope("CompanyCode");
}

} // namespace aq::statements
