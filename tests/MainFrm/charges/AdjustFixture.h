/*
 * Seeds a test database through direct SQL, runs the server's audit and collection procedures
 * against it, and reads the stored results back. SetUp must lay the period, the late-fee type and
 * the customers first, because the row and document helpers refer to them by fixed codes and by
 * the meter number built from the customer. A water-fee row comes next, then a document that
 * carries its RecNo, then a procedure call on the document's own RecNo. Procedure failures come
 * back as text instead of exceptions, so a test can compare with "" or look for a phrase. The
 * readers give exact text or integers, which lets a test compare a row before and after a round
 * trip.
 */
#pragma once
// The fixture of the adjustment-document tests: the customer-file fixture
// (admin of the head company "00", every right) with an open period around
// the business date, a late-fee type on the kinds, customers C1, C2 of
// company 00 and C3 of company 01 each with a meter "<cust>-01", and helpers
// for issued water-fee rows, documents, the counter's collection and a
// row's stored values.

#include "../customers/CustFilesFixture.h"
#include "platform/appserver/core/Password.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"

#include <QDateTime>
#include <algorithm>

namespace aq::test {

// Everything is protected, so test classes reach the helpers by deriving from this one. The
// connection, the logged-in data module and the message double come from the base fixture, and the
// helpers work only after its SetUp has run.
class Adjust : public CustFiles {
protected:
    void SetUp() override {
        CustFiles::SetUp();
        // A skip or a fatal failure inside the base SetUp merely returns to this point. Without
        // the check the inserts below would run against a fixture that was never completed.
        if (IsSkipped() || HasFatalFailure())
            return;
        openPeriod();
        // The ratio is in percent per day: 0.5 on a water fee of 100 gives 0.5 a day, so five late
        // days make 2.5. The waiver dialog test depends on these numbers.
        run("INSERT INTO CH_LateFees (LFCode, LFName, CalcType, CalcRatio, CalcPrice, IncCalc, MinTotail, MaxTotail, "
            "BeginType, BeginDay, EndType, LFScale) VALUES ('D05', '日千分之五', 0, 0.5, 0, 0, 0, 0, 2, 1, 0, 2)");
        // Water and sewage kinds both point to the same late-fee type, so a recomputation yields a
        // late fee for each of the two parts of a row.
        run("UPDATE CH_WRKinds SET WRLFCode = 'D05'");
        run("UPDATE CH_PRKinds SET PRLFCode1 = 'D05'");
        addCust("C1", "00");
        addCust("C2", "00");
        addCust("C3", "01");
    }
    // The business date's month, started and not closed, for every company.
    void openPeriod() {
        const QDate today = QDate::currentDate();
        // The window runs from the first to the last day of the current month, both at the start
        // of the day. For 15 March 2026 that is 1 March to 31 March, with 202603 as the
        // year-month.
        const QDate first(today.year(), today.month(), 1);
        const QVariantMap window{{QStringLiteral("b"), first.startOfDay()},
                                 {QStringLiteral("e"), first.addMonths(1).addDays(-1).startOfDay()},
                                 {QStringLiteral("ym"), first.year() * 100 + first.month()}};
        // A company that already has a period row gets no second one. The update after the loop
        // brings old and new rows alike to the same open window.
        for (const char* co : {"00", "01"})
            if (scalar(QStringLiteral("SELECT COUNT(*) FROM SY_MonthCheck WHERE CompCode = :c"),
                       {{QStringLiteral("c"), QString::fromLatin1(co)}})
                    .toInt() == 0)
            {
                // The company code goes into a copy, because the update below binds the shared map
                // and has no :c placeholder.
                QVariantMap values = window;
                values.insert(QStringLiteral("c"), QString::fromLatin1(co));
                db.query(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, "
                                        "IsStart, IsCheck, BackDesc) VALUES (:c, 2026, :ym, :b, :e, 1, 0, '')"),
                         values);
            }
        // There is no WHERE clause on purpose of the effect: rows that were closed or lay in
        // another month become open too.
        db.query(QStringLiteral("UPDATE SY_MonthCheck SET BeginDate = :b, EndDate = :e, YearMonth = :ym, IsStart = 1, "
                                "IsCheck = 0"),
                 window);
    }
    /// An operator of the head company with the administrators' rights
    /// (password kUserPassword).
    void addOperator(const char* user) {
        // The user code also serves as the name, so one bound value fills both columns.
        db.query(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                                "suChangePSWSelf, suCompanyLists) VALUES (:u, :u, :p, '', '00', 0, 1, '')"),
                 {{QStringLiteral("u"), QString::fromLatin1(user)},
                  {QStringLiteral("p"), server::hashPassword(kUserPassword, true)}});
        // The membership is copied from the stored group, so the group's name matches SY_Groups.
        // If no 'admin' group exists, the statement inserts nothing and the operator has no group.
        db.query(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                                "SELECT :u, sgGroupCode, :u, sgGroupName FROM SY_Groups WHERE sgGroupCode = 'admin'"),
                 {{QStringLiteral("u"), QString::fromLatin1(user)}});
    }
    // Closes the period of both companies at once by setting the flag that openPeriod clears. The
    // dates and the year-month stay as they were.
    void closePeriod() { run("UPDATE SY_MonthCheck SET IsCheck = 1"); }

    // The customer starts with no advance money, so a collection in a test has only the paid
    // amount to work with. addRow and addForfeit rebuild the meter number as customer plus "-01",
    // so a change of that suffix must be made in all three.
    void addCust(const char* cust, const char* company) {
        const QString c = QString::fromLatin1(cust);
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, Advance, "
                                "Enabled, DelFlag) VALUES (:c, :n, :a, :p, :co, '03-001', 0, 0, 0)"),
                 {{QStringLiteral("c"), c},
                  {QStringLiteral("n"), QStringLiteral("用户") + c},
                  {QStringLiteral("a"), QStringLiteral("中山路%1号").arg(c)},
                  {QStringLiteral("p"), QStringLiteral("555-") + c},
                  {QStringLiteral("co"), QString::fromLatin1(company)}});
        db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixAddr, FixDate, Cycle, "
                                "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove) "
                                "VALUES (:m, :c, 'DN15', 'S1', '', :d, '1', 'W1', 100, 'P1', 100, 3, 0)"),
                 {{QStringLiteral("m"), c + QStringLiteral("-01")},
                  {QStringLiteral("c"), c},
                  {QStringLiteral("d"), QDateTime(QDate(2020, 1, 1), QTime(0, 0))}});
    }

    /// An issued, unpaid water-fee row read on 2026-03-01: water `amount` at
    /// price 2.5, sewage `sewage`, late fees as given (and 12 late days when any).
    int addRow(const char* cust, const char* company, const char* amount, const char* sewage = "0",
               const char* wrLF = "0", const char* prLF = "0", int lfDays = 0) {
        // The stored total must equal the sum of its parts, so it is computed here in exact
        // decimals and not left to the caller. Water 100, sewage 40 and late fees 6 and 2.4 give
        // 148.4.
        const Decimal sum = Decimal::fromString(QString::fromLatin1(amount)) + Decimal::fromString(QString::fromLatin1(sewage)) +
                            Decimal::fromString(QString::fromLatin1(wrLF)) + Decimal::fromString(QString::fromLatin1(prLF));
        // Audited 1 with Charged 0 and Banked 0 is the starting state the procedures accept:
        // issued, not collected and not held. With no late days, LFDate is bound as a null of
        // date-time type instead of an invented date.
        db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, "
                                "ThisDate, WRCode, PRCode, WRPrice, WRTotail, PRTotail, WRLFTotail, PRLFTotail, LFDays, "
                                "LFDate, SumTotail) VALUES (202603, :m, :c, :co, 1, 0, 0, :d, 'W1', 'P1', 2.5, :a, :s, "
                                ":wl, :pl, :ld, :lfd, :sum)"),
                 {{QStringLiteral("m"), QString::fromLatin1(cust) + QStringLiteral("-01")},
                  {QStringLiteral("c"), QString::fromLatin1(cust)},
                  {QStringLiteral("co"), QString::fromLatin1(company)},
                  {QStringLiteral("d"), QDateTime(QDate(2026, 3, 1), QTime())},
                  {QStringLiteral("a"), money(amount)},
                  {QStringLiteral("s"), money(sewage)},
                  {QStringLiteral("wl"), money(wrLF)},
                  {QStringLiteral("pl"), money(prLF)},
                  {QStringLiteral("ld"), lfDays},
                  {QStringLiteral("lfd"), lfDays > 0 ? QVariant(QDateTime(QDate(2026, 3, 13), QTime()))
                                                     : QVariant(QMetaType(QMetaType::QDateTime))},
                  {QStringLiteral("sum"), QVariant::fromValue(sum)}});
        // The highest RecNo is the new row's as long as numbers grow and nobody else inserts
        // between the two statements. Call the helper before starting threads that write.
        return scalar(QStringLiteral("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
    }

    /// A supplementary charge (amount above 0) or waiver of a row, unaudited.
    int addForfeit(const char* cust, const char* company, int recNos, const char* amount, int type = 1, int ton = 0,
                   const QDate& created = QDate(2026, 3, 2)) {
        // The document's link to the water-fee row is RecNos, while the RecNo returned is the
        // document's own and is what the audit procedure takes. The year-month matches the one
        // addRow writes, and the row itself is not changed until the document is audited.
        db.query(QStringLiteral("INSERT INTO CH_Forfeit (CustID, CustName, CustAddr, CustPhone, MeterNo, CompCode, "
                                "YearMonth, ForfeitType, ForfeitTon, ForfeitTotail, RecNos, DerateDesc, CreateDate, "
                                "CreateUser, Audited) VALUES (:c, :n, '', '', :m, :co, 202603, :t, :ton, :a, :r, '抄错', "
                                ":d, 'admin', 0)"),
                 {{QStringLiteral("c"), QString::fromLatin1(cust)},
                  {QStringLiteral("n"), QStringLiteral("用户") + QString::fromLatin1(cust)},
                  {QStringLiteral("m"), QString::fromLatin1(cust) + QStringLiteral("-01")},
                  {QStringLiteral("co"), QString::fromLatin1(company)},
                  {QStringLiteral("t"), type},
                  {QStringLiteral("ton"), ton},
                  {QStringLiteral("a"), money(amount)},
                  {QStringLiteral("r"), recNos},
                  {QStringLiteral("d"), created.startOfDay()}});
        return scalar(QStringLiteral("SELECT MAX(RecNo) FROM CH_Forfeit")).toInt();
    }

    /// Calls an audit procedure; "" on success, else the error kind and text.
    QString call(const char* proc, int recNo, int flag, TMainDM* as = nullptr) {
        // The flag chooses the direction: 1 audits and 0 takes the audit back. Passing another
        // data module runs the call in that module's session. Exceptions other than ServerError
        // are not caught and fail the test.
        try {
            (as ? as : dm.get())->connection().callProcedure(QString::fromLatin1(proc),
                                                            {recNo, QStringLiteral("x"), QStringLiteral("1999-01-01"), flag});
            return QString();
        } catch (const ServerError& e) {
            // The kind comes first, so a test can check it alone, as with startsWith("auth:"),
            // without depending on the wording of the message.
            return e.code() + u':' + e.message();
        }
    }
    /// The counter collects the rows (toll 001, the exact due paid).
    QString collect(const char* cust, const QString& recNos, const char* paid) {
        // Unlike call, this returns the message without the error kind. The amount travels as
        // text, so no binary rounding comes between the test's figure and the server.
        try {
            dm->connection().callProcedure(QStringLiteral("TM_RemitDATA"),
                                           {QString(), QString(), QString::fromLatin1(cust), recNos,
                                            QString::fromLatin1(paid), 0, QVariant(), QStringLiteral("001"), QString(),
                                            QString()});
            return QString();
        } catch (const ServerError& e) {
            return e.message();
        }
    }
    /// Holds a row under an open bank run.
    void hold(int recNo) {
        // The history entry and the row are tied by the same HoldRef. The customer is fixed, so
        // pass a row of C1.
        run("INSERT INTO BK_History (CompCode, CustID, Succeed, HoldRef) VALUES ('00', 'C1', '0', 'H1')");
        db.query(QStringLiteral("UPDATE RE_DATA SET Banked = 1, HoldRef = 'H1' WHERE RecNo = :r"), {{QStringLiteral("r"), recNo}});
    }
    /// Every stored value of a water-fee row, as text.
    QStringList rowValues(int recNo) {
        // Null gets its own marker, because toString would make it equal to an empty string and a
        // lost null would go unnoticed. Comparing two of these lists covers columns the test does
        // not name.
        QStringList out;
        for (const QVariant& v : db.query(QStringLiteral("SELECT * FROM RE_DATA WHERE RecNo = :r"), {{QStringLiteral("r"), recNo}}).value(0))
            out << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        return out;
    }
    /// A money column of a row as exact text ("12.5").
    QString amount(const char* table, const char* column, int recNo) {
        // Table and column names cannot be bound as parameters and are put into the statement
        // text; the row number is bound. Exact text spares the tests from comparing floating-point
        // values.
        return exactText(scalar(QStringLiteral("SELECT %1 FROM %2 WHERE RecNo = :r").arg(QString::fromLatin1(column), QString::fromLatin1(table)),
                                {{QStringLiteral("r"), recNo}}));
    }
    /// Ticks the "Selected" column of the rows whose RecNo is listed, and
    /// clears it on the others.
    static void tick(ClientDataSet& ds, const QList<int>& recNos) {
        // A number that the data set does not hold is ignored without an error, so check listed
        // first where the presence of a row matters.
        const int sel = ds.fieldIndex(QStringLiteral("Selected"));
        const int rec = ds.fieldIndex(QStringLiteral("RecNo"));
        for (int r = 0; r < ds.recordCount(); ++r)
            ds.setValueAt(r, sel, recNos.contains(ds.valueAt(r, rec).toInt()));
    }
    /// The RecNo of every row of the data set, in ascending order.
    static QList<int> listed(ClientDataSet& ds) {
        // Sorting makes the result independent of the window's own row order, so tests can write
        // the expected numbers in the order of creation.
        QList<int> out;
        const int rec = ds.fieldIndex(QStringLiteral("RecNo"));
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, rec).toInt();
        std::sort(out.begin(), out.end());
        return out;
    }
    // A NULL reads as 0 here. Use rowValues where the two must be told apart.
    int intOf(const char* table, const char* column, int recNo) {
        return scalar(QStringLiteral("SELECT %1 FROM %2 WHERE RecNo = :r").arg(QString::fromLatin1(column), QString::fromLatin1(table)),
                      {{QStringLiteral("r"), recNo}})
            .toInt();
    }
    // Counts by LIKE pattern: a text without wildcards must match the whole description, while one
    // ending in % matches by its beginning.
    int logs(const QString& like) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE :p"), {{QStringLiteral("p"), like}}).toInt();
    }
    // These are expectations, not assertions, so a broken invariant fails the test but lets the
    // remaining steps run.
    void expectInvariants() { EXPECT_MONEY_INVARIANTS(db.testDb()); }
};

} // namespace aq::test
