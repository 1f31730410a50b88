// A month of a water utility through the server, on SQLite and (with
// AQ_TEST_PG) PostgreSQL: N customers (AQ_MONTH_N, default 10 000; with
// AQ_MONTH_BIG=1 also 100 000 and the growth between the two) made through
// the customer file's apply, one meter each (every eighth a second), then
// every batch step of the month through the calls its window makes, each
// beside its floor: the same rows written by plain SQL, one transaction a
// book, on customers of their own (books of 500). The steps run book by book
// in rounds, the real side first in one round and the floor first in the
// next. Prints each step's rows, time per row of both sides and their
// ratio; PostgreSQL's time per row against SQLite's; the postings a second of
// 1 and of 8 cashiers at the counter over sockets (each looking the customer
// up and posting, as the counter does); and a meter's history check
// (RE_IsLastMonth) with 1.35 million history rows.
//
// Steps: reading rows made (download wizard, pages), readings saved (upload
// of a book's task file), checks and issue (batch operations on books,
// pages with their log entries), late fees (pages of rows with their log
// entries, SY_RunPage), batch charging (pages of customers: each posting
// with its bills and log line; the page's advances read first), the bank
// run (hold, return file,
// settlement), checkout, the month close, the carry-forward (pages, as the
// late fees).

#include "bench/support/BenchSetup.h"
#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/db/Database.h"
#include "tests/support/MoneyFixture.h"

#include <QDateTime>
#include <QFile>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <thread>

using aq::test::TestDb;

namespace {

// Reads the literal as UTF-8, which the Chinese names and log texts need.
QString t(const char* s) { return QString::fromUtf8(s); }

// The customers of a book, and so also the size of a floor transaction in step(). The floor's cost
// of a commit is spread over this many customers; a smaller book makes the floor slower per row
// and the ratios lower.
constexpr int kBook = 500;

// Statements the server ran (its own code's, counted by the observer).
std::atomic<qint64> g_statements{0};
constexpr int kCashiers = 8;

// An amount of a packet: the exact type, or its text.
aq::Decimal amount(const QVariant& v) {
    // An exact value is handed on without a trip through text, so nothing is rounded on the way.
    if (v.metaType() == QMetaType::fromType<aq::Decimal>())
        return v.value<aq::Decimal>();
    // Null, empty and blank values give a default Decimal, the value the sums below start from, so
    // such a field adds nothing.
    return v.toString().trimmed().isEmpty() ? aq::Decimal() : aq::Decimal::fromString(v.toString().trimmed());
}

// The columns of a packet by name.
int col(const aq::DataPacket& p, const char* name) {
    // Matches without regard to case; the first match wins.
    for (int i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    std::printf("no field %s\n", name);
    // Callers use the index unchecked, so a missing column ends the whole process here rather than
    // returning a value such as -1 that would quietly read empty fields.
    std::exit(2);
}

// The totals of one step on one backend. Both times are divided by the same `rows`, which the real
// side reports, so the floor has to cover the same amount of work, or be scaled to it as counter()
// does.
struct Timing {
    qint64 rows = 0;
    double real = 0;  ///< ms
    double floor = 0; ///< ms
};

// Books of one side: codes and their customers (and meters).
struct Book {
    // Area, dash and three-digit number, such as "01-003". world() cuts it by position into "01"
    // and "003" for CM_Books, while the AreaBook columns hold it whole.
    QString code;
    QStringList customers;
    // A meter is its customer's number plus "-1" or "-2". Several steps get the customer back by
    // cutting the last two characters, so a suffix must stay two characters long.
    QStringList meters;
};

// One month on one database, with the real side and the floor living next to each other in the
// same tables. The sides are told apart by prefix: customers "R" and "F", areas "01" and "02", and
// "F" at the start of the floor's charge IDs. Queries that count or compare one side rely on these
// prefixes.
class Month {
public:
    // The day is taken once, so a run that passes midnight keeps one day and one period. The
    // period is year * 100 + month: January 2026 gives 202601.
    explicit Month(int n) : m_n(n) {
        m_today = QDate::currentDate();
        m_period = m_today.year() * 100 + m_today.month();
        m_day = m_today.toString(Qt::ISODate);
    }

    bool postgres() const { return m_db.isPostgres(); }
    // The floor's transactions take SQLite's write lock at once: a deferred
    // one that reads first cannot take it after another connection (the
    // server's heartbeat, say) wrote, and every statement of the book would
    // fail at once with "database is locked".
    void begin(QSqlDatabase& d) const {
        // Either way of starting is ended by the caller with d.commit(), which sends a plain
        // COMMIT on SQLite and so also closes a transaction opened by hand.
        if (postgres())
            d.transaction();
        else
            QSqlQuery(t("BEGIN IMMEDIATE"), d);
    }
    const std::map<std::string, Timing>& steps() const { return m_steps; }
    // The map sorts the steps by name; this list keeps the order in which they ran, for the
    // summary.
    const QList<std::string>& order() const { return m_order; }
    double cashiers1 = 0, cashiers8 = 0; ///< postings a second
    double historyCheckMs = 0;
    qint64 historyRows = 0;
    // Collected as text through the whole run. If it isn't empty at the end, runMonth() prints it
    // and main() returns 1.
    QString failures;

    // The order is part of the data. Issue sets the Audited flag that the late fees and all
    // charging select on; the three ways of charging take different books (see part()), so none
    // finds its rows already paid; checkout needs the charges; the carry-forward moves rows that
    // are charged and checked.
    void run() {
        world();
        readingRows();
        readingsSaved();
        checks();
        issue();
        lateFees();
        batchCharging();
        counter();
        bankRun();
        checkout();
        monthClose();
        carryForward();
        moneyCheck();
        historyCheck();
    }

    // The money invariants after the month (before the history check's
    // made-up history rows).
    void moneyCheck() {
        // The floor's plain rows keep no money rules: only the real side's count.
        QSet<QString> floorKeys;
        // The live and the history tables are both read because the carry-forward has moved part
        // of the floor's rows by now. The floor's checkout records have no customer, so they are
        // known by their numbers from 900000 up, which checkout() hands out.
        for (const char* sql :
             {"SELECT ChargeID FROM TM_Details WHERE CustID LIKE 'F%'", "SELECT ChargeID FROM TM_Details_His WHERE CustID LIKE 'F%'",
              "SELECT RecNo FROM RE_DATA WHERE CustID LIKE 'F%'", "SELECT RecNo FROM RE_DATA_BAK WHERE CustID LIKE 'F%'",
              "SELECT RecNo FROM TM_BillDetail WHERE CustID LIKE 'F%'", "SELECT RecNo FROM TM_BillDetail_His WHERE CustID LIKE 'F%'",
              "SELECT RecNo FROM BK_History WHERE CustID LIKE 'F%'", "SELECT RecNo FROM BK_History_His WHERE CustID LIKE 'F%'",
              "SELECT RecNo FROM TM_Balances WHERE RecNo >= 900000", "SELECT CustID FROM CM_Files WHERE CustID LIKE 'F%'"}) {
            QSqlQuery q = m_db.exec(t(sql));
            while (q.next())
                floorKeys << q.value(0).toString().trimmed();
        }
        QList<aq::server::MoneyViolation> violations;
        // A key may have further parts after a colon; only the part before the first one is
        // compared. A key "a:b" is dropped when "a" belongs to the floor.
        for (const aq::server::MoneyViolation& v : aq::test::moneyViolations(m_db))
            if (!floorKeys.contains(v.key.section(u':', 0, 0).trimmed()))
                violations << v;
        if (!violations.isEmpty()) {
            failures += t(" money invariants broken: ") + aq::test::violatedChecks(violations).join(u',') + u';';
            QList<aq::server::MoneyViolation> samples;
            // Takes at most two samples of each broken check. `k++` is reached only when the check
            // matches, so the other violations don't use up the two places.
            for (const QString& check : aq::test::violatedChecks(violations)) {
                int k = 0;
                for (const aq::server::MoneyViolation& v : violations)
                    if (v.check == check && k++ < 2)
                        samples << v;
            }
            std::printf("%s\n", qPrintable(aq::server::MoneyInvariants::describe(samples)));
        }
    }

private:
    // ---- the world -------------------------------------------------------

    QString sideBook(bool real, int b) const { return QStringLiteral("%1-%2").arg(real ? "01" : "02").arg(b, 3, 10, QChar(u'0')); }
    // Which part of the month a book takes: 0 the bank, 1-2 batch charging,
    // 3 one cashier, 4 eight cashiers.
    static int part(int b) { return b % 5; }

    // Builds the parameters, price kinds, cashiers and books, then the customers of both sides.
    // None of it enters a step's timing.
    void world() {
        m_db.exec(t("UPDATE SY_Params SET RE_Except = 1, RE_Except1 = 1, RE_Percent = 30, wQtyScale = 2, pQtyScale = 2, "
                    "wPriceScale = 2, wTotalScale = 2, pTotalScale = 2 WHERE RecNo = 1"));
        // These prices and the 90 percent are repeated as finished amounts in the floor's SQL (see
        // readingsSaved() and floorCharge()). A change here must be carried over there, or the two
        // sides no longer write the same rows.
        m_db.exec(t("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W1', '居民', 2.5)"));
        m_db.exec(t("INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1) VALUES "
                    "('00', 'P1', '污水', 0.8, 90)"));
        m_db.exec(t("INSERT INTO RE_Cycle (CycleCode, CycleName, CycleMonth, iMonth, CycleDesc) "
                    "VALUES ('1', '单月', '', 1, '')"));
        m_db.exec(t("INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (1, 'BP', '银行')"));
        // "01" is the real side's area and "02" the floor's, the prefixes that sideBook() puts
        // before the book number.
        for (const char* area : {"01", "02"})
            m_db.exec(t("INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES (:a, :a, '', '00')"),
                      {{t("a"), t(area)}});
        // The cashiers of the counter.
        for (int c = 0; c < kCashiers; ++c) {
            // The codes cash0 to cash7 are the ones counter() and checkout() log in with;
            // checkout() also looks up charges by them.
            const QString code = QStringLiteral("cash%1").arg(c);
            m_db.exec(t("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                        "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '00', 0, 1, '')"),
                      {{t("c"), code}, {t("p"), aq::server::hashPassword(t("pw"), true)}});
            m_db.exec(t("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                        "VALUES (:c, 'admin', :c, 'admin')"),
                      {{t("c"), code}});
        }
        // Rounds up, so the last book may be smaller: 1200 customers give (1200 + 499) / 500 = 3
        // books, the third with customers 1000 to 1199.
        const int books = (m_n + kBook - 1) / kBook;
        for (int b = 0; b < books; ++b)
            for (bool real : {true, false}) {
                Book book{sideBook(real, b), {}, {}};
                for (int i = b * kBook; i < qMin(m_n, (b + 1) * kBook); ++i) {
                    const QString c = QStringLiteral("%1%2").arg(real ? "R" : "F").arg(i, 7, 10, QChar(u'0'));
                    book.customers << c;
                    book.meters << c + t("-1");
                    // Customers 7, 15, 23 and so on get a second meter: 62 of the 500 in book 0,
                    // which makes 562 meters. Their charges cover two reading rows, so grouping
                    // rows by customer is exercised too.
                    if (i % 8 == 7)
                        book.meters << c + t("-2");
                }
                m_db.exec(t("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES "
                            "(:a, :b, :b, '', 'admin')"),
                          {{t("a"), book.code.left(2)}, {t("b"), book.code.mid(3)}});
                (real ? m_real : m_floor) << book;
            }
        m_conn = std::make_unique<aq::LocalConnection>(m_db.location());
        // "0" is the answer of a login that worked. On another answer no customers are made for
        // either side and the run ends as failed.
        if (TestDb::loginAdmin(*m_conn) != t("0")) {
            failures += t(" login failed;");
            return;
        }
        // The real customers: the customer file's apply, a book a call.
        QElapsedTimer timer;
        timer.start();
        for (int b = 0; b < m_real.size(); ++b) {
            const aq::ApplyResult r = m_conn->applyUpdates(t("CM_Files.edit"), customerDelta(m_real[b], b), 0);
            if (!r.ok())
                failures += QStringLiteral(" customers of %1: %2;").arg(m_real[b].code, r.errors.first().message);
        }
        m_madeMs = timer.nsecsElapsed() / 1e6;
        // The floor's customers: the same rows by plain SQL.
        QSqlDatabase d = m_db.db();
        // One transaction for all the floor's customers, not one per book: making them isn't one
        // of the measured steps.
        begin(d);
        QSqlQuery cust(d), meter(d);
        cust.prepare(t("INSERT INTO CM_Files (CustID, AreaBook, FullName, CustName, Address, CompCode, BankCode, "
                       "AccName, Accounts, AccKinds, Advance, Enabled, DelFlag) VALUES (?, ?, ?, ?, ?, '00', ?, ?, ?, 0, "
                       "0, 0, 0)"));
        meter.prepare(t("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, Cycle, WRKinds, WRRate, PRKinds, "
                        "PRRate, PNumber, CurrState, IsDefault, ReMove) VALUES (?, ?, 'DN15', ?, '1', 'W1', 100, 'P1', "
                        "100, 4, '00', 1, 0)"));
        for (int bi = 0; bi < m_floor.size(); ++bi) {
            const Book& b = m_floor[bi];
            for (const QString& c : b.customers) {
                cust.addBindValue(c);
                cust.addBindValue(b.code);
                cust.addBindValue(QStringLiteral("用户") + c);
                cust.addBindValue(QStringLiteral("用户") + c);
                cust.addBindValue(QStringLiteral("人民路") + c);
                // Both sides give the same books a bank, those of part 0, so the bank run finds
                // equally many customers on each side.
                cust.addBindValue(part(bi) == 0 ? t("BP") : QString());
                cust.addBindValue(c);
                cust.addBindValue(t("6222") + c);
                cust.exec();
            }
            for (const QString& m : b.meters) {
                meter.addBindValue(m);
                // Cuts the meter's suffix to get its customer: "F0000007-2" belongs to "F0000007".
                meter.addBindValue(m.left(m.size() - 2));
                meter.addBindValue(QDateTime(QDate(2024, 1, 1), QTime()));
                meter.exec();
            }
        }
        d.commit();
        analyze();
    }

    // A whole book as one change set: the customers as inserted rows and their meters as a detail
    // of it, so that one applyUpdates call makes both. The values of a row stand by position, so
    // each list of values must keep the order of the field names above it.
    aq::Delta customerDelta(const Book& b, int bi) {
        aq::Delta files{t("CM_Files"), {}, {}, {}};
        for (const char* f : {"CustID", "AreaBook", "FullName", "CustName", "Address", "CompCode", "BankCode", "AccName",
                              "Accounts", "AccKinds"})
            files.fields << aq::FieldDef{t(f)};
        aq::Delta meters{t("CM_Meters"), {}, {}, {}};
        for (const char* f : {"MeterNo", "CustID", "CaliberCode", "FixDate", "Cycle", "WRKinds", "WRRate", "PRKinds",
                              "PRRate", "PNumber", "CurrState", "IsDefault"})
            meters.fields << aq::FieldDef{t(f)};
        for (const QString& c : b.customers)
            files.rows << aq::DeltaRow{aq::RowState::Inserted,
                                       {},
                                       {c, b.code, QStringLiteral("用户") + c, QStringLiteral("用户") + c,
                                        QStringLiteral("人民路") + c, t("00"), part(bi) == 0 ? t("BP") : QString(), c,
                                        t("6222") + c, 0},
                                       {}};
        for (const QString& m : b.meters)
            meters.rows << aq::DeltaRow{aq::RowState::Inserted,
                                        {},
                                        {m, m.left(m.size() - 2), t("DN15"), QDateTime(QDate(2024, 1, 1), QTime()), t("1"),
                                         t("W1"), aq::test::money("100"), t("P1"), aq::test::money("100"), 4, t("00"),
                                         true},
                                        {}};
        files.details << meters;
        return files;
    }

    // Called between timed parts, since each step changes how many rows there are and which flags
    // they carry, and PostgreSQL would go on planning with old figures. Does nothing on SQLite.
    void analyze() {
        if (!postgres())
            return;
        for (const char* table : {"CM_Files", "CM_Meters", "RE_DATA", "TM_Details", "TM_ChargeRows", "TM_BillDetail",
                                  "BK_History", "TM_MoneyLog", "SY_Logs", "RE_DATA_BAK"})
            aq::server::runSql(m_db.db(), t("ANALYZE ") + t(table));
    }

    // ---- stepping book by book ------------------------------------------

    // Runs a step: per book of the chosen parts, the real side's calls and
    // the floor's SQL (in one transaction), alternating which goes first.
    void step(const std::string& name, const std::function<bool(int)>& parts,
              const std::function<qint64(const Book&, int)>& real,
              const std::function<void(QSqlDatabase&, const Book&, int)>& floor) {
        // A reference into a std::map stays valid when other steps are added, so the lambdas below
        // can add to it directly.
        Timing& s = m_steps[name];
        if (!m_order.contains(name))
            m_order << name;
        // The counter is read before and after the whole step, and the difference is divided by
        // the real side's rows.
        const qint64 statementsBefore = g_statements.load();
        QSqlDatabase d = m_db.db();
        int round = 0;
        for (int b = 0; b < m_real.size(); ++b) {
            if (!parts(b))
                continue;
            // The clock covers everything the callback does, including reading its input and
            // building its pages, not only the server calls. The same holds for the floor, whose
            // record numbers are read on the clock.
            auto doReal = [&] {
                QElapsedTimer timer;
                timer.start();
                s.rows += real(m_real[b], b);
                s.real += timer.nsecsElapsed() / 1e6;
            };
            auto doFloor = [&] {
                QElapsedTimer timer;
                timer.start();
                begin(d);
                floor(d, m_floor[b], b);
                // A floor whose commit fails has written nothing and would look very fast, so the
                // failure is recorded and fails the run.
                if (!d.commit())
                    failures += QStringLiteral(" %1 floor: %2;").arg(QString::fromStdString(name), d.lastError().text());
                s.floor += timer.nsecsElapsed() / 1e6;
            };
            // Whoever goes second finds caches warmed by the first, so the turns alternate.
            // `round` counts only the books taken: batch charging takes books 1, 2, 6, 7, 11, and
            // going by the parity of `b` would put the same side first twice in a row at 2 and 6.
            if (round++ % 2 == 0) {
                doReal();
                doFloor();
            } else {
                doFloor();
                doReal();
            }
        }
        // The qMax keeps a step that did no rows from dividing by zero; the same guard is used for
        // the times below.
        const double perRow = double(g_statements.load() - statementsBefore) / qMax<qint64>(1, s.rows);
        analyze();
        std::printf("  %-22s %7lld rows  real %9.3f ms/row  floor %8.3f ms/row  ratio %6.2f  (%.1f statements a row)\n",
                    name.c_str(), s.rows, s.real / qMax<qint64>(1, s.rows), s.floor / qMax<qint64>(1, s.rows),
                    s.floor > 0 ? s.real / s.floor : 0.0, perRow);
        // Output to a pipe or file is held back in full blocks; flushing shows each step as it
        // finishes.
        std::fflush(stdout);
    }

    static bool all(int) { return true; }

    // `where` goes into the SQL as text, so it must be a condition written in this code; the book
    // code is bound. Rows come in RecNo order.
    QList<int> rowsOf(const Book& b, const QString& where = t("1 = 1")) {
        QList<int> out;
        QSqlQuery q = m_db.exec(t("SELECT RecNo FROM RE_DATA WHERE AreaBook = :b AND %1 ORDER BY RecNo").arg(where),
                                {{t("b"), b.code}});
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }

    // Runs `sql` with positional values through one prepared statement.
    static void each(QSqlDatabase& d, const QString& sql, const QList<QVariantList>& rows) {
        QSqlQuery q(d);
        // SQL that can't be prepared ends the process: without it the step has no floor to be
        // compared with. A single row that fails later is only printed, and the remaining rows
        // still run.
        if (!q.prepare(sql)) {
            std::printf("floor: %s\n  %s\n", qPrintable(q.lastError().text()), qPrintable(sql.left(200)));
            std::exit(2);
        }
        for (const QVariantList& r : rows) {
            // The values are bound by position and each exec() starts the count again, so a list
            // must hold exactly one value per question mark.
            for (const QVariant& v : r)
                q.addBindValue(v);
            if (!q.exec())
                std::printf("floor: %s\n", qPrintable(q.lastError().text()));
        }
    }

    void call(const QString& proc, const QVariantList& args) {
        try {
            m_conn->callProcedure(proc, args);
        } catch (const std::exception& e) {
            // The exception stops here so that the month goes on. The time of the failed call
            // still counts.
            if (++m_errors <= 5)
                std::printf("    %s: %s\n", qPrintable(proc), e.what());
        }
    }
    // A batch window's rows sent as it sends them (TMainDM::runPage): pages
    // of 200, each row its call and its log entries; answers the rows done.
    static constexpr int kPageRows = 200;
    // The usual page row with a single call. "c" holds the list of calls, each with its procedure
    // under "p" and its arguments under "a"; "l" holds the log text and "f" the text for a
    // failure. batchCharging() builds its rows by hand because they make three calls.
    static QVariant pageRow(const char* procedure, const QVariantList& args, const QString& log,
                            const QString& failLog = QString()) {
        return QVariantMap{{t("c"), QVariantList{QVariantMap{{t("p"), t(procedure)}, {t("a"), args}}}},
                           {t("l"), log},
                           {t("f"), failLog}};
    }
    // `growing`: the pages grow from one row to the full size (the download).
    qint64 pages(int funCode, const QVariantList& rows, bool growing = false) {
        qint64 done = 0;
        qsizetype size = growing ? 1 : kPageRows;
        // `i` moves on by the page just sent before `size` doubles. Growing, 562 rows go as 1, 2,
        // 4, 8, 16, 32, 64 and 128 (255 so far), then 200 and the last 107. Without growing the
        // size starts at 200 and the cap keeps it there: 200, 200, 162.
        for (qsizetype i = 0; i < rows.size(); i += size, size = qMin<qsizetype>(size * 2, kPageRows)) {
            try {
                const aq::CallResult r = m_conn->callProcedure(t("SY_RunPage"), {funCode, rows.mid(i, size)});
                for (const aq::Row& row : r.data.rows) {
                    // Column 1 of an answer row says whether that row was done and column 2
                    // carries its message. Rows that failed are left out of the result, so a
                    // step's time is divided by finished rows only.
                    if (row.value(1).toBool())
                        ++done;
                    else if (++m_errors <= 5)
                        std::printf("    page row: %s\n", qPrintable(row.value(2).toString()));
                }
            } catch (const std::exception& e) {
                // An exception costs the whole page: none of its rows count as done, and the loop
                // goes on with the next page.
                if (++m_errors <= 5)
                    std::printf("    SY_RunPage: %s\n", e.what());
            }
        }
        return done;
    }
    void log(const QString& funCode, const QString& text) {
        m_conn->callMethod(t("AddSysLogs"), {0, t("admin"), funCode, QString(), QString(), text});
    }

    // ---- the steps -------------------------------------------------------

    // The download wizard: a reading row per meter of the book (RE_IniDatas),
    // in pages growing from one meter.
    void readingRows() {
        const QDateTime now = QDateTime::currentDateTime();
        step("reading rows made", all,
             [&](const Book& b, int) {
                 // Only the meter varies between the rows of the book. The log text is empty for
                 // this operation.
                 QVariantList page;
                 for (const QString& m : b.meters)
                     page << pageRow("RE_IniDatas", {m_period, m_day, m, t("admin")}, QString());
                 return pages(3011001, page, true);
             },
             [&](QSqlDatabase& d, const Book& b, int) {
                 // RecNo isn't among the inserted columns; the table numbers the rows itself. That
                 // is why later steps read the numbers back through rowsOf().
                 QList<QVariantList> rows;
                 for (const QString& m : b.meters)
                     rows << QVariantList{m_period, m, m.left(m.size() - 2), b.code, now};
                 each(d, t("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, Recorder, FullName, "
                           "Address, CaliberCode, MaxTon, Multiple, LastDate, UpdateDate, UpdateUser, WRCode, WRRatio, "
                           "PRCode, PRRatio, PNumber, LastTon, ThisTon, MinusLastTon, MinusThisTon, AvgTon, REState, "
                           "RecordTon, AddTon, DerateTon, ForfeitTon, CountTon, Recorded, Novel, Audited, Charged, "
                           "Banked, IsChange) VALUES (?, ?, ?, '00', ?, 'admin', '用户', '人民路', 'DN15', 9999, 1, "
                           "'2024-01-01', ?, 'admin', 'W1', 100, 'P1', 100, 4, 0, 0, 0, 0, 0, '00', 0, 0, 0, 0, 0, 0, "
                           "0, 0, 0, 0, 0)"),
                      rows);
             });
    }

    // The upload wizard: a book's task file (RE_DatasUpload), 20 t a meter.
    void readingsSaved() {
        const QString fileDay = m_today.toString(t("yyyy.MM.dd"));
        step("readings saved", all,
             [&](const Book& b, int) {
                 QStringList lines;
                 // Each line of the task file names both the meter and the record made in the step
                 // before, so the numbers have to be read first. This reading is on the real
                 // side's clock.
                 QSqlQuery q = m_db.exec(t("SELECT MeterNo, RecNo FROM RE_DATA WHERE AreaBook = :b ORDER BY RecNo"),
                                         {{t("b"), b.code}});
                 // The three values are filled in one pass, and the date fills both places marked
                 // %3. The ninth field is the 20 t that the floor writes as ThisTon.
                 while (q.next())
                     lines << QStringLiteral("%1\t%2\t1\t0\t\t%3\t%3\t0\t20\t0\t0\t0")
                                  .arg(q.value(0).toString(), q.value(1).toString(), fileDay);
                 call(t("RE_DatasUpload"), {lines.join(u'\n')});
                 return qint64(lines.size());
             },
             [&](QSqlDatabase& d, const Book& b, int) {
                 QList<QVariantList> rows;
                 for (int r : rowsOf(b))
                     rows << QVariantList{m_today.startOfDay(), r};
                 // The finished sums of world()'s prices: 20 t * 2.5 = 50, 90 percent of 20 t is
                 // 18, 18 * 0.8 = 14.4, together 64.4. floorCharge() counts on this 64.4 for each
                 // row.
                 each(d, t("UPDATE RE_DATA SET LastTon = 0, ThisTon = 20, RecordTon = 20, CountTon = 20, WRTon = 20, "
                           "PRTon = 18, WRPrice = 2.5, PRPrice = 0.8, WRTotail = 50, PRTotail = 14.4, SumTotail = 64.4, "
                           "ThisDate = ?, Recorded = 1 WHERE RecNo = ?"),
                      rows);
             });
    }

    // The batch operations on books (RE_AutoCheckDlgFrm): the book's rows of
    // the mode (RE_BookRows), then a page of the server's operation on each
    // with its log entry.
    qint64 bookOperation(const Book& b, int mode, int funCode, const char* procedure, const char* logText) {
        // checks() and issue() share this; `mode` picks both which rows RE_BookRows lists and
        // which arguments the operation gets.
        aq::CallResult listed;
        try {
            listed = m_conn->callProcedure(t("RE_BookRows"), {mode, b.code, m_period});
        } catch (const std::exception& e) {
            if (++m_errors <= 5)
                std::printf("    RE_BookRows: %s\n", e.what());
            return 0;
        }
        QVariantList page;
        for (const aq::Row& r : listed.data.rows) {
            const qint64 recNo = r.value(0).toLongLong();
            // Mode 0 passes the record and the user; the other mode in use here, 2, also passes
            // the day and a final 1.
            const QVariantList args = mode == 0 ? QVariantList{recNo, t("admin")}
                                                : QVariantList{recNo, m_day, t("admin"), 1};
            // The chained arg() calls fill the lowest remaining placeholder each time, so %1
            // becomes the record number and %2 the second column of the listing.
            page << pageRow(procedure, args,
                            QString::fromUtf8(logText).arg(recNo).arg(r.value(1).toString().trimmed()));
        }
        return pages(funCode, page);
    }
    // The floor's log entries of a book operation, one a row.
    static void floorLogs(QSqlDatabase& d, int funCode, const char* logText, const QList<int>& rows) {
        // The record number stands in for the meter number too: the floor needs a text of the same
        // kind, not the same content, and is spared a look-up.
        QList<QVariantList> logs;
        for (int r : rows)
            logs << QVariantList{QDateTime::currentDateTime(), QString::fromUtf8(logText).arg(r).arg(r)};
        each(d, QStringLiteral("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, "
                               "slDesc) VALUES (0, ?, 'admin', %1, 'PC', '', ?)")
                    .arg(funCode),
             logs);
    }

    void checks() {
        const char* logText = "自动检查数据：记录号%1,水表号：%2";
        // The log text and the code 3016 are given to both sides, so each writes one log entry per
        // row of the same kind.
        step("checks", all, [&](const Book& b, int) { return bookOperation(b, 0, 3016, "RE_DatasCheck", logText); },
             [&](QSqlDatabase& d, const Book& b, int) {
                 QList<QVariantList> rows;
                 const QList<int> recNos = rowsOf(b);
                 for (int r : recNos)
                     rows << QVariantList{r};
                 each(d, t("UPDATE RE_DATA SET Novel = 1, NovelMsg = '自动通过', TrackNo = '' WHERE RecNo = ?"), rows);
                 floorLogs(d, 3016, logText, recNos);
             });
    }

    void issue() {
        const QDateTime now = QDateTime::currentDateTime();
        const char* logText = "签发用水数据：记录号%1,水表号：%2";
        // Sets the Audited flag, on the real side through the server and on the floor by the
        // UPDATE below. The charging steps and the bank's floor take only rows with it, so without
        // this step they would find nothing to pay.
        step("issue", all, [&](const Book& b, int) { return bookOperation(b, 2, 3017, "RE_DatasAudit", logText); },
             [&](QSqlDatabase& d, const Book& b, int) {
                 QList<QVariantList> rows;
                 const QList<int> recNos = rowsOf(b);
                 for (int r : recNos)
                     rows << QVariantList{now, r};
                 each(d, t("UPDATE RE_DATA SET Audited = 1, AuditDate = ?, AuditUser = 'admin' WHERE RecNo = ?"), rows);
                 floorLogs(d, 3017, logText, recNos);
             });
    }

    // The batch late-fee dialog: each issued, unpaid row of the book, and a
    // log line for each and for the book.
    void lateFees() {
        step("late fees", all,
             [&](const Book& b, int) {
                 // Nothing has been charged yet at this point of the month, so this takes in every
                 // issued row of the book. The floor uses all the book's rows for the same reason.
                 const QList<int> rows = rowsOf(b, t("Audited = 1 AND Charged = 0 AND Banked = 0"));
                 QVariantList page;
                 for (int r : rows)
                     page << pageRow("RE_SetLateFeesOne", {r, m_day, 0},
                                     QStringLiteral("计算滞纳金:记录号:[%1],用户编号:[%2]").arg(r).arg(b.code));
                 pages(4104, page);
                 // One more entry for the book as a whole, besides those the page wrote for its
                 // rows. The floor writes only the entries per row.
                 log(t("4104"), QStringLiteral("计算滞纳金:区册号[%1]").arg(b.code));
                 return qint64(rows.size());
             },
             [&](QSqlDatabase& d, const Book& b, int) {
                 QList<QVariantList> rows, logs;
                 for (int r : rowsOf(b)) {
                     rows << QVariantList{r};
                     logs << QVariantList{QDateTime::currentDateTime(), QStringLiteral("计算滞纳金:记录号:[%1]").arg(r)};
                 }
                 each(d, t("UPDATE RE_DATA SET WRLFTotail = 0, PRLFTotail = 0 WHERE RecNo = ?"), rows);
                 each(d, t("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, slDesc) "
                           "VALUES (0, ?, 'admin', 4104, 'PC', '', ?)"),
                      logs);
             });
    }

    // A charge of one customer's rows as plain SQL: the charge, its links,
    // the rows marked, the advance, the money log, the bill row, the log.
    // Under a cashier code of the floor's own ("f-" and the real one's), so
    // that the real checkout never counts the floor's charges.
    static QString floorUser(const QString& user) { return t("f-") + user; }
    // The caller opens and commits the transaction: step() puts a whole book in one, counter() a
    // single charge. A charge of two rows has due = 64.4 * 2 = 128.8 and takes nine executions:
    // two for each row, and one each for the charge, advance, money log, bill and log entry.
    void floorCharge(QSqlDatabase& d, const QString& cust, const QList<int>& rows, const QString& realUser) {
        const QString user = floorUser(realUser);
        // The number never starts again within a Month, so IDs stay unique across batch charging,
        // counter and bank run. The leading "F" is what checkout(), monthClose() and moneyCheck()
        // filter the floor's charges by.
        const QString id = QStringLiteral("F%1").arg(++m_floorCharge, 12, 10, QChar(u'0'));
        const QDateTime now = QDateTime::currentDateTime();
        const double due = 64.4 * rows.size();
        each(d, t("INSERT INTO TM_Details (ChargeID, ChargeDate, ChargeUser, BillKind, TollType, CustID, CompCode, "
                  "LastTotail, DealTotail, PaiedTotail, ThisAdv, ThisMinus, BalanceTotail, CashTotail, RequestID) "
                  "VALUES (?, ?, ?, 0, '001', ?, '00', 0, ?, ?, 0, 0, 0, ?, ?)"),
             {{id, now, user, cust, due, due, due, id}});
        QList<QVariantList> links, marks;
        for (int r : rows) {
            links << QVariantList{id, r};
            marks << QVariantList{r};
        }
        each(d, t("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, LFAmount, VATAmount, Active) VALUES "
                  "(?, 'W', ?, 64.4, 0, 0, 1)"),
             links);
        // The condition keeps a row from being marked twice: one that is already charged, or not
        // issued, is left as it is.
        each(d, t("UPDATE RE_DATA SET Charged = 1, VATTotail = 0 WHERE RecNo = ? AND Charged = 0 AND Audited = 1"),
             marks);
        each(d, t("UPDATE CM_Files SET Advance = 0 WHERE CustID = ?"), {{cust}});
        each(d, t("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, Amount, "
                  "AdvanceBefore, AdvanceAfter) VALUES (?, ?, '00', ?, ?, 'collect', ?, 0, 0)"),
             {{now, user, cust, id, due}});
        each(d, t("INSERT INTO TM_BillDetail (BillNo, BillType, Printed, Added, Canceled, Checked, ChargeID, CustID, "
                  "CompCode, SumTotail, Totail0, ChargeDate, ChargeUser, AreaBook) VALUES (0, 0, 0, 0, 0, 0, ?, ?, "
                  "'00', ?, ?, ?, ?, '')"),
             {{id, cust, due, due, now, user}});
        each(d, t("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, slDesc) VALUES "
                  "(0, ?, ?, 5003004, 'PC', '', ?)"),
             {{now, user, QStringLiteral("批量收费,流水号:[%1]").arg(id)}});
    }

    // Groups a book's open rows by customer, so that a customer with two meters gets one charge
    // over both. The floor uses this wherever it charges.
    QMap<QString, QList<int>> unpaidByCustomer(const Book& b) {
        QMap<QString, QList<int>> out;
        QSqlQuery q = m_db.exec(t("SELECT CustID, RecNo FROM RE_DATA WHERE AreaBook = :b AND Audited = 1 AND "
                                  "Charged = 0 AND Banked = 0 ORDER BY CustID, RecNo"),
                                {{t("b"), b.code}});
        while (q.next())
            out[q.value(0).toString().trimmed()] << q.value(1).toInt();
        return out;
    }

    // The batch charging wizard: a book listed, then its customers a page a
    // call (SY_RunPage), the page's advances read first (OA_GetLastAdvances);
    // each row the customer's posting, VAT look-up and water bill rows, with
    // the log line naming the charge.
    void batchCharging() {
        // Takes two books in five. The rows counted are customers posted, not reading rows,
        // because each page row is one customer.
        step("batch charging", [](int b) { return part(b) == 1 || part(b) == 2; },
             [&](const Book& b, int) {
                 const aq::DataPacket rows =
                     m_conn->callProcedure(t("TM_BatQueryDATA"), {0, t("001"), QString(), b.code, m_day, 0, 0, m_day, 0, 0})
                         .data;
                 const int cust = col(rows, "CustID"), rec = col(rows, "RecNo"), sum = col(rows, "SumTotail");
                 QMap<QString, std::pair<QStringList, aq::Decimal>> queue;
                 for (const aq::Row& r : rows.rows) {
                     // Gathers a customer's record numbers and their sum. Two rows of 64.40 become
                     // one entry with two numbers and 128.80, added up as Decimal and not as
                     // floating point.
                     auto& e = queue[r.value(cust).toString().trimmed()];
                     e.first << r.value(rec).toString();
                     e.second += amount(r.value(sum));
                 }
                 // Together with the customer's place in the book this gives each posting a text
                 // of its own, such as "run-01-001-200" for the first customer of the second page.
                 // It is built from `from + k`, since `k` alone starts at 0 again on each page.
                 const QString run = QStringLiteral("run-%1-").arg(b.code);
                 const QStringList custs = queue.keys();
                 qint64 done = 0;
                 for (qsizetype from = 0; from < custs.size(); from += kPageRows) {
                     const QStringList page = custs.mid(from, kPageRows);
                     m_conn->callProcedure(t("OA_GetLastAdvances"), {page.join(u';')});
                     QVariantList pageRows;
                     // Stand for answers that don't exist yet when the page is sent: `charge` for
                     // the answer of the row's call 0, TM_RemitDATA, and `vat` for that of call 1,
                     // CM_GetCustIsVAT. TM_SetInvDatas and the log text use them, so the numbers
                     // must follow if the order of the calls changes.
                     const QVariantMap charge{{t("answerOf"), 0}}, vat{{t("answerOf"), 1}};
                     for (qsizetype k = 0; k < page.size(); ++k) {
                         const auto& e = queue[page[k]];
                         const QString paid = e.second.toString(2);
                         pageRows << QVariantMap{
                             {t("c"),
                              QVariantList{
                                  QVariantMap{{t("p"), t("TM_RemitDATA")},
                                              {t("a"), QVariantList{t("admin"), m_day, page[k], e.first.join(u';'),
                                                                    QVariant::fromValue(e.second), 0,
                                                                    QVariant::fromValue(e.second), t("001"),
                                                                    t("批量收费"), QString(),
                                                                    run + QString::number(from + k)}}},
                                  QVariantMap{{t("f"), t("CM_GetCustIsVAT")}, {t("a"), QVariantList{page[k]}}},
                                  QVariantMap{{t("p"), t("TM_SetInvDatas")}, {t("a"), QVariantList{charge, 0, 0, 0, vat}}}}},
                             {t("l"), QVariantList{t("批量收费,流水号:["), charge,
                                                   QStringLiteral("],用户编号:[%1],实收金额:[%2]").arg(page[k], paid)}},
                             {t("f"), QStringLiteral("批量收费失败,用户编号:[%1],实收金额:[%2]").arg(page[k], paid)}};
                     }
                     try {
                         const aq::CallResult r = m_conn->callProcedure(t("SY_RunPage"), {5003004, pageRows});
                         for (const aq::Row& row : r.data.rows) {
                             if (row.value(1).toBool())
                                 ++done;
                             else if (++m_errors <= 5)
                                 std::printf("    batch charging: %s\n", qPrintable(row.value(2).toString()));
                         }
                     } catch (const std::exception& e) {
                         if (++m_errors <= 5)
                             std::printf("    SY_RunPage: %s\n", e.what());
                     }
                 }
                 return done;
             },
             [&](QSqlDatabase& d, const Book& b, int) {
                 // The floor also reads what is open before it charges, inside its transaction and
                 // on its clock, as the counterpart of the real side's listing.
                 const auto queue = unpaidByCustomer(b);
                 for (auto it = queue.cbegin(); it != queue.cend(); ++it)
                     floorCharge(d, it.key(), it.value(), t("admin"));
             });
    }

    // The counter over sockets: cashiers each posting their customers, each
    // looked up (GetCustDatas) and posted with its bill rows. The floor: the
    // same postings as plain SQL, one transaction each.
    void counter() {
        aq::test::TestServer server(m_db);
        // Runs the given books with that many cashiers and answers the postings done and the
        // seconds taken. Customers are dealt out in turn, so the cashiers' shares differ by at
        // most one, and no customer goes to two cashiers.
        auto serve = [&](const QList<int>& bookIndexes, int cashiers) -> std::pair<qint64, double> {
            QList<QStringList> work(cashiers);
            int k = 0;
            for (int b : bookIndexes)
                for (const QString& c : m_real[b].customers)
                    work[k++ % cashiers] << c;
            std::atomic<qint64> posted{0};
            std::atomic<int> failed{0};
            QElapsedTimer timer;
            // Starts before the threads do, so connecting and logging in are part of the measured
            // time. With few customers they weigh more on the rate.
            timer.start();
            std::vector<std::thread> threads;
            for (int c = 0; c < cashiers; ++c)
                threads.emplace_back([&, c] {
                    // Each thread has its own connection and reads only its own list, work[c]; the
                    // two counters they share are atomic. Nothing else is written from here.
                    auto conn = server.connect();
                    // A cashier who can't log in counts as one failure, however many customers
                    // were waiting for it.
                    if (TestDb::login(*conn, QStringLiteral("cash%1").arg(c), t("pw"), QStringLiteral("02-00-00-00-01-%1").arg(c, 2, 10, QChar(u'0')),
                                      QStringLiteral("COUNTER%1").arg(c)) != t("0")) {
                        ++failed;
                        return;
                    }
                    const QVariantMap none;
                    for (const QString& cust : work[c]) {
                        try {
                            // One call makes the three look-ups and puts their answers into `out`
                            // in the order asked.
                            QVariantList out;
                            const int n = conn->callMethod(
                                                 t("GetCustDatas"),
                                                 {QVariantMap{{t("statement"), t("CM_Files.counterLookup")},
                                                              {t("params"), QVariantMap{{t("cust"), cust}}}},
                                                  QVariantMap{{t("procedure"), t("TM_QueryDATA")}, {t("args"), QVariantList{cust}}},
                                                  QVariantMap{{t("procedure"), t("TM_WsQueryDATA")}, {t("args"), QVariantList{cust}}}},
                                                 &out)
                                              .toInt();
                            // The unpaid rows are the second answer; with fewer than two there is
                            // nothing to post from, so the customer counts as failed.
                            if (n < 2) {
                                ++failed;
                                continue;
                            }
                            const aq::DataPacket unpaid = out.value(1).value<aq::DataPacket>();
                            const int rec = col(unpaid, "RecNo"), sum = col(unpaid, "SumTotail");
                            QStringList recs;
                            aq::Decimal due;
                            for (const aq::Row& r : unpaid.rows) {
                                recs << r.value(rec).toString();
                                due += amount(r.value(sum));
                            }
                            // The new charge's ID is the first column of the first answer row; the
                            // bill rows below are made for it.
                            const QString id =
                                conn->callProcedure(t("TM_RemitDATA"),
                                                    {QString(), QString(), cust, recs.join(u';'), QVariant::fromValue(due), 0,
                                                     QVariant::fromValue(due), t("001"), QString(), QString(),
                                                     t("counter-") + cust})
                                    .data.rows.value(0)
                                    .value(0)
                                    .toString();
                            conn->callProcedure(t("TM_SetInvDatas"), {id, 0, 0, 0, 0});
                            ++posted;
                        } catch (const std::exception& e) {
                            // Counts each failure but prints only the first three; the total goes
                            // into `failures` after the threads have ended.
                            if (++failed <= 3)
                                std::printf("    counter %s: %s\n", qPrintable(cust), e.what());
                        }
                    }
                });
            // The clock stops only when the slowest cashier is done, and the lists and counters
            // the threads use by reference must outlive them.
            for (auto& th : threads)
                th.join();
            const double secs = timer.nsecsElapsed() / 1e9;
            if (failed > 0)
                failures += QStringLiteral(" counter: %1 postings failed;").arg(failed.load());
            return {posted.load(), secs};
        };
        // The two runs need books of their own, since a customer paid in the first would have
        // nothing open in the second. With 10 000 customers each run gets 4 of the 20 books, 2000
        // customers.
        QList<int> one, eight;
        for (int b = 0; b < m_real.size(); ++b) {
            if (part(b) == 3)
                one << b;
            else if (part(b) == 4)
                eight << b;
        }
        const auto [n1, s1] = serve(one, 1);
        const auto [n8, s8] = serve(eight, kCashiers);
        cashiers1 = n1 / qMax(1e-9, s1);
        cashiers8 = n8 / qMax(1e-9, s8);
        // The floor: the same postings as plain SQL, one transaction each.
        QElapsedTimer timer;
        timer.start();
        qint64 floorRows = 0;
        QSqlDatabase d = m_db.db();
        for (int b = 0; b < m_floor.size(); ++b) {
            // Parts 3 and 4 together: the floor has no cashiers to vary, so one average serves
            // both runs.
            if (part(b) < 3)
                continue;
            const auto queue = unpaidByCustomer(m_floor[b]);
            for (auto it = queue.cbegin(); it != queue.cend(); ++it) {
                // Commits after each charge, unlike the floor of step(): at a counter each payment
                // must be on record before the next one.
                begin(d);
                floorCharge(d, it.key(), it.value(), t("cash0"));
                d.commit();
                ++floorRows;
            }
        }
        const double floorMs = timer.nsecsElapsed() / 1e6;
        Timing& s = m_steps["counter postings (1)"];
        s.rows = n1;
        s.real = s1 * 1000;
        // The floor measured the postings of both parts, so its average is scaled to this run's
        // number. With 0.5 ms a posting and 2000 postings it is entered as 1000 ms.
        s.floor = floorMs / qMax<qint64>(1, floorRows) * n1;
        Timing& s8t = m_steps["counter postings (8)"];
        s8t.rows = n8;
        // Elapsed time, not the sum over the cashiers: 2000 postings in 4 s show as 2 ms a row,
        // although each of the eight then spends about 16 ms on a posting.
        s8t.real = s8 * 1000;
        s8t.floor = floorMs / qMax<qint64>(1, floorRows) * n8;
        m_order << "counter postings (1)" << "counter postings (8)";
        std::printf("  counter: 1 cashier %.0f postings/s, %d cashiers %.0f postings/s (floor %.3f ms a posting)\n",
                    cashiers1, kCashiers, cashiers8, floorMs / qMax<qint64>(1, floorRows));
        analyze();
    }

    // The bank run as its wizards run it: the listing, the unpaid rows of
    // the bank's customers read once, the holds in pages, the run listed
    // again; per book the return file's answers and their settlement, each
    // in pages.
    void bankRun() {
        // The listing of the run; `issued` changes only the last argument, false before the holds
        // and true for reading back what was held.
        auto outSum = [&](bool issued) {
            return m_conn
                ->callProcedure(t("BK_Out_Sum"), {t("00"), t("BP"), m_period, m_day, 0, t("0.00"), t("True"), t("False"),
                                                  m_day, issued ? t("True") : t("False")})
                .data;
        };
        // Reads a named statement once for the whole bank and sorts the record numbers (second
        // column) by customer (first column), so that the holds need no query for each customer.
        auto unpaid = [&](const char* statement) {
            QHash<QString, QStringList> rowsOf;
            for (const aq::Row& r : m_conn->open(t(statement), {{t("company"), t("00")}, {t("bank"), t("BP")}}, -1).rows)
                rowsOf[r.value(0).toString().trimmed()] << r.value(1).toString();
            return rowsOf;
        };
        // Lives outside the callbacks so that it lasts from one book to the next; its being empty
        // marks the first call. The first book therefore carries the time of the listing and holds
        // for the whole bank.
        std::optional<aq::DataPacket> issued;
        step("bank run", [](int b) { return part(b) == 0; },
             [&](const Book& b, int) {
                 // The run covers the bank's holders: listed and held once,
                 // answered and settled per book.
                 if (!issued) {
                     const aq::DataPacket list = outSum(false);
                     const auto water = unpaid("RE_Data.unpaidOfBank");
                     const auto sanitation = unpaid("CH_WSTotail.unpaidOfBank");
                     QVariantList holds;
                     for (const aq::Row& r : list.rows) {
                         const QString cust = r.value(0).toString().trimmed();
                         // The floor's customers have the same bank and appear in the listing too.
                         // Holding them would mark their rows as banked and leave the floor
                         // nothing to charge.
                         if (!cust.startsWith(u'R'))
                             continue; // the floor's customers
                         holds << pageRow("BK_SetBanked",
                                          {t("00"), cust, m_period, m_day, r.value(5), r.value(6), r.value(7), r.value(4),
                                           water.value(cust).join(u';'), sanitation.value(cust).join(u';'), 1},
                                          QString(), t("银行代扣作帐失败:用户编号:[%1]").arg(cust));
                     }
                     pages(5210, holds);
                     // Listed again because the settlement needs the number of each hold, column
                     // 9, which is there to read once the holds are made.
                     issued = outSum(true);
                 }
                 QVariantList answers, settlements;
                 for (const aq::Row& r : issued->rows) {
                     const QString cust = r.value(0).toString().trimmed();
                     // The listing covers all the bank's books, while step() calls this once per
                     // book; the filter keeps a customer from being settled more than once.
                     if (!b.customers.contains(cust))
                         continue;
                     const QString debit = amount(r.value(4)).toString(2);
                     answers << pageRow("BK_ImportFiles",
                                        {t("00"), cust, m_day, t("BP"), debit, m_day, t("0000"), t("成功"), t("admin"),
                                         t("1")},
                                        QString(), t("导入银行返回数据失败:用户编号:[%1]").arg(cust));
                     settlements << pageRow("BK_RemitDATA",
                                            {r.value(9), m_day, t("admin"), QVariant::fromValue(amount(r.value(4))),
                                             t("1"), t("0000"), QString(), 1, 0},
                                            QString(), t("银行代扣销帐失败:代扣记录:[%1],用户编号:[%2]")
                                                           .arg(r.value(9).toString(), cust));
                 }
                 // The return file's answers go in before the settlements that build on them. Only
                 // the settlements are counted as rows, so a customer isn't counted twice.
                 pages(5211, answers);
                 return pages(5211, settlements);
             },
             [&](QSqlDatabase& d, const Book& b, int) {
                 // The floor writes one bank record with its answer already filled in, then the
                 // charge, where the real side goes through hold, answer and settlement.
                 const auto queue = unpaidByCustomer(b);
                 for (auto it = queue.cbegin(); it != queue.cend(); ++it) {
                     each(d, t("INSERT INTO BK_History (CompCode, BankCode, CustID, YearMonth, OutDate, SumTotail, "
                               "RecNoList, Succeed, HoldRef, InDate, PaiedTotail, BankFlag) VALUES ('00', 'BP', ?, ?, ?, "
                               "?, ?, '1', ?, ?, ?, '0000')"),
                          {{it.key(), m_period, m_today, 64.4 * it.value().size(), QString(), t("H-") + it.key(), m_today,
                            64.4 * it.value().size()}});
                     floorCharge(d, it.key(), it.value(), t("admin"));
                 }
             });
    }

    // The cashiers' checkout: one per cashier.
    void checkout() {
        const QString tomorrow = m_today.addDays(1).toString(Qt::ISODate);
        // "admin" is included because batch charging and the bank run post under that user; the
        // other charges are the counter's.
        QStringList cashiers{t("admin")};
        for (int c = 0; c < kCashiers; ++c)
            cashiers << QStringLiteral("cash%1").arg(c);
        Timing& s = m_steps["checkout"];
        m_order << "checkout";
        for (const QString& who : cashiers) {
            // A checkout is one call for all of a cashier's charges, so the time is divided by the
            // charges it closes. Those with "F" belong to the floor.
            const qint64 n =
                m_db.scalar(t("SELECT COUNT(*) FROM TM_Details WHERE ChargeUser = :u AND ChargeID NOT LIKE 'F%'"),
                            {{t("u"), who}})
                    .toLongLong();
            // A cashier without charges, such as one whose books didn't exist in a small run, has
            // nothing to close and isn't timed.
            if (n == 0)
                continue;
            // The cashier's own session, logged in before the clock starts:
            // the checkout is the one call the wizard makes.
            std::unique_ptr<aq::LocalConnection> own;
            if (who != t("admin")) {
                own = std::make_unique<aq::LocalConnection>(m_db.location());
                TestDb::login(*own, who, t("pw"), t("02-00-00-00-02-01"), t("CHECKOUT"));
            }
            QElapsedTimer timer;
            timer.start();
            if (!own)
                call(t("TM_GetBalances"), {QString(), m_day, tomorrow, t("00"), QString(), QString(), QString(), 1});
            else
                own->callProcedure(t("TM_GetBalances"), {QString(), m_day, tomorrow, t("00"), QString(), QString(), QString(), 1});
            s.real += timer.nsecsElapsed() / 1e6;
            s.rows += n;
        }
        // The floor: a summary row per cashier, the charges and bills closed.
        QElapsedTimer timer;
        timer.start();
        QSqlDatabase d = m_db.db();
        begin(d);
        int balance = 900000; // the floor's own checkout records
        // Covers the same list of cashiers as above, under the codes floorCharge() stored. The
        // numbers begin at 900001, within the range that moneyCheck() leaves out.
        for (const QString& who : cashiers) {
            ++balance;
            each(d, t("INSERT INTO TM_Balances (RecNo, CheckDate, CheckUser, CompCode, SumTotail) VALUES (?, ?, ?, '00', 0)"),
                 {{balance, QDateTime::currentDateTime(), floorUser(who)}});
            each(d, t("UPDATE TM_Details SET InvCreated = 1, CheckRecNo = ? WHERE ChargeUser = ? AND ChargeID LIKE 'F%'"),
                 {{balance, floorUser(who)}});
            each(d, t("UPDATE TM_BillDetail SET Checked = 1 WHERE ChargeUser = ? AND ChargeID LIKE 'F%'"),
                 {{floorUser(who)}});
        }
        d.commit();
        s.floor = timer.nsecsElapsed() / 1e6;
        std::printf("  %-22s %7lld rows  real %9.3f ms/row  floor %8.3f ms/row  ratio %6.2f\n", "checkout", s.rows,
                    s.real / qMax<qint64>(1, s.rows), s.floor / qMax<qint64>(1, s.rows), s.real / qMax(1e-9, s.floor));
    }

    // The month close: its checks, then the close itself.
    void monthClose() {
        // Not run through step(), because the close covers the whole company in one go and can't
        // be divided into books. The real side goes first here.
        Timing& s = m_steps["month close"];
        m_order << "month close";
        // The close is two calls; dividing by the real side's charges gives a time that can be
        // compared between runs of different size.
        s.rows = m_db.scalar(t("SELECT COUNT(*) FROM TM_Details WHERE ChargeID NOT LIKE 'F%'")).toLongLong();
        QElapsedTimer timer;
        timer.start();
        call(t("SY_MonthCheckCounts"), {t("00"), m_period});
        call(t("SY_SetMonthCheck"), {t("00"), m_period, t("admin"), QDateTime::currentDateTime().toString(Qt::ISODate), 1});
        s.real = timer.nsecsElapsed() / 1e6;
        timer.restart();
        QSqlDatabase d = m_db.db();
        begin(d);
        // The floor only stamps its charges and bills with the period.
        each(d, t("UPDATE TM_Details SET YearMonth = ? WHERE ChargeID LIKE 'F%'"), {{m_period}});
        each(d, t("UPDATE TM_BillDetail SET YearMonth = ? WHERE ChargeID LIKE 'F%'"), {{m_period}});
        d.commit();
        s.floor = timer.nsecsElapsed() / 1e6;
        std::printf("  %-22s %7lld rows  real %9.3f ms/row  floor %8.3f ms/row  ratio %6.2f\n", "month close", s.rows,
                    s.real / qMax<qint64>(1, s.rows), s.floor / qMax<qint64>(1, s.rows), s.real / qMax(1e-9, s.floor));
        analyze();
    }

    // The carry-forward: per book and kind, the rows to move listed, each
    // moved and logged.
    void carryForward() {
        struct Kind {
            const char* statement;
            const char* procedure;
            const char* table;
            const char* history;
            const char* key;
        };
        // Per book, the kinds are worked through in this order: each has its rows listed by its
        // statement and then sent in pages to its procedure.
        static const Kind kinds[] = {
            {"SY.iniData.water", "RE_DatasMove", "RE_DATA", "RE_DATA_BAK", "RecNo"},
            {"SY.iniData.charges", "TM_DetailMove", "TM_Details", "TM_Details_His", "ChargeID"},
            {"SY.iniData.bills", "TM_BillDetailMove", "TM_BillDetail", "TM_BillDetail_His", "RecNo"},
            {"SY.iniData.bank", "BK_HistoryMove", "BK_History", "BK_History_His", "RecNo"},
        };
        step("carry-forward", all,
             [&](const Book& b, int) {
                 qint64 n = 0;
                 for (const Kind& k : kinds) {
                     const aq::DataPacket rows =
                         m_conn->open(t(k.statement), {{t("book"), b.code}}, -1);
                     QVariantList page;
                     for (const aq::Row& r : rows.rows) {
                         const QString text = QStringLiteral("转存数据,记录号:[%1],用户编号:[%2]")
                                                  .arg(r.value(0).toString(), r.value(1).toString());
                         // A charge is known by a text ID, which is passed in single quotes as
                         // part of the value; the other kinds have a number. Sent as a number, an
                         // ID would lose its leading zeros.
                         const QVariant key = QLatin1String(k.procedure) == QLatin1String("TM_DetailMove")
                                                  ? QVariant(QStringLiteral("'%1'").arg(r.value(0).toString()))
                                                  : QVariant(r.value(0).toLongLong());
                         page << pageRow(k.procedure, {key, 0}, text, t("结转失败:") + text);
                     }
                     // Sums over all four kinds, so a row of this step is one moved record of
                     // whichever kind.
                     n += pages(1011, page);
                 }
                 return n;
             },
             [&](QSqlDatabase& d, const Book& b, int) {
                 QSqlQuery q(d);
                 const QVariantMap book{{t("b"), b.code}};
                 // Copies the rows that match `where` and then deletes them by the same condition.
                 // The columns are named in both halves of the INSERT, so the two tables may order
                 // them differently, but the history table must have every column of the live one.
                 auto moved = [&](const char* table, const char* history, const QString& where) {
                     QStringList columns;
                     for (const aq::server::ColumnDef& c : aq::server::Catalog::current().table(t(table))->columns)
                         columns << c.name;
                     const QString list = columns.join(u',');
                     aq::server::runStatement(d, dialect(), t("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE %4")
                                                               .arg(t(history), list, t(table), where),
                                              book);
                     if (QLatin1String(table) != QLatin1String("TM_Details")) // kept by its trigger; the floor copies
                         aq::server::runStatement(d, dialect(), t("DELETE FROM %1 WHERE %2").arg(t(table), where), book);
                 };
                 moved("RE_DATA", "RE_DATA_BAK", t("AreaBook = :b AND Charged = 1"));
                 // Bills and bank records are found through the customer file, which ties each
                 // customer to a book. Only checked bills move, the flag checkout() has set.
                 moved("TM_BillDetail", "TM_BillDetail_His",
                       t("CustID IN (SELECT CustID FROM CM_Files WHERE AreaBook = :b) AND Checked = 1"));
                 moved("BK_History", "BK_History_His", t("CustID IN (SELECT CustID FROM CM_Files WHERE AreaBook = :b)"));
                 moved("TM_Details", "TM_Details_His", t("CustID IN (SELECT CustID FROM CM_Files WHERE AreaBook = :b)"));
                 QList<QVariantList> logs;
                 // A round number instead of a count of what was moved: three entries a customer,
                 // 1500 for a full book.
                 for (int i = 0; i < 3 * int(b.customers.size()); ++i)
                     logs << QVariantList{QDateTime::currentDateTime(), QStringLiteral("转存数据,记录号:[%1]").arg(i)};
                 each(d, t("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, slDesc) "
                           "VALUES (0, ?, 'admin', 1011, 'PC', '', ?)"),
                      logs);
             });
    }

    // A meter's history check with 1.35 million history rows: twelve
    // earlier periods of 112 500 meters of their own.
    void historyCheck() {
        // The numbers 0 to :n - 1, each in a column i.
        const QString series = t("(SELECT i - 1 AS i FROM %1) x").arg(aq::bench::numberSeries(postgres()));
        // One customer that all the made-up meters and history rows hang on, in a book of its own,
        // so they stay out of the books the steps work on.
        m_db.exec(t("INSERT INTO CM_Files (CustID, FullName, CompCode, AreaBook, Advance, Enabled, DelFlag) VALUES "
                    "('HC', 'history', '00', 'H-000', 0, 0, 0)"));
        m_db.exec(t("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, Cycle, WRKinds, WRRate, PRKinds, "
                    "PRRate, PNumber, CurrState, IsDefault, ReMove) SELECT 'H' || i, 'HC', 'DN15', '2018-01-01', '1', "
                    "'W1', 100, 'P1', 100, 4, '00', 0, 0 FROM %1").arg(series),
                  {{t("n"), 112500}});
        // Remainder and integer division spread the numbers over meters and periods: 1 350 000 /
        // 112 500 = 12 periods, 201901 to 201912. Number 225 003 becomes meter H3 in 201903. A
        // count above 12 * 112 500 would run into 201913, which is no month.
        const QString fill =
            t("INSERT INTO RE_DATA_BAK (RecNo, MeterNo, CustID, CompCode, AreaBook, YearMonth, Audited, Charged, Banked) "
              "SELECT 50000000 + i, 'H' || (i % 112500), 'HC', '00', 'H-000', 201901 + i / 112500, 1, 1, 0 FROM %1")
                .arg(series);
        m_db.exec(fill, {{t("n"), 1350000}});
        analyze();
        // Counted, not assumed: the carry-forward has already put the month's own rows into this
        // table.
        historyRows = m_db.scalar(t("SELECT COUNT(*) FROM RE_DATA_BAK")).toLongLong();
        const QString meter = m_real.value(0).meters.value(0);
        constexpr int kChecks = 200;
        QElapsedTimer timer;
        timer.start();
        // Odd calls ask for a meter of the month, even ones for a made-up meter with history both
        // before and after 201906. The factor 373 scatters these: call 2 asks for H746, call 198
        // for H73854, and no made-up meter comes twice.
        for (int i = 0; i < kChecks; ++i)
            m_conn->callFunction(t("RE_IsLastMonth"), {i % 2 ? meter : QStringLiteral("H%1").arg(i * 373 % 112500), 201906});
        historyCheckMs = timer.nsecsElapsed() / 1e6 / kChecks;
        std::printf("  history check: %.3f ms a call at %lld history rows\n", historyCheckMs, historyRows);
    }

    const aq::server::Dialect& dialect() const { return aq::server::Dialect::forBackend(m_db.config().backend); }

    // Declared before m_conn and so destroyed after it: the connection is closed while its
    // database still exists.
    TestDb m_db;
    int m_n;
    QDate m_today;
    int m_period;
    QString m_day;
    QList<Book> m_real, m_floor;
    std::unique_ptr<aq::LocalConnection> m_conn;
    std::map<std::string, Timing> m_steps;
    QList<std::string> m_order;
    double m_madeMs = 0;
    // The last number given to a charge of the floor; see floorCharge().
    qint64 m_floorCharge = 0;
    // Shared by the calls and pages of a Month, so only the first five messages are printed in
    // total, not five a step. counter() counts its own.
    int m_errors = 0;
};

// The figures of a finished run, copied out so that the Month and its database can go before the
// next run starts.
struct Run {
    QString backend;
    int n = 0;
    std::map<std::string, Timing> steps;
    QList<std::string> order;
    double cashiers1 = 0, cashiers8 = 0, historyMs = 0;
    QString failures;
};

Run runMonth(const QString& backend, int n) {
    // TestDb is built without arguments, so the backend has to be named in the environment before
    // the Month is constructed.
    qputenv("AQ_TEST_DB", backend.toUtf8());
    std::printf("== %s, %d customers\n", qPrintable(backend), n);
    std::fflush(stdout);
    Month m(n);
    m.run();
    // Filled by position: a new field in Run must be added at the same place here.
    Run r{backend, n, m.steps(), m.order(), m.cashiers1, m.cashiers8, m.historyCheckMs, m.failures};
    if (!r.failures.isEmpty())
        std::printf("  FAILURES:%s\n", qPrintable(r.failures));
    return r;
}

double perRow(const Timing& s) { return s.real / qMax<qint64>(1, s.rows); }

} // namespace

int main(int argc, char** argv) {
    // Comes before the first database is opened, since Qt needs its application object to load SQL
    // drivers.
    aq::test::ensureCoreApplication();
    // Set once, before any run. It may be called from several threads while the cashiers post,
    // which is why the counter is atomic.
    aq::server::setStatementObserver([](const QString&, const QVariantMap&) { ++g_statements; });
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    const int n = aq::bench::envInt("AQ_MONTH_N", 10000);
    const bool big = qEnvironmentVariableIntValue("AQ_MONTH_BIG") == 1;
    QStringList backends{t("sqlite")};
    if (!qEnvironmentVariableIsEmpty("AQ_TEST_PG"))
        backends << t("postgres");
    // AQ_MONTH_DB=sqlite or postgres: that backend only.
    if (!qEnvironmentVariableIsEmpty("AQ_MONTH_DB"))
        backends = QStringList{qEnvironmentVariable("AQ_MONTH_DB")};
    // The load of the machine helps to judge the times. Where /proc doesn't exist a "?" is
    // printed.
    QFile load(t("/proc/loadavg"));
    const QString loadText = load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).trimmed() : t("?");
    std::printf("month_bench: %d customers%s; load average at the start %s\n", n, big ? " and 100 000" : "",
                qPrintable(loadText));
    QList<Run> runs;
    for (const QString& b : backends) {
        runs << runMonth(b, n);
        if (big)
            runs << runMonth(b, 100000);
    }
    // Summary: ratio to the floor, PostgreSQL against SQLite, growth.
    std::printf("\n%-22s", "step (ms per row)");
    for (const Run& r : runs)
        std::printf(" %16s", qPrintable(QStringLiteral("%1 %2").arg(r.backend).arg(r.n)));
    std::printf("\n");
    bool goals = true;
    // The first run's order is used for all runs; a step that a run lacks shows as zeros instead
    // of failing in at().
    for (const std::string& step : runs.first().order) {
        std::printf("%-22s", step.c_str());
        for (const Run& r : runs) {
            const Timing s = r.steps.count(step) ? r.steps.at(step) : Timing{};
            std::printf(" %7.3f (x%5.2f)", perRow(s), s.floor > 0 ? s.real / s.floor : 0.0);
            // The counter steps are left out by their prefix: their time includes sockets and
            // logins, and they are judged by postings a second further down. A ratio of exactly 5
            // still passes.
            if (s.floor > 0 && s.real / s.floor > 5 && step.rfind("counter", 0) != 0)
                goals = false;
        }
        std::printf("\n");
    }
    // Pairs runs of equal size, so it prints nothing when only one backend ran.
    for (const Run& pg : runs) {
        if (pg.backend != t("postgres"))
            continue;
        for (const Run& lite : runs) {
            if (lite.backend != t("sqlite") || lite.n != pg.n)
                continue;
            std::printf("\npostgres / sqlite per row, %d customers:\n", pg.n);
            for (const std::string& step : pg.order) {
                // For example 3 ms on PostgreSQL against 2 ms on SQLite gives 1.50, which still
                // meets the goal. The qMax guards against a step with no time on SQLite.
                const double ratio = perRow(pg.steps.at(step)) / qMax(1e-9, perRow(lite.steps.at(step)));
                std::printf("  %-22s %5.2f\n", step.c_str(), ratio);
                if (ratio > 1.5)
                    goals = false;
            }
        }
    }
    for (const Run& r : runs) {
        std::printf("%s %d: counter 1 cashier %.0f postings/s, %d cashiers %.0f postings/s; history check %.3f ms\n",
                    qPrintable(r.backend), r.n, r.cashiers1, kCashiers, r.cashiers8, r.historyMs);
        // Applies to each run, so a single backend or size that misses is enough. A run too small
        // to have books for eight cashiers has a rate of 0 and misses too.
        if (r.cashiers8 < 500 || r.historyMs > 5)
            goals = false;
    }
    // Compares the two sizes of the same backend. About 1 means that a row costs the same however
    // many customers there are; a clearly larger figure points to a step that slows down as the
    // tables grow.
    if (big)
        for (const Run& a : runs)
            for (const Run& b : runs)
                if (a.backend == b.backend && a.n == n && b.n == 100000) {
                    std::printf("\ngrowth of the time per row from %d to 100 000 customers, %s:\n", n, qPrintable(a.backend));
                    for (const std::string& step : a.order)
                        std::printf("  %-22s %5.2f\n", step.c_str(),
                                    perRow(b.steps.at(step)) / qMax(1e-9, perRow(a.steps.at(step))));
                }
    // The goals are only reported. They depend on the machine and its load, so missing them
    // doesn't change the exit code.
    std::printf("\ngoals (batch steps <= 5x floor, postgres <= 1.5x sqlite a row, 8 cashiers >= 500/s, history check "
                "<= 5 ms): %s\n",
                goals ? "met" : "NOT met");
    // Only failures noted during a run, such as a broken money invariant or a failed posting, make
    // the program return 1.
    bool failed = false;
    for (const Run& r : runs)
        failed = failed || !r.failures.isEmpty();
    return failed ? 1 : 0;
}
