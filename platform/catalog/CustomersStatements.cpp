// Statements of the customer area: the pickers of customers, meters and
// operators, which about sixty windows open (every search of a picker is one
// of these selects with the picker's conditions and order; any operator may
// run them; an operator of a branch company reads only the customers and
// meters of the session's companies), the code tables of the customer files
// (areas, sub-areas, books, calibers, suppliers) and the customer file
// editor's customer with its meters.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

void customerPickers(Catalogue& c) {
    // One row per customer not in the recycle bin and reading cycle of its
    // meters: a customer with two meters on two cycles is listed twice.
    // CustName takes part in the name criterion of the advanced search.
    select(c, "Picker.customers",
           "SELECT DISTINCT F.CustID, F.CardNo, F.FullName, F.Address, F.Phone, F.Enabled, F.tMobile, F.EMail, "
           "F.Zip, F.Advance, F.DerateKind, F.BillKind, F.CompCode AS CompanyCode, C.CycleName, F.AreaBook, "
           "F.Connecter, F.PayKind, F.BankCode, F.BankName, F.AccName, F.Accounts, F.AccKinds, F.SubArea, F.IsVAT, "
           "F.ProtocolNo, F.CustName "
           "FROM CM_Files F JOIN CM_Meters M ON M.CustID = F.CustID LEFT JOIN RE_Cycle C ON C.CycleCode = M.Cycle "
           "WHERE F.DelFlag = 0")
        .rights({2009, 2010, 2011, 2012, 2013, 2014, 2015, 2016, 2017, 2018, 3005, 3012, 3018, 3023, 3024, 4011, 4012, 4015, 4016, 4017, 4018, 4019, 4020, 4021, 5001, 5010, 5011, 5013, 5016, 5017, 5019, 5020, 5021, 5215, 5301, 5302, 5304, 5311, 2014001, 2016001})
        .order("CustID")
        .companyScope("CompanyCode")
        .textIndex("CM_Files", "CustID", "CustID;FullName;Address;Phone");
}

void meterPickers(Catalogue& c) {
    // One row per meter with its customer. Enabled, ReMove, CurrState and the
    // customer's other names, bank fields and card take part in the
    // conditions.
    select(c, "Picker.meters",
           "SELECT F.CustID, F.FullName, F.Address, F.Phone, F.tMobile, F.Zip, F.CompCode AS CompanyCode, M.MeterNo, "
           "M.MeterName, F.AreaBook, M.WRKinds, M.WRRate, M.PRKinds, M.PRRate, M.WRToll, M.WRLFToll, M.PRToll, "
           "M.PRLFToll, M.WRKinds2, M.WRRate2, M.PRKinds2, M.PRRate2, M.CaliberCode, M.ProductNo, M.Supplier, "
           "M.FixAddr, M.ReadQty, M.MinusQty, M.FixDate, M.ReadDate, M.Cycle, M.LevelCode, M.PNumber, M.Sources, "
           "M.ARToll1, M.ARToll2, M.ARToll3, M.ARToll4, M.WRKinds1, M.WRRate1, M.PRKinds1, M.PRRate1, M.WSRate, "
           "F.Enabled, M.ReMove, M.CurrState, F.CustName, F.AccName, F.PayKind, F.BankCode, F.Accounts, F.CardNo "
           "FROM CM_Files F JOIN CM_Meters M ON M.CustID = F.CustID WHERE F.DelFlag = 0")
        .rights({2009, 2010, 2011, 2012, 2013, 2014, 2015, 2016, 2017, 2018, 3005, 3012, 3014, 3015, 3023, 4011, 4012, 4015, 4016, 4017, 4021, 5015, 5018, 5020, 5301, 5302, 2010004, 2014001, 2016001})
        .companyScope("CompanyCode")
        .textIndex("CM_Files", "CustID", "FullName;Address");
    // The meter multi-picker's list and its picked meters.
    select(c, "Picker.meterFiles",
           "SELECT MeterNo, CustID, SuppliersName, CaliberName, StateName, MeterName, FixAddr, FullName, Address, "
           "Phone, CompanyCode, Enabled, ReMove, IsBig, DelFlag, AreaCode, AreaBook FROM V_MeterFiles")
        .rights({3019})
        .companyScope("CompanyCode")
        .textIndex("CM_Files", "CustID", "FullName;Address")
        .textIndex("CM_Meters", "MeterNo", "MeterNo");
}

void operatorPickers(Catalogue& c) {
    select(c, "Picker.groups", "SELECT sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc FROM SY_Groups")
        .order("sgGroupCode");
    // One row per operator and group (an operator without a group once).
    select(c, "Picker.operators",
           "SELECT suUserCode, suUserName, suStates, suDesc, coCompanyName, sgGroupType, sgGroupCode, suComanyCode "
           "FROM V_Users")
        .order("suUserCode")
        .companyScope("suComanyCode");
}


// Function codes of the customer-file windows.
constexpr int kAreas = 2001, kBooks = 2002, kCalibers = 2005, kSuppliers = 2006, kSubAreas = 2007;
constexpr int kAddFile = 2010001, kEditFile = 2010002;
constexpr int kAddMeter = 2010020, kEditMeter = 2010021, kDelMeter = 2010022;

// Areas, sub-areas and books belong to a company: an operator reads and
// changes only the codes of the session's companies (every company's for
// the head company). A code customers or meters still use is not deleted.
void customerCodeTables(Catalogue& c) {
    select(c, "CM_Area", "SELECT RecNo, AreaCode, AreaName, AreaDesc, CompCode FROM CM_Area")
        .right(kAreas)
        .order("CompCode;AreaCode")
        .companyScope("CompCode")
        .writes("CM_Area", "RecNo", "AreaCode;AreaName;AreaDesc;CompCode", kAreas * 1000 + 1, kAreas * 1000 + 2,
                kAreas * 1000 + 3, "CompCode")
        .deleteGuard("CM_Files",
                     "SELECT COUNT(*) FROM CM_Files WHERE substr(AreaBook, 1, length(CAST(:AreaCode AS VARCHAR(10))) + 1) "
                     "= CAST(:AreaCode AS VARCHAR(10)) || '-'",
                     "此片区下面有%1个用户记录，不能删除！");
    // One company column: CompCode (the list, the tree and the editor).
    select(c, "CM_SubArea", "SELECT RecNo, AreaCode, AreaName, AreaDesc, CompCode FROM CM_SubArea")
        .right(kSubAreas)
        .order("CompCode;AreaCode")
        .companyScope("CompCode")
        .writes("CM_SubArea", "RecNo", "AreaCode;AreaName;AreaDesc;CompCode", kSubAreas * 1000 + 1,
                kSubAreas * 1000 + 2, kSubAreas * 1000 + 3, "CompCode")
        .deleteGuard("CM_Files", "SELECT COUNT(*) FROM CM_Files WHERE SubArea = :AreaCode AND CompCode = :CompCode",
                     "此小区下面有%1个用户记录，不能删除！");
    // A book belongs to its area's company.
    select(c, "CM_Books",
           "SELECT B.RecNo, B.AreaCode, B.BookCode, B.BookName, B.BookDesc, B.EmpCode, A.CompCode "
           "FROM CM_Books B JOIN CM_Area A ON A.AreaCode = B.AreaCode")
        .right(kBooks)
        .order("AreaCode;BookCode")
        .companyScope("CompCode")
        .writes("CM_Books", "RecNo", "AreaCode;BookCode;BookName;BookDesc;EmpCode", kBooks * 1000 + 1,
                kBooks * 1000 + 2, kBooks * 1000 + 3)
        .ownedThrough("AreaCode", "CM_Area", "AreaCode", "CompCode")
        .deleteGuard("CM_Files",
                     "SELECT COUNT(*) FROM CM_Files WHERE AreaBook = CAST(:AreaCode AS VARCHAR(10)) || '-' || "
                     "CAST(:BookCode AS VARCHAR(10))",
                     "此抄表册中有%1个用户记录，不能删除！");
    // Calibers and suppliers are shared by every company; their numbers
    // (RecNo) are given by the server.
    select(c, "CM_Caliber", "SELECT * FROM CM_Caliber")
        .right(kCalibers)
        .order("CaliberCode")
        .writes("CM_Caliber", "RecNo",
                "CaliberCode;CaliberName;Diameter;MaxTon;MinTon;PegTon;Multiple;Monitor;CaliberDesc",
                kCalibers * 1000 + 1, kCalibers * 1000 + 2, kCalibers * 1000 + 3)
        .insertValue("RecNo", "(SELECT COALESCE(MAX(RecNo), 0) + 1 FROM CM_Caliber)")
        .deleteGuard("CM_Meters", "SELECT COUNT(*) FROM CM_Meters WHERE CaliberCode = :CaliberCode",
                     "此型号下面有%1个水表记录，不能删除！");
    select(c, "CM_Suppliers", "SELECT * FROM CM_Suppliers")
        .right(kSuppliers)
        .order("SupplierCode")
        .writes("CM_Suppliers", "RecNo", "SupplierCode;SuppliersName;SuppliersDesc", kSuppliers * 1000 + 1,
                kSuppliers * 1000 + 2, kSuppliers * 1000 + 3)
        .insertValue("RecNo", "(SELECT COALESCE(MAX(RecNo), 0) + 1 FROM CM_Suppliers)")
        .deleteGuard("CM_Meters", "SELECT COUNT(*) FROM CM_Meters WHERE Supplier = :SupplierCode",
                     "此厂商下面有%1个水表记录，不能删除！");
}

// The customer file editor: one customer with its meters, applied together
// through CM_Files.edit. The advance balance and the states the orders
// change (closed account, recycle bin, meter removal) are never written
// here: a new customer starts with 0 and open, a new meter in place.
void customerFile(Catalogue& c) {
    select(c, "CM_Files.edit",
           "SELECT CustID, AreaBook, BookPage, CardNo, CustName, FullName, Address, Phone, Connecter, tMobile, EMail, "
           "Zip, PayKind, BillKind, DerateKind, BankCode, BankName, ProtocolNo, ChargeBankCode, AccName, Accounts, "
           "AccKinds, Advance, CurrPages, CurrLines, CreateDate, UpdateTime, UpdateUser, Enabled, DelFlag, SubArea, "
           "CustDesc, VerifyCode, IsVAT, CompCode, Toller, IDNo, IDType FROM CM_Files")
        .rights({2010, 2009})
        .order("CustID")
        .companyScope("CompCode")
        .writes("CM_Files", "CustID",
                "CustID;AreaBook;BookPage;CardNo;CustName;FullName;Address;Phone;Connecter;tMobile;EMail;Zip;PayKind;"
                "BillKind;DerateKind;BankCode;BankName;ProtocolNo;ChargeBankCode;AccName;Accounts;AccKinds;CurrPages;"
                "CurrLines;CreateDate;UpdateTime;UpdateUser;SubArea;CustDesc;VerifyCode;IsVAT;CompCode;Toller;IDNo;"
                "IDType",
                kAddFile, kEditFile, kNobody, "CompCode")
        .insertValue("Advance", "0")
        .insertValue("Enabled", "0")
        .insertValue("DelFlag", "0")
        .columnRight("CustID", kNobody) // a customer keeps its number; orders move meters
        .columnRight("CustName", 2010006)
        .columnRight("PayKind", 2010013)
        .singleLine("CustID;AreaBook;CardNo;CustName;FullName;Address;Phone;Connecter;tMobile;EMail;Zip;PayKind;"
                    "BankCode;BankName;ProtocolNo;ChargeBankCode;AccName;Accounts;SubArea;Toller;IDNo;IDType")
        .writes("CM_Meters", "MeterNo",
                "MeterNo;CustID;ParentNo;CaliberCode;ProductNo;Supplier;MeterName;FixDate;FixAddr;Multiple;ReadDate;"
                "ReadQty;MinusQty;CurrState;CountKind;Cycle;WRKinds;WRRate;WRKinds1;WRKinds2;WRKinds3;WRRate1;WRRate2;"
                "WRRate3;PRKinds;PRRate;PRKinds1;PRKinds2;PRKinds3;PRRate1;PRRate2;PRRate3;WRToll;WRLFToll;PRToll;"
                "PRLFToll;ARToll1;ARToll2;ARToll3;ARToll4;ARPrice5;ARPrice6;ARPrice7;ARPrice8;ARPrice9;ARPrice10;"
                "IsDefault;IsLoss;IsBig;LevelCode;Sources;PNumber;MaxTon;WSToll;WSPrice1;WSPrice2;WSRate",
                kAddMeter, kEditMeter, kDelMeter)
        .ownedThrough("CustID", "CM_Files", "CustID", "CompCode")
        .insertValue("ReMove", "0")
        .columnRight("MeterNo", kNobody) // the readings and charges name it
        .columnRight("CustID", kNobody)  // a transfer order moves a meter
        .columnRight("WRKinds", 2010007)
        .columnRight("PRKinds", 2010007)
        .columnRight("WRRate", 2010007)
        .columnRight("PRRate", 2010007)
        // The extension group ("扩展属性") goes with the kinds: the extra
        // charges' switches, the late-fee switches and the prices 5 to 10.
        .columnRight("ARToll1", 2010007)
        .columnRight("ARToll2", 2010007)
        .columnRight("ARToll3", 2010007)
        .columnRight("ARToll4", 2010007)
        .columnRight("WRLFToll", 2010007)
        .columnRight("PRLFToll", 2010007)
        .columnRight("ARPrice5", 2010007)
        .columnRight("ARPrice6", 2010007)
        .columnRight("ARPrice7", 2010007)
        .columnRight("ARPrice8", 2010007)
        .columnRight("ARPrice9", 2010007)
        .columnRight("ARPrice10", 2010007)
        .columnRight("ReadQty", 2010008)
        .columnRight("MinusQty", 2010008)
        .columnRight("ReadDate", 2010009)
        .columnRight("ProductNo", 2010011)
        .columnRight("PNumber", 2010028)
        .columnRight("LevelCode", 2010029)
        .columnRight("Cycle", 2010030)
        // A meter with readings or charges keeps its history.
        .deleteGuard("RE_DATA", "SELECT COUNT(*) FROM RE_DATA WHERE MeterNo = :MeterNo",
                     "此水表存在%1条抄表或收费记录,不允许删除此水表。")
        .deleteGuard("CH_WSTotail", "SELECT COUNT(*) FROM CH_WSTotail WHERE MeterNo = :MeterNo",
                     "此水表存在%1条污水费记录,不允许删除此水表。");
    // The meters of the customer being edited (written through CM_Files.edit).
    select(c, "CM_Meters.ofCustomer", "SELECT M.*, F.CompCode FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID")
        .rights({2010, 2009})
        .order("MeterNo")
        .companyScope("CompCode");
}

} // namespace

void defineCustomers(Catalogue& c) {
    customerPickers(c);
    meterPickers(c);
    operatorPickers(c);
    customerCodeTables(c);
    customerFile(c);
}

} // namespace aq::statements
