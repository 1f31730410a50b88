/*
 * Gives a counter window test its own database session, logged-in data module, settings and
 * scripted messages, plus helpers that write test data and read results back. SetUp fills the
 * settings, builds the module on them, starts the session, puts in the recording printer and
 * switches the bill parameters. A test body then builds data in dependency order: a customer, its
 * month rows, and a posting that takes the row numbers monthRow returned. TearDown checks the
 * money invariants on the same database, so data written by a test has to balance at the end as
 * well.
 */
#pragma once
// What the counter's window tests share: the administrator's session on the
// in-process server (SQLite or PostgreSQL), an open period for company 00,
// customers with unpaid month rows, postings, the operator's bill counters
// and a printer that records the papers instead of printing them.

#include "../ServerTestDb.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportPrinter.h"
#include "tests/support/MoneyFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace aq::test {

/// Records each printed paper; fails the papers whose index is listed.
class RecordingPrinter : public report::ReportPrinter {
public:
    // The index counts refused calls too. With failOn = {1}, three calls return true, false, true
    // and leave calls at 3 and papers at 2.
    bool print(const report::PreparedReport&, const report::PrintOptions&, report::ReportUi&) override {
        const int index = calls++;
        if (failOn.contains(index))
            return false;
        ++papers;
        return true;
    }
    // Attempts so far, refused ones included, which makes it the index of the next call.
    int calls = 0;
    int papers = 0;
    // Zero-based call indexes. The count is not reset between print jobs, so a test that has
    // already printed must add the earlier calls to the index it lists.
    QSet<int> failOn;
};

class CounterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so dm and printer stay null in a skipped run; googletest
        // does not enter the test body then.
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        vars.CurCompCode = QStringLiteral("00");
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        // Any other answer ends SetUp here. The test body is not run, but TearDown still is.
        ASSERT_EQ(startAdminSessionWithCaches(*dm, vars), QStringLiteral("0"));
        // The fixture keeps a handle of the concrete type so that a test can set failOn and read
        // the counts after the module has used the printer.
        printer = std::make_shared<RecordingPrinter>();
        dm->reportPrinter = printer;
        db.openMonthOf(QDate::currentDate());
        db.query(QStringLiteral("UPDATE SY_Params SET TM_InvMng = 1, TM_InvWR = 1, TM_InvPR = 1, TM_InvWS = 0, "
                                "TM_WCount = 0, TM_PCount = 0, WSToll = 0"));
        // The update above went straight to the database, so the dataset is reopened to fetch the
        // new values.
        dm->SY_Params->close();
        dm->SY_Params->open();
    }
    void TearDown() override {
        if (!db.skipped)
            EXPECT_MONEY_INVARIANTS(db.testDb());
    }

    /// A customer of company 00 with one meter.
    void customer(const QString& cust, const char* advance = "0") {
        // Customer C1 gets the address 东风路C1 and the meter C1-M. The meter number is derived from
        // the customer number, so call this once per customer.
        addCustomer(db.testDb(), cust, QStringLiteral("00"), advance);
        db.query(QStringLiteral("UPDATE CM_Files SET Address = :a, PayKind = '001' WHERE CustID = :c"),
                 {{QStringLiteral("a"), QStringLiteral("东风路") + cust}, {QStringLiteral("c"), cust}});
        db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                                "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, "
                                "Sources, LevelCode, MeterName) VALUES (:m, :c, 'DN15', 'S1', :d, '', '1', 'W1', 100, "
                                "'P1', 0, 4, 0, 0, '00', '', '', '', '')"),
                 {{QStringLiteral("m"), cust + QStringLiteral("-M")},
                  {QStringLiteral("c"), cust},
                  {QStringLiteral("d"), QDate(2020, 1, 1).startOfDay()}});
    }
    /// An unpaid month row: water and sewage; its RecNo.
    int monthRow(const QString& cust, const char* water, const char* sewage, int yearMonth) {
        // The row starts with water only, and the update adds the rest: water "25" and sewage "10"
        // give PRTotail 10 and SumTotail 35. Tons and prices are fixed at 10 x 2.5 and 10 x 1, so
        // only those two amounts agree with them.
        const int r = addWaterRow(db.testDb(), cust, QStringLiteral("00"), water, yearMonth);
        const Decimal w = Decimal::fromString(QString::fromLatin1(water));
        const Decimal s = Decimal::fromString(QString::fromLatin1(sewage));
        db.query(QStringLiteral("UPDATE RE_DATA SET PRTotail = :p, SumTotail = :s, WRCode = 'W1', WRTon = 10, "
                                "WRPrice = 2.5, PRCode = 'P1', PRTon = 10, PRPrice = 1 WHERE RecNo = :r"),
                 {{QStringLiteral("p"), QVariant::fromValue(s)},
                  {QStringLiteral("s"), QVariant::fromValue(w + s)},
                  {QStringLiteral("r"), r}});
        return r;
    }
    /// A counter posting of the rows; its charge id.
    QString post(const QString& cust, const QList<int>& rows, const char* paid) {
        // The procedure takes the row numbers as one text: rows 3 and 7 become "3;7".
        QStringList list;
        for (int r : rows)
            list << QString::number(r);
        return TMainDM::toText(dm->procedureValue(
            QStringLiteral("TM_RemitDATA"),
            {vars.CurUserCode, vars.LoginDate.toString(QStringLiteral("yyyy-MM-dd")), cust, list.join(u';'),
             QVariant::fromValue(Decimal::fromString(QString::fromLatin1(paid))), 0, QVariant(), QStringLiteral("001"),
             QString(), QString()}));
    }
    /// The operator's counters: water invoices and receipts, administrative
    /// and public utility bills, each `size` numbers long.
    void counters(int wr, int pr, int ws, int size = 100) {
        // A range runs from its start to start + size - 1: counters(100, 300, 500) gives water
        // invoices 100 to 199 and receipts 5100 to 5199. The current number equals the first, so
        // nothing counts as used yet.
        vars.InvBillType = 0;
        vars.WRInvBegin = vars.WRInvCurr = wr, vars.WRInvEnd = wr + size - 1, vars.WRInvLeft = size;
        vars.WRBillBegin = vars.WRBillCurr = wr + 5000, vars.WRBillEnd = wr + 5000 + size - 1, vars.WRBillLeft = size;
        vars.PRInvBegin = vars.PRInvCurr = pr, vars.PRInvEnd = pr + size - 1, vars.PRInvLeft = size;
        vars.WSInvBegin = vars.WSInvCurr = ws, vars.WSInvEnd = ws + size - 1, vars.WSInvLeft = size;
        vars.CurWRInvCode = QStringLiteral("WR-CODE");
        vars.CurPRInvCode = QStringLiteral("PR-CODE");
        vars.InvPrintWR = vars.InvPrintPR = true;
        // This range is filled but its printing stays off, in line with TM_InvWS = 0 from SetUp.
        vars.InvPrintWS = false;
        AppSettings(vars).SaveInvNoSet();
    }
    /// "type:number:printed" of the charge's bills by RecNo.
    QStringList billsOf(const QString& charge) {
        // The order by RecNo lets a test compare the whole list. Type 1, number 100, printed gives
        // "1:100:1"; a charge without bills gives an empty list.
        QStringList out;
        for (const QVariantList& r : db.query(QStringLiteral("SELECT BillType, BillNo, Printed FROM TM_BillDetail "
                                                             "WHERE ChargeID = :c ORDER BY RecNo"),
                                              {{QStringLiteral("c"), charge}}))
            out << QStringLiteral("%1:%2:%3").arg(r[0].toInt()).arg(r[1].toInt()).arg(r[2].toInt());
        return out;
    }
    int count(const char* sql) { return db.query(QString::fromUtf8(sql)).value(0).value(0).toInt(); }

    // Members are destroyed in reverse order, so the module goes before the messages, settings,
    // database and folder it was set up with. Keep dm below them.
    QTemporaryDir dir;
    ServerTestDb db;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
    std::shared_ptr<RecordingPrinter> printer;
};

} // namespace aq::test
