// Statements of the change orders of a customer's basic data, bill kind and
// a meter's water-use kinds. An order is written only while unaudited (the
// apply finds no audited row); the state columns and YearMonth are the audit
// procedures' (spCM_EditInfo, spCM_BillChanges, spCM_KindChanges), which
// alone change the customer and meter files.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

// Each changed item is stored as an old and new pair, so the order still shows what it replaced
// after the customer file has changed. The customer lookup supplies the values for the old side,
// with DerateKind as the customer's type.
void editInfo(Catalogue& c) {
    // Audited and YearMonth are missing from the written columns and are set to 0 on insert
    // instead, so a new order starts unaudited whatever the caller sends. The write rights extend
    // the window's code: 2011 gives 2011001 to 2011003.
    select(c, "CM.editInfo", "SELECT * FROM CM_EditInfo")
        .right(2011)
        .order("RecNo DESC")
        .companyScope("CompCode")
        .writes("CM_EditInfo", "RecNo",
                "CustID;OldName;NewName;OldAddr;NewAddr;OldPhone;NewPhone;OldMobile;NewMobile;OldZip;NewZip;OldType;"
                "NewType;EditRate;EditDesc;CreateDate;CreateUser;CompCode",
                2011001, 2011002, 2011003, "CompCode")
        .singleLine("NewName;NewAddr;NewPhone;NewMobile;NewZip")
        .insertValue("Audited", "0")
        .insertValue("YearMonth", "0")
        .lockedWhile("Audited", kAuditedLocked);
    // Open customers only.
    select(c, "CM.editInfo.customer",
           "SELECT CustID, FullName, Address, Phone, tMobile, Zip, DerateKind, CompCode FROM CM_Files "
           "WHERE CustID = :cust AND Enabled = 0")
        .params("cust")
        .right(2011)
        .companyScope("CompCode");
    // The types are the rows of CM_Derate under other names, and the sort uses the alias TypeCode.
    // Any operator may read them, even without the right to the orders.
    select(c, "CM.customerTypes", "SELECT DerateCode AS TypeCode, DerateName AS TypeName FROM CM_Derate")
        .right(kAnyOperator)
        .order("TypeCode");
}

// Works like editInfo, but the order also keeps the customer's name, address and phone as they
// were when it was written.
void billChanges(Catalogue& c) {
    select(c, "CM.billChanges", "SELECT * FROM CM_BillChanges")
        .right(2013)
        .order("RecNo DESC")
        .companyScope("CompCode")
        .writes("CM_BillChanges", "RecNo",
                "CustID;CustName;CustAddr;CustPhone;OldBillKind;NewBillKind;mcDesc;CreateDate;CreateUser;CompCode",
                2013001, 2013002, 2013003, "CompCode")
        .insertValue("Audited", "0")
        .insertValue("YearMonth", "0")
        .lockedWhile("Audited", kAuditedLocked);
    // Open and closed customers alike.
    select(c, "CM.billChanges.customer",
           "SELECT CustID, FullName, Address, Phone, BillKind, CompCode FROM CM_Files WHERE CustID = :cust")
        .params("cust")
        .right(2013)
        .companyScope("CompCode");
}

// An order concerns one meter, and CustID and the customer's details are stored beside MeterNo.
// The lookup tests only DelFlag, so a meter of a closed customer is still found.
void kindChanges(Catalogue& c) {
    // The meter has three water kinds and three sewage kinds, and the first has no number:
    // WROldKind pairs with the meter's WRKinds, WROldKind1 with WRKinds1 and WROldKind2 with
    // WRKinds2. A shift by one here would record the change against the wrong kind.
    select(c, "CM.kindChanges", "SELECT * FROM CM_KindChanges")
        .right(2012)
        .order("RecNo DESC")
        .companyScope("CompCode")
        .writes("CM_KindChanges", "RecNo",
                "MeterNo;CustID;CustName;CustAddr;CustPhone;"
                "WROldKind;WRNewKind;WROldRate;WRNewRate;WROldKind1;WRNewKind1;WROldRate1;WRNewRate1;"
                "WROldKind2;WRNewKind2;WROldRate2;WRNewRate2;PROldKind;PRNewKind;PROldRate;PRNewRate;"
                "PROldKind1;PRNewKind1;PROldRate1;PRNewRate1;PROldKind2;PRNewKind2;PROldRate2;PRNewRate2;"
                "WROldToll;WRNewToll;WROldLF;WRNewLF;PROldToll;PRNewToll;PROldLF;PRNewLF;OldCycle;NewCycle;"
                "OldLevelCode;NewLevelCode;OldPNumber;NewPNumber;OldSources;NewSources;"
                "bARToll1;bARToll2;bARToll3;bARToll4;aARToll1;aARToll2;aARToll3;aARToll4;mcDesc;"
                "CreateDate;CreateUser;CompCode",
                2012001, 2012002, 2012003, "CompCode")
        .insertValue("Audited", "0")
        .insertValue("YearMonth", "0")
        .lockedWhile("Audited", kAuditedLocked);
    // A meter of a customer not in the recycle bin.
    select(c, "CM.kindChanges.meter",
           "SELECT C.CustID, C.FullName, C.Address, C.Phone, C.tMobile, C.Zip, C.CompCode, M.WRKinds, M.WRRate, "
           "M.PRKinds, M.PRRate, M.WRToll, M.WRLFToll, M.PRToll, M.PRLFToll, M.MeterNo, M.Cycle, M.LevelCode, "
           "M.PNumber, M.Sources, M.ARToll1, M.ARToll2, M.ARToll3, M.ARToll4, M.WRKinds1, M.WRRate1, M.WRKinds2, "
           "M.WRRate2, M.PRKinds1, M.PRRate1, M.PRKinds2, M.PRRate2, M.WSRate "
           "FROM CM_Files C JOIN CM_Meters M ON M.CustID = C.CustID WHERE C.DelFlag = 0 AND M.MeterNo = :meter")
        .params("meter")
        .right(2012)
        .companyScope("CompCode");
}

} // namespace

// The three kinds of order share only the catalogue they are added to; each has its own table,
// window code and lookup.
void defineCustOrders(Catalogue& c) {
    editInfo(c);
    billChanges(c);
    kindChanges(c);
}

} // namespace aq::statements
