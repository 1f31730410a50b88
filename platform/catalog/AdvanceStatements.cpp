// Statements of advance-payment accounts and of other charges at the
// counter. Applications and cancellations are written only while unaudited;
// their audit (spAD_Requisition, spAD_Cancel) alone changes the customer's
// pay kind. Money moves only through the postings (TM_RemitDATA,
// TM_OtherRemit); the charge history is read through AD_HistoryQuery.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

void documents(Catalogue& c) {
    // The opening balance (Advance) and the amount paid back (Untread) are
    // money columns: shown from the customer, never written by an apply.
    select(c, "AD.requisition", "SELECT * FROM AD_Requisition")
        .right(5301)
        .order("RecNo")
        .companyScope("CompCode")
        .writes("AD_Requisition", "RecNo", "CustID;CustName;CustAddr;CustPhone;CompCode;ProtocolNo;mcDesc;CreateDate;CreateUser",
                5301001, 5301002, 5301003, "CompCode")
        .insertValue("Audited", "0")
        .lockedWhile("Audited", kAuditedLocked);
    select(c, "AD.cancel", "SELECT * FROM AD_Cancel")
        .right(5302)
        .order("RecNo")
        .companyScope("CompCode")
        .writes("AD_Cancel", "RecNo", "CustID;CustName;CustAddr;CustPhone;CompCode;mcDesc;CreateDate;CreateUser",
                5302001, 5302002, 5302003, "CompCode")
        .insertValue("Audited", "0")
        .insertValue("Untread", "0")
        .lockedWhile("Audited", kAuditedLocked);
    // The customer typed or picked into an application or cancellation: open
    // customers of the session's companies, the number bound.
    select(c, "AD.customer",
           "SELECT CustID, FullName, Address, Phone, PayKind, Advance, CompCode AS CompanyCode FROM CM_Files "
           "WHERE Enabled = 0 AND CustID = :cust")
        .rights({5301, 5302})
        .params("cust")
        .companyScope("CompanyCode");
}

void lists(Catalogue& c) {
    select(c, "AD.advances", "SELECT * FROM V_AD_Advance")
        .right(5310)
        .order("CustID")
        .companyScope("CompanyCode");
    // The deposit dialog's empty record (posted through TM_RemitDATA, never applied).
    select(c, "AD.depositRow", "SELECT * FROM TM_Details WHERE 1 = 0")
        .right(5304)
        .companyScope("CompCode");
    // A customer as the deposit dialog reads it.
    select(c, "AD.depositCustomer",
           "SELECT CustID, FullName, Address, Advance, CompCode AS CompanyCode FROM CM_Files WHERE CustID = :cust")
        .params("cust")
        .right(5304)
        .companyScope("CompanyCode");
}

void advanceOthers(Catalogue& c) {
    // The counter's customer of other charges.
    select(c, "TM.otherCustomer",
           "SELECT CustID, PayKind, BillKind, Advance, CompCode AS CompanyCode FROM CM_Files WHERE CustID = :cust")
        .params("cust")
        .right(5014)
        .companyScope("CompanyCode");
    // Issued, uncollected other charges: of a customer, of a month, or by
    // name and address (texts bound, "contains").
    select(c, "TM.otherUnpaid", "SELECT * FROM CH_Other WHERE Charged = 0 AND Audited = 1 AND CustID = :cust")
        .params("cust")
        .right(5014)
        .order("RecNo")
        .companyScope("CompCode");
    select(c, "TM.otherMonth", "SELECT * FROM CH_Other WHERE Charged = 0 AND Audited = 1 AND YearMonth = :ym")
        .params("ym:int")
        .right(5014)
        .order("RecNo")
        .companyScope("CompCode");
    select(c, "TM.otherSearch",
           "SELECT * FROM CH_Other WHERE Charged = 0 AND Audited = 1 AND (:cust = '' OR CustID = :cust) "
           "AND CustName LIKE :name AND CustAddr LIKE :addr")
        .params("cust name addr")
        .right(5014)
        .order("RecNo")
        .companyScope("CompCode");
}

} // namespace

void defineAdvance(Catalogue& c) {
    documents(c);
    lists(c);
    advanceOthers(c);
}

} // namespace aq::statements
