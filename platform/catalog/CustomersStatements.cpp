// Statements of the pickers of customers, meters and operators, which about
// sixty windows open: every search of a picker is one of these selects with
// the picker's conditions (the quick and advanced searches, a click in the
// tree) and order. Any operator may run them; an operator of a branch
// company reads only the customers and meters of the session's companies.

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
        .companyScope("CompanyCode")
        .textIndex("CM_Files", "CustID", "FullName;Address");
    // The meter multi-picker's list and its picked meters.
    select(c, "Picker.meterFiles",
           "SELECT MeterNo, CustID, SuppliersName, CaliberName, StateName, MeterName, FixAddr, FullName, Address, "
           "Phone, CompanyCode, Enabled, ReMove, IsBig, DelFlag, AreaCode, AreaBook FROM V_MeterFiles")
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
        .order("suUserCode");
}

} // namespace

void defineCustomers(Catalogue& c) {
    customerPickers(c);
    meterPickers(c);
    operatorPickers(c);
}

} // namespace aq::statements
