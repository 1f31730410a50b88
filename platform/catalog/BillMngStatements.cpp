// Statements of the bill office and the void requests. Bill rows change only
// through the bill procedures (docs/billmng.md); a void request is written
// only while unaudited, and its audit state, the void's operator and date are
// the audit procedure's (spTM_BillCancel).

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

void defineBillMng(Catalogue& c) {
    // CustID: the family's name of a row in its logs and panels, here the
    // bill number.
    select(c, "TM_BillCancel.list",
           "SELECT TM_BillCancel.*, CAST(BillNo AS VARCHAR(20)) AS CustID FROM TM_BillCancel")
        .right(5020)
        .order("RecNo")
        .companyScope("CompCode")
        .writes("TM_BillCancel", "RecNo",
                "BillType;BillNo;BillCode;CancelType;CancelDesc;CreateDate;CreateUser;CompCode;ChargeID;ChargeUser;"
                "ChargeDate;bRecNo",
                5020001, 5020002, 5020003, "CompCode")
        .insertValue("Audited", "0")
        .lockedWhile("Audited", "该单据已经审核,不能修改或删除!");
    // The request dialog's number lookup: the bill of the session's company
    // with this kind, invoice code and number.
    select(c, "TM_BillCancel.bill",
           "SELECT RecNo, BillNo, BillType, String8, ChargeID, ChargeUser, ChargeDate, Printed, Canceled, Checked, "
           "CustID, CustName, SumTotail, CompCode FROM TM_BillDetail WHERE CompCode = :company "
           "AND BillType = :type AND COALESCE(String8, '') = :code AND BillNo = :no")
        .params("company:company type:int code no:int")
        .right(5020);
}

} // namespace aq::statements
