// Statements of the meter files manager: one row per meter with its
// customer, book and looked-up names. Read only (every change goes through
// the customer file editor or a server procedure); an operator reads the
// customers of the session's companies.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

// The meter is the unit here: a customer with three meters gives three rows that repeat the same
// customer columns, and a customer without a meter gives none. Totals over customer columns such
// as Advance would therefore count that customer three times. The scope uses F.CompCode, the
// customer's company; B.CompanyCode is the book's and is only shown.
void defineCustBatch(Catalogue& c) {
    // The lookups are LEFT JOINs, so a meter with an unknown or empty code keeps its row and only
    // the name is NULL. Sources and the water and sewage kinds are matched on code and company;
    // without the company, a code used by two companies would double the meter's row. Mind the
    // numbering: W2 is joined on WRKinds1 but shown as WRName2, and W3 on WRKinds2 as WRName3.
    // PRPrice2 and PRPrice3 are likewise the PRPrice1 of the second and third sewage kind.
    select(c, "CM_MeterFiles.manager",
           "SELECT F.CustID, F.FullName, F.Address, F.Phone, F.PayKind, F.BankCode, F.ChargeBankCode, F.ProtocolNo, "
           "F.BankName, F.AccName, F.Accounts, F.AccKinds, F.CreateDate, F.Enabled, F.DelFlag, F.AreaBook, F.CustDesc, "
           "F.Connecter, F.BookPage, F.CustName, F.EMail, F.tMobile, F.Zip, F.BillKind, F.DerateKind, F.Advance, "
           "F.SubArea, F.IsVAT, F.CardNo, F.Toller, F.IDNo, F.IDType, F.CompCode, "
           "M.MeterNo, M.ReMove, M.FixAddr, M.FixDate, M.ReadDate, M.ReadQty, M.MinusQty, M.Sources, M.LevelCode, "
           "M.MeterName, M.ProductNo, M.Supplier, M.CaliberCode, M.Multiple, M.CurrState, M.CountKind, M.Cycle, "
           "M.WRKinds, M.PRKinds, M.WRRate, M.PRRate, M.WRKinds1, M.WRRate1, M.WRKinds2, M.WRRate2, M.PRKinds1, "
           "M.PRRate1, M.PRKinds2, M.PRRate2, M.MaxTon, M.ReMoveDesc, M.ReMoveDate, M.ARPrice5, M.ARPrice6, M.ARPrice7, "
           "M.ARPrice8, M.ARPrice9, M.ARPrice10, "
           "CA.CaliberName, SU.SuppliersName, SO.SourceName, CY.CycleName, ST.StateName, "
           "B.CompanyCode, B.EmpCode, B.AreaCode, "
           "W1.WRName, W1.WRPrice, W1.ARPrice1, W1.ARPrice2, W1.ARPrice3, W1.ARPrice4, W2.WRName AS WRName2, W2.WRPrice AS WRPrice2, "
           "W3.WRName AS WRName3, W3.WRPrice AS WRPrice3, P1.PRName, P1.PRPrice1, P2.PRName AS PRName2, "
           "P2.PRPrice1 AS PRPrice2, P3.PRName AS PRName3, P3.PRPrice1 AS PRPrice3, T.suUserName AS TollName "
           "FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID "
           "LEFT JOIN V_AreaBooks B ON B.AreaBook = F.AreaBook "
           "LEFT JOIN CM_Caliber CA ON CA.CaliberCode = M.CaliberCode "
           "LEFT JOIN CM_Suppliers SU ON SU.SupplierCode = M.Supplier "
           "LEFT JOIN RE_Cycle CY ON CY.CycleCode = M.Cycle "
           "LEFT JOIN RE_States ST ON ST.StateCode = M.CurrState "
           "LEFT JOIN RE_Sources SO ON SO.SourceCode = M.Sources AND SO.CompCode = F.CompCode "
           "LEFT JOIN CH_WRKinds W1 ON W1.WRCode = M.WRKinds AND W1.CompCode = F.CompCode "
           "LEFT JOIN CH_WRKinds W2 ON W2.WRCode = M.WRKinds1 AND W2.CompCode = F.CompCode "
           "LEFT JOIN CH_WRKinds W3 ON W3.WRCode = M.WRKinds2 AND W3.CompCode = F.CompCode "
           "LEFT JOIN CH_PRKinds P1 ON P1.PRCode = M.PRKinds AND P1.CompCode = F.CompCode "
           "LEFT JOIN CH_PRKinds P2 ON P2.PRCode = M.PRKinds1 AND P2.CompCode = F.CompCode "
           "LEFT JOIN CH_PRKinds P3 ON P3.PRCode = M.PRKinds2 AND P3.CompCode = F.CompCode "
           "LEFT JOIN V_Toller T ON T.suUserCode = F.Toller")
        .rights({2010})
        .companyScope("CompCode");
}

} // namespace aq::statements
