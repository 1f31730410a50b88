// Statements of the sanitation fees: the meters' standards (edited in the
// grid; only WSPrice1 and WSPrice2 of the meter row are written, through the
// view's map to CM_Meters), the export rows, the ranges of the monthly runs,
// the monthly rows' lists and the waiver documents. Every money or state
// change of a sanitation row is a procedure (procedures/Sanitation.cpp).

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

// The standards window's lists write the two standards of the meter row the
// view shows, for meters of the session's companies.
Def& standards(Def& d) {
    d.writes("CM_Meters", "MeterNo", "WSPrice1;WSPrice2", kNobody, 4018003, kNobody)
        .ownedThrough("CustID", "CM_Files", "CustID", "CompCode");
    return d;
}

} // namespace

void defineSanitation(Catalogue& c) {
    // A reading book's meters with their standards: the rows of V_WSCust,
    // read from the meter table first so that its two standards are the
    // list's own (writable) fields and every customer or kind field is read
    // only.
    {
        Def d(c, "V_WSCust.book", Kind::Select,
              "SELECT M.MeterNo, M.IsDefault, M.PNumber, M.WSToll, M.WSPrice1, M.WSPrice2, M.ReMove, M.WRKinds, "
              "F.CustID, F.AreaBook, F.CustName, F.FullName, F.Address, F.Phone, F.CreateDate, F.Enabled, F.DelFlag, "
              "F.SubArea, F.CompCode, W.WRName, W.WRPrice "
              "FROM CM_Meters M INNER JOIN CM_Files F ON F.CustID = M.CustID "
              "LEFT OUTER JOIN CH_WRKinds W ON W.WRCode = M.WRKinds AND W.CompCode = F.CompCode "
              "WHERE F.AreaBook = :book AND F.CompCode = :company");
        d.params("book company:company").right(4018).order("CustID;MeterNo");
        standards(d);
    }
    // The quick search: default meters of open customers of the session's
    // company; AreaBook carries the sub-area.
    {
        Def d(c, "V_WSCust.search", Kind::Select,
              "SELECT M.MeterNo, M.IsDefault, M.PNumber, M.WSToll, M.WSPrice1, M.WSPrice2, M.ReMove, M.WRKinds, "
              "F.CustID, F.SubArea AS AreaBook, F.CustName, F.FullName, F.Address, F.Phone, F.CreateDate, F.Enabled, "
              "F.DelFlag, F.CompCode, W.WRName, W.WRPrice "
              "FROM CM_Meters M INNER JOIN CM_Files F ON F.CustID = M.CustID "
              "LEFT OUTER JOIN CH_WRKinds W ON W.WRCode = M.WRKinds AND W.CompCode = F.CompCode "
              "WHERE M.IsDefault = 1 AND F.DelFlag = 0 AND M.ReMove = 0 AND F.Enabled = 0 AND F.CompCode = :company");
        d.params("company:company").right(4018).order("CustID;MeterNo");
        standards(d);
    }
    // The export's rows of the session's company; the client narrows them to
    // a book or sub-area, a creation date and a water kind.
    select(c, "WSExport.rows",
           "SELECT CustID, MeterNo, CustName, Address, Phone, WRName, WRPrice, PNumber, WSPrice1, WSPrice2, "
           "CreateDate, WRKinds, AreaBook, SubArea FROM V_WSCust WHERE ReMove = 0 AND DelFlag = 0 AND Enabled = 0 "
           "AND CompCode = :company")
        .params("company:company")
        .right(4018001)
        .order("CustID;MeterNo");
    // The ranges of the export and the monthly runs.
    select(c, "WSRange.books", "SELECT AreaBook, BookName FROM V_AreaBooks WHERE CompanyCode = :company")
        .params("company:company")
        .order("AreaBook");
    select(c, "WSRange.subAreas",
           "SELECT AreaCode AS AreaBook, AreaName AS BookName FROM CM_SubArea WHERE CompCode = :company")
        .params("company:company")
        .order("AreaBook");
    // Meters with a standard, open and not removed (the initialisation).
    select(c, "WSInit.meters",
           "SELECT M.MeterNo, F.AreaBook, F.SubArea FROM CM_Files F INNER JOIN CM_Meters M ON F.CustID = M.CustID "
           "WHERE M.ReMove = 0 AND F.DelFlag = 0 AND F.Enabled = 0 AND (M.WSPrice1 > 0 OR M.WSPrice2 > 0) "
           "AND F.CompCode = :company")
        .params("company:company")
        .right(4019001)
        .order("MeterNo");
    // The batch run's rows: audit (mode 1) passes over meters whose reading of
    // the month is not approved; unaudit (mode 0) over meters whose reading is
    // issued. Collected and bank-held rows are never offered.
    select(c, "WSBatch.rows",
           "SELECT W.RecNo, W.MeterNo, W.AreaBook, W.SubArea FROM CH_WSTotail W WHERE W.CompCode = :company "
           "AND W.YearMonth = :ym AND W.Audited <> :mode AND W.Charged = 0 AND W.Banked = 0 AND NOT EXISTS "
           "(SELECT 1 FROM RE_DATA R WHERE R.MeterNo = W.MeterNo AND R.YearMonth = W.YearMonth AND "
           "((:mode = 1 AND R.Novel <> 1) OR (:mode = 0 AND R.Audited = 1)))")
        .params("company:company ym:int mode:int")
        .right(4019)
        .order("RecNo");
    // The management window's quick search, the held-back list and the
    // selection of receivable rows (held-back list, waivers).
    select(c, "CH_WSTotail.find", "SELECT * FROM CH_WSTotail WHERE CompCode = :company AND YearMonth = :ym")
        .params("company:company ym:int")
        .right(4019)
        .order("RecNo");
    select(c, "CH_WSTotail.held",
           "SELECT * FROM CH_WSTotail WHERE Charged = 0 AND Audited = 0 AND CompCode = :company AND YearMonth = :ym")
        .params("company:company ym:int")
        .right(4020)
        .order("RecNo");
    select(c, "CH_WSTotail.receivable",
           "SELECT * FROM CH_WSTotail WHERE Charged = 0 AND Audited = 1 AND Banked = 0 AND CompCode = :company")
        .rights({4020, 4021})
        .params("company:company")
        .order("RecNo");
    // Waivers: entered and changed while unaudited by the owning company; the
    // audit state is the procedure's (spCH_WSDerates).
    select(c, "CH_WSDerates", "SELECT * FROM CH_WSDerates")
        .right(4021)
        .companyScope("CompCode")
        .order("RecNo")
        .writes("CH_WSDerates", "RecNo",
                "WSRecNo;MeterNo;CustID;CustName;CustAddr;CustPhone;YearMonth;bWSTon1;bWSPrice1;bWSTotail1;bWSTon2;"
                "bWSPrice2;bWSTotail2;bWSTotail;aWSTon1;aWSPrice1;aWSTotail1;aWSTon2;aWSPrice2;aWSTotail2;aWSTotail;"
                "CreateDate;CreateUser;WSDesc;NoteNo;CompCode",
                4021001, 4021002, 4021003, "CompCode")
        .ownedThrough("WSRecNo", "CH_WSTotail", "RecNo", "CompCode")
        .insertValue("Audited", "0")
        .columnRight("aWSTon1", 4021006)
        .columnRight("aWSPrice1", 4021007)
        .lockedWhile("Audited", "此减免记录已经审核,不能修改或删除!");
}

} // namespace aq::statements
