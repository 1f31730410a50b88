// Statements of the meter reading base data: reading cycles, readers' books
// (the reading range), a book's reading order and the water supply sources.
// Readers' books, the order and the source codes change through the
// procedures of platform/appserver/procedures/ReadingBase.cpp.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

constexpr int kRange = 3002;
constexpr int kOrder = 3003;
constexpr int kCycles = 3004;
constexpr int kSources = 3006;

} // namespace

void defineReadingBase(Catalogue& c) {
    // Cycles are shared by every company.
    select(c, "RE_Cycle", "SELECT * FROM RE_Cycle")
        .right(kCycles)
        .order("CycleCode")
        .writes("RE_Cycle", "RecNo", "CycleCode;CycleName;CycleMonth;iMonth;CycleDesc", kCycles * 1000 + 1,
                kCycles * 1000 + 2, kCycles * 1000 + 3);
    // The books of a company's readers, and of one reader.
    select(c, "ReadBase.range", "SELECT * FROM V_RE_Range")
        .right(kRange)
        .order("suUserCode;AreaBook")
        .companyScope("suComanyCode");
    // A company's books without a reader.
    select(c, "ReadBase.freeBooks",
           "SELECT RecNo, AreaBook, BookName, CompanyCode FROM V_AreaBooks "
           "WHERE CompanyCode = :company AND (EmpCode IS NULL OR EmpCode = '')")
        .params("company:company")
        .right(kRange)
        .order("AreaBook");
    // A book's live customers in reading order.
    select(c, "ReadBase.order",
           "SELECT RecNo, CustID, CreateDate, BookPage, FullName, Address, Phone, CompCode FROM CM_Files "
           "WHERE DelFlag = 0 AND Enabled = 0 AND AreaBook = :book")
        .params("book")
        .right(kOrder)
        .order("BookPage;CustID")
        .companyScope("CompCode");
    // Every customer of a book, for the automatic renumbering.
    select(c, "ReadBase.bookCustomers", "SELECT CustID, BookPage, CompCode FROM CM_Files WHERE AreaBook = :book")
        .params("book")
        .right(kOrder * 1000 + 4)
        .companyScope("CompCode");
    // Sources of the session's companies; code and company are fixed once saved.
    select(c, "RE_Sources", "SELECT * FROM RE_Sources")
        .right(kSources)
        .order("CompCode;SourceCode")
        .companyScope("CompCode")
        .writes("RE_Sources", "RecNo", "SourceCode;SourceName;SourceDesc;CompCode", kSources * 1000 + 1,
                kSources * 1000 + 2, kSources * 1000 + 3, "CompCode")
        .columnRight("SourceCode", kNobody)
        .columnRight("CompCode", kNobody);
}

} // namespace aq::statements
