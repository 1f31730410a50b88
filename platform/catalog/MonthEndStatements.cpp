// Statements of the month periods. A period is edited or deleted only while it
// is neither started nor closed (a closed period is always started); starting,
// closing and reopening are the server's procedures, which alone change the
// flags.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

void defineMonthEnd(Catalogue& c) {
    select(c, "SY_MonthCheck.list", "SELECT * FROM SY_MonthCheck")
        .right(1016)
        .companyScope("CompCode")
        .order("YearMonth")
        .writes("SY_MonthCheck", "RecNo", "Year;YearMonth;BeginDate;EndDate;BackDesc;CompCode", 1016001, 1016002,
                1016003, "CompCode")
        .insertValue("IsStart", "0")
        .insertValue("IsCheck", "0")
        .lockedWhile("IsStart", "已经启用或月结的周期不能修改或删除!");

    // The company's periods open for business (started, not closed), newest
    // first: the reading initialisation offers them.
    select(c, "SY_MonthCheck.open",
           "SELECT YearMonth, CompCode FROM SY_MonthCheck WHERE CompCode = :company AND IsStart = 1 AND IsCheck = 0")
        .params("company:company")
        .order("YearMonth DESC");

    // The carry-forward's rows of one reading book, per kind: only rows the
    // server will take (settled, of a closed period, collected in a closed
    // period), oldest first.
    select(c, "SY.iniData.water",
           "SELECT RecNo, CustID, CompCode FROM RE_DATA WHERE AreaBook = :book AND Charged = 1 AND Banked = 0"
           " AND EXISTS (SELECT 1 FROM SY_MonthCheck m WHERE m.CompCode = RE_DATA.CompCode "
           "AND m.YearMonth = RE_DATA.YearMonth AND m.IsCheck = 1)"
           " AND (COALESCE(RE_DATA.ChargeID, '') = '' OR EXISTS (SELECT 1 FROM TM_Details t WHERE t.ChargeID = RE_DATA.ChargeID "
           "AND t.YearMonth <> 0) OR EXISTS (SELECT 1 FROM TM_Details_His h WHERE h.ChargeID = RE_DATA.ChargeID))")
        .params("book")
        .right(1011)
        .order("RecNo")
        .companyScope("CompCode");
    select(c, "SY.iniData.charges",
           "SELECT t.ChargeID, t.CustID, t.CompCode FROM TM_Details t JOIN CM_Files f ON f.CustID = t.CustID "
           "WHERE f.AreaBook = :book AND t.YearMonth <> 0")
        .params("book")
        .right(1011)
        .order("ChargeID")
        .companyScope("CompCode");
    select(c, "SY.iniData.bills",
           "SELECT RecNo, CustID, BillNo, CompCode FROM TM_BillDetail WHERE AreaBook = :book AND Checked = 1 "
           "AND YearMonth <> 0")
        .params("book")
        .right(1011)
        .order("RecNo")
        .companyScope("CompCode");
    select(c, "SY.iniData.bank",
           "SELECT h.RecNo, h.CustID, h.CompCode FROM BK_History h JOIN CM_Files f ON f.CustID = h.CustID "
           "WHERE f.AreaBook = :book AND h.Succeed IN ('1', '2') AND (COALESCE(h.ChargeID, '') = '' OR EXISTS "
           "(SELECT 1 FROM TM_Details t WHERE t.ChargeID = h.ChargeID AND t.YearMonth <> 0) OR EXISTS "
           "(SELECT 1 FROM TM_Details_His x WHERE x.ChargeID = h.ChargeID))")
        .params("book")
        .right(1011)
        .order("RecNo")
        .companyScope("CompCode");
    select(c, "SY.iniData.sanitation",
           "SELECT RecNo, CustID, CompCode FROM CH_WSTotail WHERE AreaBook = :book AND Charged = 1 AND Banked = 0"
           " AND EXISTS (SELECT 1 FROM SY_MonthCheck m WHERE m.CompCode = CH_WSTotail.CompCode "
           "AND m.YearMonth = CH_WSTotail.YearMonth AND m.IsCheck = 1)"
           " AND (COALESCE(CH_WSTotail.ChargeID, '') = '' OR EXISTS (SELECT 1 FROM TM_Details t WHERE t.ChargeID = CH_WSTotail.ChargeID "
           "AND t.YearMonth <> 0) OR EXISTS (SELECT 1 FROM TM_Details_His h WHERE h.ChargeID = CH_WSTotail.ChargeID))")
        .params("book")
        .right(1011)
        .order("RecNo")
        .companyScope("CompCode");
}

} // namespace aq::statements
