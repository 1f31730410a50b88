// Statements of the bank-service requests (application, cancellation,
// account change) and of the consignment bills' detail tabs. A request is
// written only while unaudited (the apply finds no audited row); its audit
// state and what the audit changes on the customer are the audit
// procedures' (spBK_Requisition, spBK_Cancel, spBK_BanksEdit).

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

void request(Catalogue& c, const char* name, const char* table, int code, const char* columns) {
    const QString sql = QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(table));
    select(c, name, sql.toUtf8().constData())
        .right(code)
        .order("RecNo")
        .companyScope("CompCode")
        .writes(table, "RecNo", columns, code * 1000 + 1, code * 1000 + 2, code * 1000 + 3, "CompCode")
        // What the audit copies into the customer's file and its bank files.
        .singleLine("BankName;AccName;Accounts;ProtocolNo;NewBankName;NewAccName;NewAccounts;NewProtocolNo")
        .insertValue("Audited", "0")
        .lockedWhile("Audited", kAuditedLocked);
}

} // namespace

void defineBankRequests(Catalogue& c) {
    request(c, "BK.requisition", "BK_Requisition", 5202,
            "CustID;CustName;CustAddr;CustPhone;BankCode;BankName;AccName;Accounts;AccKinds;CreateDate;CreateUser;"
            "mcDesc;CompCode;ProtocolNo;ChargeBankCode");
    request(c, "BK.cancel", "BK_Cancel", 5203,
            "CustID;CustName;CustAddr;CustPhone;BankCode;BankName;AccName;Accounts;AccKinds;CreateDate;CreateUser;"
            "mcDesc;CompCode");
    request(c, "BK.banksEdit", "BK_BanksEdit", 5207,
            "CustID;CustName;CustAddr;CustPhone;BankCode;BankName;AccName;Accounts;AccKinds;CreateDate;CreateUser;"
            "mcDesc;CompCode;ProtocolNo;ChargeBankCode;NewBankCode;NewBankName;NewAccName;NewAccounts;NewAccKinds;"
            "NewProtocolNo;NewChargeBankCode");
    // The customer typed into a request: open customers with their account.
    select(c, "BK.requestCustomer",
           "SELECT CustID, FullName, Address, Phone, PayKind, BankCode, BankName, AccName, Accounts, AccKinds, "
           "ProtocolNo, ChargeBankCode, CompCode AS CompanyCode FROM CM_Files WHERE CustID = :cust AND Enabled = 0")
        .rights({5202, 5203, 5207})
        .params("cust")
        .companyScope("CompanyCode");
    // The customers of a reading book the consignment wizard bills: those
    // with a collector and of the kind's pay kind, optionally one payee's.
    select(c, "BK.consignCustomers",
           "SELECT CustID, Toller, IsVAT, BookPage, CompCode FROM CM_Files WHERE Toller IS NOT NULL AND Toller <> '' "
           "AND AreaBook = :book AND PayKind = :kind AND (:payee = '' OR Toller = :payee)")
        .params("book kind payee")
        .right(5019001)
        .order("Toller;IsVAT;BookPage")
        .companyScope("CompCode");
    // The consignment bills' detail tabs: the payment records and bill rows
    // of a bill's charge and of the charge that collected its rows.
    select(c, "BK.consignWater", "SELECT * FROM RE_DATA WHERE HoldRef = :h")
        .params("h")
        .right(5019)
        .order("MeterNo;YearMonth;RecNo")
        .companyScope("CompCode");
    select(c, "BK.consignSanitation", "SELECT * FROM CH_WSTotail WHERE HoldRef = :h")
        .params("h")
        .right(5019)
        .order("MeterNo;YearMonth;RecNo")
        .companyScope("CompCode");
    select(c, "BK.consignCharges", "SELECT * FROM TM_Details WHERE ChargeID = :id OR ChargeID = :id2")
        .params("id id2")
        .right(5019)
        .order("RecNo")
        .companyScope("CompCode");
    select(c, "BK.consignBills", "SELECT * FROM TM_BillDetail WHERE ChargeID = :id OR ChargeID = :id2")
        .params("id id2")
        .right(5019)
        .order("RecNo")
        .companyScope("CompCode");
}

} // namespace aq::statements
