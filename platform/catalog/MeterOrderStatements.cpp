// Statements of the account closing, meter removal, re-installation, change
// and transfer orders, their lookups, the batch change candidates and the
// dunning notices. An order is written only while unaudited (the apply finds
// no audited row); the state columns, YearMonth and what the audit stores of
// the file are the audit procedures' (spCM_MeCancel, spCM_MeReMove,
// spCM_MeReSetup, spCM_MeChange, spCM_Transfers), which alone change the
// customer and meter files.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

// The removal order's columns a client writes (the editor, the closing
// editor's nested rows).
constexpr const char* kRemovalColumns =
    "CustID;MeterNo;CustName;CustAddr;CustPhone;CaliberCode;ProductNo;Supplier;Location;aLastTon;aThisTon;aAddTon;"
    "RemoveDate;RemoveUser;RemoveReason;RemovTotail;rmDesc;aMinusLastTon;aMinusThisTon;CancelCust;CreateDate;"
    "CreateUser;CompCode";

// A meter in place of an open customer not in the recycle bin, and its
// customer (the change, removal and transfer editors' key).
constexpr const char* kMeterColumns =
    "SELECT C.CustID, C.FullName, C.Address, C.Phone, C.CompCode, C.AreaBook, M.MeterNo, M.CaliberCode, "
    "M.ProductNo, M.Supplier, M.FixAddr, M.ReadQty, M.ReadDate, M.MinusQty, M.FixDate, M.Cycle "
    "FROM CM_Files C JOIN CM_Meters M ON M.CustID = C.CustID ";

void cancel(Catalogue& c) {
    select(c, "CM.meCancel", "SELECT * FROM CM_MeCancel")
        .right(2014)
        .order("RecNo DESC")
        .companyScope("CompCode")
        .writes("CM_MeCancel", "RecNo", "CustID;CustName;CustAddr;CustPhone;mcDesc;CreateDate;CreateUser;CompCode",
                2014001, 2014002, 2014003, "CompCode")
        .insertValue("Audited", "0")
        .insertValue("YearMonth", "0")
        .lockedWhile("Audited", kAuditedLocked)
        // A closing order with removal orders raised with it is not deleted:
        // they are deleted in its editor first (an audited one stays, and so
        // does the closing order).
        .deleteGuard("CM_MeReMove", "SELECT COUNT(*) FROM CM_MeReMove WHERE CancelCust = :CustID",
                     "该销户记录还有%1条拆表任务,请先在销户单中删除拆表任务!")
        // The removal orders raised with it, nested in the same apply.
        .writes("CM_MeReMove", "RecNo", kRemovalColumns, 2014001, 2014002, 2014003, "CompCode")
        .insertValue("Audited", "0")
        .insertValue("YearMonth", "0")
        .lockedWhile("Audited", kAuditedLocked);
    // The closing editor's nested removal orders, linked by CancelCust.
    select(c, "CM.meCancel.removals", "SELECT * FROM CM_MeReMove WHERE CancelCust IS NOT NULL")
        .right(2014)
        .order("MeterNo")
        .companyScope("CompCode");
    select(c, "CM.meCancel.customer",
           "SELECT CustID, FullName, Address, Phone, CompCode, Enabled FROM CM_Files WHERE CustID = :cust")
        .params("cust")
        .right(2014)
        .companyScope("CompCode");
    // The customer's meters not removed.
    select(c, "CM.meCancel.meters",
           "SELECT M.MeterNo, M.CaliberCode, M.ProductNo, M.Supplier, M.FixAddr, M.ReadQty, M.MinusQty, F.CompCode "
           "FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID WHERE M.CustID = :cust AND "
           "(M.ReMove IS NULL OR M.ReMove <> 1)")
        .params("cust")
        .right(2014)
        .order("MeterNo")
        .companyScope("CompCode");
}

void meterOrders(Catalogue& c) {
    select(c, "CM.meReMove", "SELECT * FROM CM_MeReMove")
        .right(2015)
        .order("RecNo DESC")
        .companyScope("CompCode")
        .writes("CM_MeReMove", "RecNo", kRemovalColumns, 2015001, 2015002, 2015003, "CompCode")
        .insertValue("Audited", "0")
        .insertValue("YearMonth", "0")
        .lockedWhile("Audited", kAuditedLocked);
    select(c, "CM.meChange", "SELECT * FROM CM_MeChange")
        .right(2017)
        .order("RecNo DESC")
        .companyScope("CompCode")
        .writes("CM_MeChange", "RecNo",
                "MeterNo;CustID;ProductNo;CustName;CustAddr;CustPhone;CaliberCode;FixDate;Supplier;Location;"
                "NewCaliber;NewProductNo;NewSupplier;NewLocation;aLastTon;aThisTon;aAddTon;IniTon;ChangeDate;"
                "ChangeUser;ChangeReason;mcDesc;ChangeTotail;aMinusLastTon;aMinusThisTon;IniTon2;CreateDate;"
                "CreateUser;CompCode",
                2017001, 2017002, 2017003, "CompCode")
        .insertValue("Audited", "0")
        .insertValue("YearMonth", "0")
        .lockedWhile("Audited", kAuditedLocked);
    select(c, "CM.meReSetup", "SELECT * FROM CM_MeReSetup")
        .right(2016)
        .order("RecNo DESC")
        .companyScope("CompCode")
        .writes("CM_MeReSetup", "RecNo",
                "MeterNo;CustID;CustName;CustAddr;CustPhone;CaliberCode;ProductNo;Supplier;Location;FixDate;"
                "NewCaliber;NewProductNo;NewSupplier;NewLocation;bIniTon;IniTon;mcDesc;IsNew;SetupTotail;SetupDate;"
                "SetupUser;bIniTon2;IniTon2;CreateDate;CreateUser;CompCode",
                2016001, 2016002, 2016003, "CompCode")
        .insertValue("Audited", "0")
        .insertValue("YearMonth", "0")
        .lockedWhile("Audited", kAuditedLocked);
    select(c, "CM.transfers", "SELECT * FROM CM_Transfers")
        .right(2018)
        .order("RecNo DESC")
        .companyScope("CompCode")
        .writes("CM_Transfers", "RecNo",
                "MeterNo;CustID;CustName;CustAddr;CustPhone;TransType;NewCustID;NewCustName;NewFullName;NewCustAddr;"
                "NewCustPhone;Connecter;tMobile;EMail;IsVAT;PayKind;BankCode;BankName;AccName;Accounts;AccKinds;"
                "SubArea;AreaBook;Cycle;TransfersTotail;mcDesc;CreateDate;CreateUser;CompCode",
                2018001, 2018002, 2018003, "CompCode")
        .singleLine("NewCustID;NewCustName;NewFullName;NewCustAddr;NewCustPhone;Connecter;tMobile;EMail;BankName;AccName;"
                    "Accounts")
        .insertValue("Audited", "0")
        .insertValue("YearMonth", "0")
        .lockedWhile("Audited", kAuditedLocked);

    // The key lookups: a meter in place of an open customer; a removed meter
    // of a customer not in the recycle bin (closed or not: the audit decides).
    select(c, "CM.meter.inPlace",
           (QByteArray(kMeterColumns) +
            "WHERE C.DelFlag = 0 AND C.Enabled = 0 AND (M.ReMove = 0 OR M.ReMove IS NULL) AND M.MeterNo = :meter")
               .constData())
        .rights({2014, 2015, 2016, 2017, 2018})
        .params("meter")
        .companyScope("CompCode");
    select(c, "CM.meter.removed",
           (QByteArray(kMeterColumns) + "WHERE C.DelFlag = 0 AND M.ReMove = 1 AND M.MeterNo = :meter").constData())
        .rights({2014, 2015, 2016, 2017, 2018})
        .params("meter")
        .companyScope("CompCode");
    // The receiving customer of a transfer: an open one.
    select(c, "CM.transfers.customer",
           "SELECT CustID, FullName, Address, Phone, tMobile, Zip, DerateKind, CompCode, AreaBook, Connecter, EMail, "
           "PayKind, BankCode, BankName, AccName, Accounts, AccKinds, SubArea, IsVAT FROM CM_Files "
           "WHERE CustID = :cust AND Enabled = 0 AND DelFlag = 0")
        .params("cust")
        .right(2018)
        .companyScope("CompCode");
}

// The batch change wizard's candidates of one book, by reason.
void batchChange(Catalogue& c) {
    constexpr const char* head =
        "SELECT C.CustID, C.FullName, C.Address, C.Phone, M.CaliberCode, M.ProductNo, M.Supplier, M.FixAddr, "
        "C.CompCode AS CompanyCode, %1 AS CurrState, M.FixDate, M.MeterNo "
        "FROM CM_Files C JOIN CM_Meters M ON M.CustID = C.CustID %2"
        "WHERE C.DelFlag = 0 AND C.Enabled = 0 AND (M.ReMove = 0 OR M.ReMove IS NULL) AND C.AreaBook = :book ";
    const auto sql = [&](const char* state, const char* join, const char* where) {
        return (QString::fromLatin1(head).arg(QString::fromLatin1(state), QString::fromLatin1(join)) +
                QString::fromLatin1(where))
            .toUtf8();
    };
    // Installed on or before the cut-off (the business date less the months)
    // and read at least the threshold; one caliber or any.
    const QByteArray age = sql("M.CurrState", "",
                               "AND M.FixDate <= :cutoff AND M.ReadQty >= :qty AND (:cal = '' OR M.CaliberCode = :cal)");
    select(c, "CM.batChange.age", age.constData())
        .params("book cutoff:datetime qty:decimal cal")
        .right(2017001)
        .order("MeterNo")
        .companyScope("CompanyCode");
    const QByteArray caliber = sql("M.CurrState", "", "AND M.CaliberCode = :cal");
    select(c, "CM.batChange.caliber", caliber.constData())
        .params("book cal")
        .right(2017001)
        .order("MeterNo")
        .companyScope("CompanyCode");
    const QByteArray state = sql("S.StateName", "LEFT JOIN RE_States S ON S.StateCode = M.CurrState ",
                                 "AND M.CurrState = :state");
    select(c, "CM.batChange.state", state.constData())
        .params("book state")
        .right(2017001)
        .order("MeterNo")
        .companyScope("CompanyCode");
    // The notices of a meter, date and worker, as CM_SetNotifyDetail wrote them.
    select(c, "CM.notifyDetails",
           "SELECT * FROM CM_NotifyDetails WHERE MeterNo = :meter AND NotifyDate = :day AND NotifyUesr = :worker")
        .params("meter day:datetime worker")
        .right(2021)
        .order("AreaBook;Recorder")
        .companyScope("CompCode");
}

} // namespace

void defineMeterOrders(Catalogue& c) {
    cancel(c);
    meterOrders(c);
    batchChange(c);
}

} // namespace aq::statements
