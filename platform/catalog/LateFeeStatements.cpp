// Statements of the late-fee run: the issued, unpaid and unheld reading rows
// of one book's customers, oldest row first, of the session's companies. The
// late fees themselves are stored only by RE_SetLateFees(One) (LateFees.cpp).

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

void defineLateFees(Catalogue& c) {
    select(c, "LateFees.bookRows",
           "SELECT RecNo, CustID, CompCode FROM RE_DATA WHERE Charged = 0 AND Audited = 1 AND Banked = 0 "
           "AND CustID IN (SELECT CustID FROM CM_Files WHERE AreaBook = :book)")
        .params("book")
        .right(3024)
        .companyScope("CompCode")
        .order("RecNo");
}

} // namespace aq::statements
