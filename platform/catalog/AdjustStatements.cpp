// Statements of the adjustment documents of water-fee rows (supplementary
// charges and waivers, bad debts, late-fee waivers), the other-fee types and
// other charges. A document is written only while unaudited (the apply finds
// no audited row); its audit state and what the audit changes on the
// water-fee row are the audit procedures' (spCH_Forfeit, spCH_BadRecord,
// spCH_LFDerates, spCH_Other), which alone touch money.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

void forfeit(Catalogue& c) {
    select(c, "CH.forfeit", "SELECT * FROM CH_Forfeit")
        .right(4011)
        .order("RecNo")
        .companyScope("CompCode")
        .writes("CH_Forfeit", "RecNo",
                "CustID;CustName;CustAddr;CustPhone;MeterNo;CompCode;YearMonth;ForfeitType;ForfeitTon;ForfeitTotail;"
                "RecNos;DerateDesc;CreateDate;CreateUser",
                4011001, 4011002, 4011003, "CompCode")
        .insertValue("Audited", "0")
        .lockedWhile("Audited", kAuditedLocked);
}

void badRecord(Catalogue& c) {
    select(c, "CH.badRecords", "SELECT * FROM V_BadRecords")
        .right(4017)
        .order("RecNo")
        .companyScope("CompCode");
    select(c, "CH.badRecord", "SELECT * FROM CH_BadRecord")
        .right(4017)
        .order("RecNo")
        .companyScope("CompCode")
        .writes("CH_BadRecord", "RecNo",
                "CustID;CustName;CustAddr;CustPhone;CompCode;RecNos;BadDesc;ExecType;CreateDate;CreateUser", 4017001,
                4017002, 4017003, "CompCode")
        .insertValue("Audited", "0")
        .lockedWhile("Audited", kAuditedLocked);
    // One record deleted on the server, only while unaudited.
    command(c, "CH.badRecord.delete", "DELETE FROM CH_BadRecord WHERE RecNo = :rec AND Audited <> 1")
        .params("rec:int")
        .right(4017003)
        .companyScope("CompCode");
    // The customer typed into the record: open customers.
    select(c, "CH.customer",
           "SELECT CustID, FullName, Address, Phone, tMobile, Zip, DerateKind, CompCode AS CompanyCode FROM CM_Files "
           "WHERE CustID = :cust AND Enabled = 0")
        .rights({4011, 4012, 4015, 4016, 4017, 4021, 5020, 5301, 5302})
        .params("cust")
        .companyScope("CompanyCode");
}

void lfDerates(Catalogue& c) {
    select(c, "CH.lfDerates", "SELECT * FROM CH_LFDerates")
        .right(4012)
        .order("RecNo")
        .companyScope("CompCode")
        .writes("CH_LFDerates", "RecNo",
                "CustID;CustName;CustAddr;CustPhone;CompCode;RecNos;MeterNo;YearMonth;ThisDate;WRCode;PRCode;WRTotail;"
                "PRTotail;bWRLFTotail;bPRLFTotail;bLFEndDate;bLFDays;aWRLFTotail;aPRLFTotail;aLFEndDate;aLFDays;"
                "DerateDesc;CreateDate;CreateUser",
                4012001, 4012002, 4012003, "CompCode")
        .insertValue("Audited", "0")
        .lockedWhile("Audited", kAuditedLocked);
}

void adjustOthers(Catalogue& c) {
    select(c, "CH.types", "SELECT * FROM CH_Type")
        .right(kAnyOperator)
        .order("TypeCode")
        .companyFree("the other-fee types are one catalogue shared by every company")
        .writes("CH_Type", "RecNo", "TypeCode;TypeName;DeTotail;TypeDesc", 4015001, 4015002, 4015003)
        .insertValue("IsSystem", "0")
        .deleteGuard("CH_Type", "SELECT COUNT(*) FROM CH_Type WHERE RecNo = :RecNo AND IsSystem = 1",
                     " 此费用是系统设定的项目，不能删除!!");
    select(c, "CH.other", "SELECT * FROM CH_Other")
        .right(4016)
        .order("RecNo")
        .companyScope("CompCode")
        .writes("CH_Other", "RecNo",
                "MeterNo;CustID;CustName;CustAddr;CustPhone;YearMonth;TypeCode;TypeName;Totail;CreateDate;CreateUser;"
                "mcDesc;CompCode",
                4016001, 4016002, 4016003, "CompCode")
        .insertValue("Audited", "0")
        .insertValue("Charged", "0")
        .lockedWhile("Audited", kAuditedLocked);
    // The customer of a meter in place (meter picked or typed in a document).
    select(c, "CH.meterCustomer",
           "SELECT M.MeterNo, C.CustID, C.FullName, C.Address, C.Phone, M.CaliberCode, M.ProductNo, M.Supplier, "
           "M.FixAddr, C.CompCode AS CompanyCode, M.ReadQty, M.FixDate, M.ReadDate FROM CM_Files C "
           "JOIN CM_Meters M ON M.CustID = C.CustID "
           "WHERE C.DelFlag = 0 AND C.Enabled = 0 AND (M.ReMove = 0 OR M.ReMove IS NULL) AND M.MeterNo = :meter")
        .rights({4011, 4012, 4015, 4016, 4017, 4021, 5020, 5301, 5302})
        .params("meter")
        .companyScope("CompanyCode");
}

} // namespace

void defineAdjustments(Catalogue& c) {
    forfeit(c);
    badRecord(c);
    lfDerates(c);
    adjustOthers(c);
}

} // namespace aq::statements
