// History look-ups read only the rows they answer, on both backends: every
// statement the server runs for the calls of the history windows (a meter's
// later periods, a customer's readings, charges, bills and bank rows, a
// charge's rows and bills) finds its rows of the reading, charge, bill and
// bank tables, working and history alike, through an index. The statements
// are those the procedures really run (caught as they run), explained with
// the values they were run with: SQLite's query plan must search these
// tables, never scan them; PostgreSQL's plan (sequential scans turned off,
// so that a few rows do not make a scan the cheaper plan) must reach them
// through an index condition.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/Schema.h"
#include "platform/catalog/StatementCatalog.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

// Gives a month as the number YYYYMM. The step back is taken on the date and not on the number, so
// it crosses a year's end correctly: one month before January 2025 is 202412, where plain
// subtraction would give 202500.
int ym(int monthsBack = 0) {
    const QDate d = QDate::currentDate().addMonths(-monthsBack);
    return d.year() * 100 + d.month();
}

// The tables whose rows pile up month by month.
const QStringList kHistoryTables{
    s("RE_DATA"),     s("RE_DATA_BAK"),     s("TM_Details"), s("TM_Details_His"),  s("TM_ChargeRows"),
    s("TM_ChargeRows_His"), s("TM_BillDetail"), s("TM_BillDetail_His"), s("BK_History"), s("BK_History_His"),
    s("CH_WSTotail"), s("CH_WSTotail_His")};

// One statement as the server ran it, with its bound values by name. Both are kept because scans()
// explains the same text again with the same values, and a plan may depend on them.
struct Traced {
    QString sql;
    QVariantMap params;
};

// Tells whether a statement concerns this test at all. The word boundaries keep the names apart,
// since an underscore counts as a word character: RE_DATA is not found inside RE_DATA_BAK, which
// has its own entry in the list.
bool namesHistory(const QString& sql) {
    for (const QString& t : kHistoryTables)
        if (QRegularExpression(QStringLiteral("\\b%1\\b").arg(t), QRegularExpression::CaseInsensitiveOption)
                .match(sql)
                .hasMatch())
            return true;
    return false;
}

// The table each name of the statement's FROM and JOIN clauses stands for
// (an alias, or the table itself).
QHash<QString, QString> tablesByName(const QString& sql) {
    // The first group takes the table, the optional second one the word after it, with or without
    // AS. "FROM RE_DATA r" thus gives the entries re_data and r, both standing for RE_DATA.
    static const QRegularExpression re(
        QStringLiteral("\\b(?:FROM|JOIN|UPDATE|INTO)\\s+([A-Za-z_][A-Za-z0-9_]*)(?:\\s+(?:AS\\s+)?([A-Za-z_][A-Za-z0-9_]*))?"),
        QRegularExpression::CaseInsensitiveOption);
    // A table without an alias is followed by the next word of the statement, which the pattern
    // takes for an alias. In "FROM RE_DATA WHERE" that word is WHERE, and this list keeps it out
    // of the result.
    static const QStringList keywords{s("WHERE"), s("ON"), s("JOIN"), s("LEFT"), s("INNER"), s("ORDER"), s("GROUP"),
                                      s("UNION"), s("SET"), s("SELECT"), s("LIMIT"), s("CROSS"), s("USING"),
                                      s("HAVING"), s("VALUES"), s("AND"), s("OR")};
    QHash<QString, QString> out;
    auto it = re.globalMatch(sql);
    while (it.hasNext()) {
        const auto m = it.next();
        // Keys are lower-cased because scans() looks names up in lower case; the value keeps the
        // spelling of the statement.
        out.insert(m.captured(1).toLower(), m.captured(1));
        const QString alias = m.captured(2);
        if (!alias.isEmpty() && !keywords.contains(alias, Qt::CaseInsensitive))
            out.insert(alias.toLower(), m.captured(1));
    }
    return out;
}

// Case must not matter here: PostgreSQL's catalog and plans give unquoted names in lower case,
// while the list is written in mixed case.
bool isHistoryTable(const QString& name) { return kHistoryTables.contains(name, Qt::CaseInsensitive); }

// SetUp() leaves rows of one customer in working and history tables alike. expectIndexed() then
// drives each check: traced() records the statements a call runs, and scans() explains them one by
// one and returns the reads that no index narrows. An empty list from scans() is a pass.
class HistoryPlans : public ::testing::Test {
protected:
    // The order matters: customers and meters come before the readings, the session before
    // remit(), which posts through it, and each charge before the bills and bank rows that carry
    // its number. Rows are archived only after the charge that pays them is posted.
    void SetUp() override {
        addCustomer(db, s("C1"), s("00"));
        addCustomer(db, s("C2"), s("00"));
        // The same book number is bound as "book" by the carry-forward selects in the test below.
        db.exec(s("UPDATE CM_Files SET AreaBook = '01-001' WHERE CustID IN ('C1', 'C2')"));
        for (const char* c : {"C1", "C2"})
            db.exec(s("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                      "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, "
                      "LevelCode, MeterName) VALUES (:m, :c, 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 0, 4, 0, "
                      "0, '1', '', '', '', '')"),
                    {{s("m"), s(c) + s("-M")}, {s("c"), s(c)}, {s("d"), QDateTime(QDate(2024, 1, 5), QTime())}});
        conn = loggedInSession(db, s(TestDb::kAdminCode), s(TestDb::kAdminPassword));
        // Two months of readings: the older one collected and archived, the
        // latest collected and still in the working table, one unpaid.
        const int old = addWaterRow(db, s("C1"), s("00"), "12.00", ym(2));
        const int paid = addWaterRow(db, s("C1"), s("00"), "20.00", ym(1));
        // No remit() follows for this reading, so it stays open for the look-ups of unpaid rows
        // and arrears.
        unpaid = addWaterRow(db, s("C1"), s("00"), "30.00", ym(0));
        // Each payment equals the amount of its reading, so the charge settles exactly that row.
        // The returned number is the key by which the charge's rows are archived below and its
        // bills and bank rows are linked.
        oldCharge = remit(QString::number(old), "12.00");
        charge = remit(QString::number(paid), "20.00");
        // Readings move by their own number, the tables after this one by the number of the
        // charge.
        archive(s("RE_DATA"), s("RE_DATA_BAK"), s("RecNo = :k"), old);
        archive(s("TM_Details"), s("TM_Details_His"), s("ChargeID = :k"), oldCharge);
        archive(s("TM_ChargeRows"), s("TM_ChargeRows_His"), s("ChargeID = :k"), oldCharge);
        db.exec(s("INSERT INTO TM_BillDetail (BillNo, BillType, Printed, PrintDate, Added, Canceled, Checked, "
                  "ChargeID, CustID, CompCode, SumTotail, Totail0) VALUES (7, 0, 1, :d, 0, 0, 0, :id, 'C1', '00', "
                  "20, 20)"),
                {{s("d"), QDateTime::currentDateTime()}, {s("id"), charge}});
        // This bill belongs to the older charge and is dated two months back. It is written to the
        // working table first so that archive() can move it just like the other rows.
        db.exec(s("INSERT INTO TM_BillDetail (BillNo, BillType, Printed, PrintDate, Added, Canceled, Checked, "
                  "ChargeID, CustID, CompCode, SumTotail, Totail0) VALUES (6, 0, 1, :d, 0, 0, 0, :id, 'C1', '00', "
                  "12, 12)"),
                {{s("d"), QDateTime::currentDateTime().addMonths(-2)}, {s("id"), oldCharge}});
        archive(s("TM_BillDetail"), s("TM_BillDetail_His"), s("ChargeID = :k"), oldCharge);
        // One bank row is written for each charge and the older one is then moved, which leaves
        // one row in the working table and one in the history table.
        for (const QString& id : {oldCharge, charge})
            db.exec(s("INSERT INTO BK_History (CompCode, BankCode, CustID, YearMonth, OutDate, SumTotail, "
                      "PaiedTotail, Succeed, ChargeID) VALUES ('00', 'B1', 'C1', :ym, :d, 10, 10, '1', :id)"),
                    {{s("ym"), ym(1)}, {s("d"), QDateTime::currentDateTime()}, {s("id"), id}});
        archive(s("BK_History"), s("BK_History_His"), s("ChargeID = :k"), oldCharge);
        // PostgreSQL plans by its statistics: other customers' rows, a few
        // thousand a table, analysed, so that it plans as for a real office
        // (SQLite, without statistics, plans by the indexes alone).
        if (db.isPostgres()) {
            // The filler stays clear of the rows made above: customers are F1 to F4000, charges
            // start with F in the working tables and G in the history tables, and explicit record
            // numbers start above 100000. Values are spread so that conditions are selective: i %
            // 50 gives 50 books of 80 rows each, and 202001 + i % 12 runs from 202001 to 202012,
            // always a valid month.
            const char* const fill[] = {
                "INSERT INTO RE_DATA (MeterNo, CustID, CompCode, AreaBook, YearMonth, Audited, Charged, Banked, "
                "ChargeID) SELECT 'F' || i, 'F' || i, '00', 'B' || (i % 50), 202001 + i % 12, 1, 1, 0, 'F' || i "
                "FROM generate_series(1, 4000) i",
                "INSERT INTO RE_DATA_BAK (RecNo, MeterNo, CustID, CompCode, AreaBook, YearMonth, Audited, Charged, "
                "Banked, ChargeID) SELECT 100000 + i, 'F' || i, 'F' || i, '00', 'B' || (i % 50), 201901 + i % 12, 1, "
                "1, 0, 'G' || i FROM generate_series(1, 4000) i",
                "INSERT INTO CH_WSTotail (MeterNo, CustID, CompCode, AreaBook, YearMonth, Audited, Charged, Banked, "
                "ChargeID) SELECT 'F' || i, 'F' || i, '00', 'B' || (i % 50), 202001, 1, 1, 0, 'F' || i "
                "FROM generate_series(1, 4000) i",
                "INSERT INTO TM_Details (ChargeID, ChargeDate, ChargeUser, CustID, CompCode, TollType, BillKind) "
                "SELECT 'F' || i, TIMESTAMP '2020-01-01' + i * INTERVAL '1 hour', 'u' || (i % 20), 'F' || i, '00', "
                "'001', 0 FROM generate_series(1, 4000) i",
                "INSERT INTO TM_Details_His (RecNo, ChargeID, ChargeDate, ChargeUser, CustID, CompCode, TollType, "
                "BillKind) SELECT 100000 + i, 'G' || i, TIMESTAMP '2019-01-01' + i * INTERVAL '1 hour', 'u' || (i % 20), 'F' || i, '00', "
                "'001', 0 FROM generate_series(1, 4000) i",
                "INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Active) SELECT 'F' || i, 'W', 100000 + i, 1 "
                "FROM generate_series(1, 4000) i",
                "INSERT INTO TM_ChargeRows_His (ChargeID, RowKind, RecNo, Active) SELECT 'G' || i, 'W', 200000 + i, 1 "
                "FROM generate_series(1, 4000) i",
                "INSERT INTO TM_BillDetail (BillNo, BillType, Printed, ChargeDate, ChargeUser, Checked, ChargeID, "
                "CustID, CompCode, AreaBook) SELECT 1000 + i, 0, 1, TIMESTAMP '2020-01-01' + i * INTERVAL '1 hour', "
                "'u' || (i % 20), 1, 'F' || i, 'F' || i, '00', 'B' || (i % 50) FROM generate_series(1, 4000) i",
                "INSERT INTO TM_BillDetail_His (RecNo, BillNo, BillType, Printed, ChargeDate, Checked, ChargeID, "
                "CustID, CompCode) SELECT 100000 + i, 10000 + i, 0, 1, TIMESTAMP '2019-01-01' + i * INTERVAL '1 hour', "
                "1, 'G' || i, 'F' || i, '00' FROM generate_series(1, 4000) i",
                "INSERT INTO BK_History (CompCode, BankCode, CustID, OutDate, Succeed, ChargeID) SELECT '00', "
                "'B' || (i % 5), 'F' || i, DATE '2020-01-01' + i / 100, '1', 'F' || i FROM generate_series(1, 4000) i",
                "INSERT INTO BK_History_His (RecNo, CompCode, BankCode, CustID, OutDate, Succeed, ChargeID) SELECT "
                "100000 + i, '00', 'B' || (i % 5), 'F' || i, DATE '2019-01-01' + i / 100, '1', 'G' || i "
                "FROM generate_series(1, 4000) i",
            };
            for (const char* sql : fill)
                db.exec(s(sql));
            // ANALYZE has to follow the inserts, as the planner's statistics describe the rows
            // present when it runs.
            for (const QString& t : kHistoryTables)
                server::runSql(db.db(), s("ANALYZE ") + t);
        }
    }
    // Posts a payment for C1 through the real procedure and returns the charge number, the first
    // value of the first row answered. The arguments go by position, and rows is the text of the
    // reading's record number. An answer without rows gives an empty string.
    QString remit(const QString& rows, const char* paid) {
        return conn
            ->callProcedure(s("TM_RemitDATA"), {s("x"), s("1999-01-01"), s("C1"), rows, s(paid), 0, QVariant(),
                                                s("001"), s("test"), QString()})
            .data.rows.value(0)
            .value(0)
            .toString();
    }

    // Moves rows to their history table as the carry-forward leaves them.
    void archive(const QString& table, const QString& history, const QString& where, const QVariant& key) {
        // The columns are named from the schema catalog and used for both sides of the copy, so
        // the two tables may order them differently. The history table must have each column of
        // the working table, or the insert fails.
        QStringList columns;
        for (const server::ColumnDef& c : server::Catalog::current().table(table)->columns)
            columns << c.name;
        const QString list = columns.join(u',');
        // The copy comes before the delete, since the rows are read from the working table. The
        // condition is SQL text that must name its value :k, because both statements bind the key
        // under that name.
        db.exec(s("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE %4").arg(history, list, table, where),
                {{s("k"), key}});
        // After archive() the older charge therefore stands in both TM_Details and TM_Details_His,
        // while the other tables keep their row only in the history table.
        if (table != s("TM_Details")) // a charge leaves its table only by the carry-forward
            db.exec(s("DELETE FROM %1 WHERE %2").arg(table, where), {{s("k"), key}});
    }

    // The statements naming history tables that `calls` made the server run.
    std::vector<Traced> traced(const std::function<void()>& calls) {
        std::vector<Traced> runs;
        // The observer holds a reference to the local list, so it must be gone before this method
        // is left, whether by return or by exception. It only records; the statements are
        // explained later, when it is no longer set, so the EXPLAIN statements are not recorded
        // themselves.
        server::setStatementObserver([&runs](const QString& sql, const QVariantMap& params) {
            // A select run with "WHERE 1=0" only describes its columns.
            static const QRegularExpression describes(QStringLiteral("\\bWHERE 1 ?= ?0$"));
            if (namesHistory(sql) && !describes.match(sql).hasMatch())
                runs.push_back(Traced{sql, params});
        });
        try {
            calls();
        } catch (...) {
            // A call that throws would otherwise leave an observer pointing at a destroyed list,
            // and the next statement run would write to it. The exception goes on to the test,
            // which fails with it.
            server::setStatementObserver({});
            throw;
        }
        server::setStatementObserver({});
        return runs;
    }

    // What of the history tables the statement's plan reads without an index.
    QStringList scans(const Traced& run) {
        const server::Dialect& dialect = dialectOf(db);
        QSqlDatabase c = db.db();
        QStringList out;
        const QHash<QString, QString> names = tablesByName(run.sql);
        if (!db.isPostgres()) {
            // EXPLAIN QUERY PLAN describes the statement without running it, so a traced write is
            // not carried out a second time. SQLite accepts bound values here, so the statement's
            // text stays as it was.
            QSqlQuery q = server::runStatement(c, dialect, s("EXPLAIN QUERY PLAN ") + run.sql, run.params);
            while (q.next()) {
                // The fourth column of SQLite's plan rows holds the readable step, such as "SCAN
                // r" or "SEARCH r USING INDEX ...".
                const QString detail = q.value(3).toString();
                // Only steps beginning with SCAN count. A step that walks a whole index also
                // begins with SCAN and is reported too, since it narrows nothing.
                static const QRegularExpression scan(QStringLiteral("^SCAN (\\S+)"));
                const auto m = scan.match(detail);
                if (!m.hasMatch())
                    continue;
                // The plan names a table by its alias where it has one. With "FROM RE_DATA r" the
                // step "SCAN r" is led back to RE_DATA and reported; a name not in the map is
                // taken as the table's own.
                const QString table = names.value(m.captured(1).toLower(), m.captured(1));
                if (isHistoryTable(table))
                    out << detail;
            }
            return out;
        }
        // EXPLAIN takes no bound values: the run's values as literals.
        const QString sql = statements::replacePlaceholders(run.sql, [&](const QString& name) {
            // Names are compared without regard to case, as SQL text and parameter map may spell
            // them differently. A name without a value leaves the variant invalid, and that is
            // what the dialect is asked to write.
            QVariant v;
            for (auto it = run.params.cbegin(); it != run.params.cend(); ++it)
                if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                    v = it.value();
            return dialect.literal(c, v);
        });
        // The setting belongs to the session, so it has to be made on the same connection that
        // explains. It makes sequential scans very costly rather than forbidding them: where no
        // index can serve, the scan still appears in the plan and is reported.
        server::runSql(c, s("SET enable_seqscan = off"));
        // Without ANALYZE, PostgreSQL only plans the statement and does not execute it, so
        // explaining a write changes no rows.
        QSqlQuery q = server::runSql(c, s("EXPLAIN (FORMAT JSON) ") + sql);
        // The plan is already made at this point. Resetting the setting lets the calls traced next
        // run under normal planning.
        server::runSql(c, s("RESET enable_seqscan"));
        // A missing plan must not look like a plan without scans, so it is returned as a finding
        // and fails the check.
        if (!q.next())
            return {s("no plan")};
        const QJsonArray plans = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).array();
        // An index condition on a later column of an index still reads the
        // whole index: the condition must bound the index's first column.
        auto leading = [&](const QString& index) -> std::pair<QString, QString> {
            // Looks up an index's table and first column. For an expression, indkey holds 0, which
            // matches no column; the LEFT JOIN still returns the row, with an empty column name.
            // The table is taken from here because a Bitmap Index Scan node names its index but
            // not its table.
            QSqlQuery i = server::runStatement(
                c, dialect,
                s("SELECT t.relname, a.attname FROM pg_index x JOIN pg_class ix ON ix.oid = x.indexrelid "
                  "JOIN pg_class t ON t.oid = x.indrelid LEFT JOIN pg_attribute a ON a.attrelid = x.indrelid "
                  "AND a.attnum = x.indkey[0] WHERE ix.relname = :i"),
                {{s("i"), index.toLower()}});
            return i.next() ? std::pair{i.value(0).toString(), i.value(1).toString()} : std::pair{QString(), QString()};
        };
        // A std::function, because the lambda calls itself for the child nodes.
        std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            const QString relation = node.value(s("Relation Name")).toString();
            const QString type = node.value(s("Node Type")).toString();
            const QString index = node.value(s("Index Name")).toString();
            if (!index.isEmpty()) {
                const auto [table, column] = leading(index);
                // Lower-cased to match the catalog's column names. For an index on (custid,
                // yearmonth), a condition on custid passes, while one on yearmonth alone is
                // reported.
                const QString cond = node.value(s("Index Cond")).toString().toLower();
                // An expression index (no first column) needs a condition at all.
                const bool bounded =
                    column.isEmpty() ? !cond.isEmpty()
                                     : cond.contains(QRegularExpression(s("\\b%1\\b").arg(QRegularExpression::escape(column))));
                if (isHistoryTable(table) && !bounded)
                    out << type + s(" on ") + table + s(" by ") + index + s(" (") + cond + u')';
            } else if (!relation.isEmpty() && isHistoryTable(relation) && type != s("Bitmap Heap Scan")) {
                // A history table reached by a node without an index is a finding, such as a Seq
                // Scan. A Bitmap Heap Scan is let through because the index scans beneath it are
                // judged when the walk reaches them.
                out << type + s(" on ") + relation;
            }
            // A leaf has no "Plans" entry, which reads as an empty array and ends the descent.
            for (const QJsonValue& child : node.value(s("Plans")).toArray())
                walk(child.toObject());
        };
        for (const QJsonValue& p : plans)
            walk(p.toObject().value(s("Plan")).toObject());
        return out;
    }

    // Checks one call. Expectations rather than assertions are used, so one unindexed statement
    // does not hide the others; the label and the statement's text tell which one failed.
    void expectIndexed(const char* what, const std::function<void()>& calls) {
        SCOPED_TRACE(what);
        const std::vector<Traced> runs = traced(calls);
        // Without this a call that reached no history table would pass with nothing checked, for
        // instance if it stopped early.
        EXPECT_FALSE(runs.empty()) << "the call reads no history table";
        for (const Traced& r : runs) {
            const QStringList found = scans(r);
            EXPECT_TRUE(found.isEmpty()) << r.sql.toStdString() << "\n  reads whole: "
                                         << found.join(s("; ")).toStdString();
        }
    }

    // Declared before the session, and so destroyed after it: the session is opened on this
    // database.
    TestDb db;
    std::unique_ptr<LocalConnection> conn;
    int unpaid = 0;
    // The archived charge; the next field is the one whose rows are still in the working tables.
    QString oldCharge;
    QString charge;
};

} // namespace

// Results of the calls are not looked at, only the statements they cause. A call that throws ends
// the test, as traced() passes the exception on.
TEST_F(HistoryPlans, EveryHistoryLookUpFindsItsRowsByAnIndex) {
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString longAgo = QDate::currentDate().addYears(-1).toString(Qt::ISODate);
    enum Kind { Function, Procedure, Select };
    // The label is printed with a failure. Functions and procedures take their arguments by
    // position; for a Select at most one is used, as the charge number.
    struct Call {
        const char* what;
        Kind kind;
        const char* name;
        QVariantList args;
    };
    const QVariantMap book{{s("book"), s("01-001")}};
    // TM_HistoryDetails, TM_HistoryBillDetails and BK_HistoryQuery each appear twice: once for a
    // customer over a whole year, once for today alone with the customer left empty. The plans are
    // thus checked both where the customer narrows the rows and where the dates have to.
    const QList<Call> calls{
        {"a meter's later periods (return, reopen)", Function, "RE_IsLastMonth", {s("C1-M"), ym(1)}},
        {"a meter's readings dated later", Function, "RE_IsLastDatesOfMonth", {s("C1-M"), today, ym(0)}},
        {"a meter's readings", Procedure, "RE_DatasHistory", {s("C1-M"), 0}},
        {"a meter's unpaid rows", Function, "GetMeterDATACount", {s("C1-M")}},
        {"a customer's unpaid rows", Function, "GetCustDATACount", {s("C1")}},
        {"a meter's arrears", Function, "CH_GetArrearageTime", {s("C1-M")}},
        {"the counter's unpaid rows", Procedure, "TM_QueryDATA", {s("C1")}},
        {"a customer's arrears list", Procedure, "CH_QueryDATA", {s("C1")}},
        {"a customer's due", Function, "CM_GetDealTotailByCustID", {s("C1")}},
        {"whether a charge is the customer's last", Function, "TM_IsLastOne", {s("C1"), 1}},
        {"a customer's charges", Procedure, "TM_HistoryDetails", {s("00"), longAgo, today, QString(), s("C1")}},
        {"a company's charges of some days", Procedure, "TM_HistoryDetails", {s("00"), today, today, QString(), QString()}},
        {"charges that may be reversed", Procedure, "TM_RedBillQuery", {today, today, QString(), QString(), QString()}},
        {"a month's other charges", Procedure, "AD_HistoryQuery", {ym(0), QString(), QString(), QString()}},
        {"a charge's readings", Procedure, "TM_DatasQuery", {0, s("00"), 4, oldCharge}},
        {"a charge's sanitation rows", Procedure, "TM_WsQueryDATA2", {charge}},
        {"a charge's bills", Procedure, "TM_QueryBillDetails2", {charge}},
        {"whether a charge's bills are checked", Function, "TM_GetBillIsCheck", {charge}},
        {"whether a charge's rows may return", Function, "TM_GetDATAIsReturn", {charge}},
        {"an operator's last charge", Function, "TM_GetLastChargeID", {s("admin")}},
        {"a customer's bills", Procedure, "TM_HistoryBillDetails", {s("00"), longAgo, today, QString(), s("C1"), QString()}},
        {"a company's bills of some days", Procedure, "TM_HistoryBillDetails", {s("00"), today, today, QString(), QString(), QString()}},
        {"a customer's bank rows", Procedure, "BK_HistoryQuery", {s("00"), longAgo, today, s("B1"), 0, s("C1")}},
        {"a bank's rows of some days", Procedure, "BK_HistoryQuery", {s("00"), today, today, s("B1"), 0, QString()}},
        {"a bank row's readings", Select, "BK_History.chargeWater", {charge}},
        {"a bank row's sanitation rows", Select, "BK_History.chargeSanitation", {charge}},
        {"a bank row's bills", Select, "BK_History.bills", {charge}},
        {"a book's readings to carry forward", Select, "SY.iniData.water", {}},
        {"a book's charges to carry forward", Select, "SY.iniData.charges", {}},
        {"a book's bills to carry forward", Select, "SY.iniData.bills", {}},
        {"a book's bank rows to carry forward", Select, "SY.iniData.bank", {}},
        {"a book's sanitation rows to carry forward", Select, "SY.iniData.sanitation", {}},
    };
    for (const Call& c : calls)
        expectIndexed(c.what, [&] {
            switch (c.kind) {
            case Function:
                conn->callFunction(s(c.name), c.args);
                break;
            case Procedure:
                conn->callProcedure(s(c.name), c.args);
                break;
            case Select:
                // Selects bind by name: an entry without arguments gets the book, any other its
                // single argument as "charge".
                conn->open(s(c.name), c.args.isEmpty() ? book : QVariantMap{{s("charge"), c.args.first()}});
                break;
            }
        });
}
