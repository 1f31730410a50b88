// Statements of the handheld download and upload: the meters of a book that
// still need their reading row, a reader's unread rows (the download's
// query), and the reading states with their handheld codes. Rows are
// created and readings stored only through the procedures of
// platform/appserver/procedures/Handheld.cpp.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

constexpr int kInitialise = 3010;
constexpr int kDownload = 3011001;
constexpr int kUpload = 3011002;

} // namespace

void defineHandheld(Catalogue& c) {
    // Live meters of a book read on or before the reading date that have no
    // unissued row of the period yet, in reading order.
    select(c, "Handheld.iniMeters",
           "SELECT M.MeterNo, F.BookPage, F.CompCode FROM CM_Files F JOIN CM_Meters M ON F.CustID = M.CustID "
           "WHERE F.Enabled = 0 AND F.DelFlag = 0 AND M.ReMove = 0 AND date_text(M.ReadDate) <= :readDate "
           "AND F.AreaBook = :book AND M.MeterNo NOT IN (SELECT R.MeterNo FROM RE_DATA R WHERE "
           "R.AreaBook = :book AND R.Audited <> 1 AND R.YearMonth = :period)")
        .params("readDate book period:int")
        .right(kInitialise)
        .order("BookPage;MeterNo")
        .companyScope("CompCode");
    // The reader's unread rows of the period (the download's query).
    select(c, "Handheld.unread",
           "SELECT * FROM RE_DATA WHERE Recorded = 0 AND YearMonth = :period AND "
           "Recorder = :reader")
        .params("period:int reader")
        .right(kDownload)
        .order("AreaBook;MeterNo")
        .companyScope("CompCode");
    // States by handheld code, for the upload's preview.
    select(c, "Handheld.states", "SELECT StateCode, StateName, HTCode FROM RE_States")
        .right(kUpload)
        .order("HTCode");
}

} // namespace aq::statements
