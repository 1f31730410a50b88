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
}

} // namespace aq::statements
