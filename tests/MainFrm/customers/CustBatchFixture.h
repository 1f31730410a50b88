/*
 * Fills the database with known rows by direct SQL, then lets tests run server procedures on them
 * and read back what changed. SetUp() builds on the base fixture and stores the shared customers
 * through storeCustomer(), which also gives each one a meter. Tests add readings with
 * storeReading(), which needs the meter to be stored first to find its customer. Procedures go
 * through call(), or through refusal() when the error text is the result, and either can run in
 * another operator's session. delFlag() and inBin() show the recycle bin's state afterwards.
 */
#pragma once
// The customer-file fixture with a small book of customers for the recycle
// bin, move and batch procedures: book "03-001" holds C1..C5 (reading order
// 1..5, one meter each, M1..M5, caliber DN15), book "03-002" is empty and
// holds nothing yet, company "01"'s book "01-01" holds B1 (meter MB1). The
// cashiers' group holds "zhang" and "li".

#include "CustFilesFixture.h"
#include "tests/support/MoneyFixture.h"

namespace aq::test {

class CustBatch : public CustFiles {
protected:
    void SetUp() override {
        CustFiles::SetUp();
        // A skip or fatal failure in the base SetUp() returns only from that function, so it has
        // to be checked here before any SQL is run.
        if (IsSkipped() || HasFatalFailure())
            return;
        run("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', '中区二册', '', '')");
        run("INSERT INTO RE_Cycle (CycleCode, CycleName, CycleMonth, iMonth, CycleDesc) VALUES ('2', '双月', '', 2, '')");
        run("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
            "VALUES ('sf', '收费组', '1', '收费', '')");
        run("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, suChangePSWSelf, "
            "suCompanyLists) VALUES ('li', '李四', 'x', '', '00', 0, 1, '')");
        // The same bound value fills both the user's code and name.
        for (const char* u : {"zhang", "li"})
            db.query(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                                    "VALUES (:u, 'sf', :u, '收费组')"),
                     {{QStringLiteral("u"), QString::fromLatin1(u)}});
        for (int i = 1; i <= 5; ++i)
            storeCustomer(QStringLiteral("C%1").arg(i), QStringLiteral("03-001"), i, QStringLiteral("00"));
        storeCustomer(QStringLiteral("B1"), QStringLiteral("01-01"), 1, QStringLiteral("01"));
    }

    // Stores an enabled-for-use row outside the recycle bin (DelFlag 0) and one meter. The meter
    // number drops a leading C but keeps other letters: C3 gets M3, while D2 gets MD2.
    void storeCustomer(const QString& id, const QString& book, int page, const QString& company,
                       const QString& toller = QStringLiteral("li")) {
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CustName, CompCode, AreaBook, BookPage, Advance, "
                                "Enabled, DelFlag, PayKind, Address, Toller, SubArea) VALUES (:id, :n, :n, :co, :b, :pg, 0, "
                                "0, 0, '001', '中山路', :t, '')"),
                 {{QStringLiteral("id"), id},
                  {QStringLiteral("n"), QStringLiteral("用户") + id},
                  {QStringLiteral("co"), company},
                  {QStringLiteral("b"), book},
                  {QStringLiteral("pg"), page},
                  {QStringLiteral("t"), toller}});
        storeMeter(QStringLiteral("M") + id.mid(id.startsWith(u'C') ? 1 : 0), id);
    }
    // Call it directly to give a customer a further meter; every meter stored here has the same
    // caliber, cycle and price kinds until a test changes them.
    void storeMeter(const QString& meter, const QString& cust) {
        db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Cycle, WRKinds, WRRate, PRKinds, "
                                "PRRate, PNumber, IsDefault, ReMove, MaxTon, Multiple, CurrState, Supplier, FixDate) VALUES (:m, :c, "
                                "'DN15', '1', 'W1', 100, 'P1', 100, 4, 1, 0, 9999, 1, '1', 'S1', :d)"),
                 {{QStringLiteral("m"), meter},
                  {QStringLiteral("c"), cust},
                  {QStringLiteral("d"), QDateTime(QDate(2020, 1, 1), QTime(0, 0))}});
    }
    /// A reading row of the meter's customer: audited/charged as given (a
    /// charged one treated as paid, so it needs no charge).
    void storeReading(const QString& meter, int yearMonth, int audited, int charged, int countTon = 10,
                      const char* table = "RE_DATA") {
        const QString cust = scalar(QStringLiteral("SELECT CustID FROM CM_Meters WHERE MeterNo = :m"),
                                    {{QStringLiteral("m"), meter}})
                                 .toString();
        // The company and book are fixed at '00' and '03-001', whatever the meter's customer has.
        // The last reading is 0, so countTon serves as both the reading and the consumption.
        QString sql = QStringLiteral("INSERT INTO %1 (%2MeterNo, CustID, CompCode, AreaBook, YearMonth, Audited, Charged, "
                                     "SettleKind, CountTon, ThisTon, LastTon, ThisDate, WRCode, SumTotail) VALUES (%3:m, :c, '00', "
                                     "'03-001', :ym, :a, :ch, :ch, :ct, :ct, 0, :d, 'W1', 0)")
                          .arg(QString::fromLatin1(table));
        // The history table needs its RecNo given, and the month serves as one, so store at most
        // one history row per month. For RE_DATA both placeholders become empty and the database
        // numbers the row.
        if (QByteArray(table) == "RE_DATA_BAK")
            sql = sql.arg(QStringLiteral("RecNo, "), QStringLiteral(":ym, "));
        else
            sql = sql.arg(QString(), QString());
        db.query(sql, {{QStringLiteral("m"), meter},
                       {QStringLiteral("c"), cust},
                       {QStringLiteral("ym"), yearMonth},
                       {QStringLiteral("a"), audited},
                       {QStringLiteral("ch"), charged},
                       {QStringLiteral("ct"), countTon},
                       {QStringLiteral("d"), QDate(yearMonth / 100, yearMonth % 100, 15)}});
    }

    // Without a session in "as", the call runs in the fixture's own. A refusal by the server
    // arrives as a ServerError, which ends the test unless caught.
    CallResult call(const char* name, const QVariantList& args, TMainDM* as = nullptr) {
        return (as ? *as : *dm).connection().callProcedure(QString::fromLatin1(name), args);
    }
    /// The server's refusal text of a call ("" when it succeeded).
    QString refusal(const char* name, const QVariantList& args, TMainDM* as = nullptr) {
        // The call really runs, so one that is not refused leaves its changes in the database.
        // Only ServerError is caught.
        try {
            call(name, args, as);
            return QString();
        } catch (const ServerError& e) {
            return e.message();
        }
    }
    int delFlag(const QString& cust) {
        return scalar(QStringLiteral("SELECT DelFlag FROM CM_Files WHERE CustID = :c"), {{QStringLiteral("c"), cust}}).toInt();
    }
    QStringList inBin() {
        QStringList out;
        // Sorted and trimmed, so that tests can compare the list directly.
        for (const QVariantList& r : db.query(QStringLiteral("SELECT CustID FROM CM_Files WHERE DelFlag = 1 ORDER BY CustID")))
            out << r.value(0).toString().trimmed();
        return out;
    }
};

} // namespace aq::test
