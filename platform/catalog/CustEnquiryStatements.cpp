// Statements of the customer enquiry (用户综合查询): one row per customer with
// the names of its bank, type, sub-area, payment kind and book. Read only;
// an operator reads the customers of the session's companies. The orders
// of a customer are read through the procedure CM_CustHistory.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

void defineCustEnquiry(Catalogue& c) {
    // The sub-area is joined as the customer file stores it: its code within
    // the customer's company.
    select(c, "CM_Files.enquiry",
           "SELECT F.CustID, F.AreaBook, F.BookPage, F.CardNo, F.FullName, F.Address, F.Phone, F.tMobile, F.EMail, "
           "F.Zip, F.PayKind, F.BillKind, F.DerateKind, F.BankCode, F.BankName, F.AccName, F.Accounts, F.AccKinds, "
           "F.Advance, F.CurrPages, F.CurrLines, F.CreateDate, F.UpdateTime, F.UpdateUser, F.Enabled, F.SubArea, "
           "F.DelFlag, F.CustDesc, F.Connecter, F.CustName, F.Toller, F.CompCode, "
           "BK.BankName AS BanksName, T.DerateName AS TypeName, S.AreaName AS SubAreaName, TL.TollKinds, "
           "B.BookName, B.CompanyCode, B.coCompanyName, B.AreaCode, B.EmpCode, B.AreaName "
           "FROM CM_Files F "
           "LEFT JOIN BK_Banks BK ON BK.BankCode = F.BankCode "
           "LEFT JOIN CM_Derate T ON T.DerateCode = F.DerateKind "
           "LEFT JOIN CM_SubArea S ON S.AreaCode = F.SubArea AND S.CompCode = F.CompCode "
           "LEFT JOIN TM_Toll TL ON TL.TollCode = F.PayKind "
           "LEFT JOIN V_AreaBooks B ON B.AreaBook = F.AreaBook")
        .right(2009)
        .companyScope("CompCode");
}

} // namespace aq::statements
