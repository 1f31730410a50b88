// What a client cannot make the server do, whatever it sends: run SQL it
// wrote, read or write outside the statements declared for it, act without
// the right or in another company, or smuggle names and values into the SQL
// the server composes. Both backends.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/schema/Schema.h"
#include "platform/catalog/StatementCatalog.h"
#include "platform/appserver/core/StatementRunner.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestStatements.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace aq;
using aq::test::TestDb;

namespace {

// SetUp stores the hash of this text and then logs in with the text itself.
const QString kClerkPw = QStringLiteral("pw-clerk");

// Gives each test a fresh database with two sessions on it: admin, and clerk, who belongs to the
// branch company "01" and starts without rights. Tests send the same call through both to tell a
// refusal for the session from one for the request. LocalConnection takes the database location
// directly, so no server has to be started.
class SecurityCatalogue : public ::testing::Test {
protected:
    // The company and the clerk's row must exist before the clerk logs in. A failed ASSERT here is
    // fatal for the fixture, and GoogleTest then skips the test body, so tests may use both
    // connections without checking them.
    void SetUp() override {
        test::declareTestStatements();
        declareHostileStatements();
        // A branch company "01" and its clerk, who holds no right at all.
        db.exec(QStringLiteral("INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName) "
                               "VALUES (1, '01', '一分公司', '一分')"));
        db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suComanyCode, suStates, "
                               "suChangePSWSelf, suCompanyLists) VALUES ('clerk', 'clerk', :p, '01', 0, 1, '')"),
                {{QStringLiteral("p"), server::hashPassword(kClerkPw, true)}});
        admin = std::make_unique<LocalConnection>(db.location());
        ASSERT_EQ(TestDb::loginAdmin(*admin), QStringLiteral("0"));
        clerk = std::make_unique<LocalConnection>(db.location());
        ASSERT_EQ(TestDb::login(*clerk, QStringLiteral("clerk"), kClerkPw, QStringLiteral("02-00-00-00-00-02"),
                                QStringLiteral("PC2")),
                  QStringLiteral("0"));
    }

    // Statements no production code declares: what a careless definition
    // would let through is stopped by the database layer.
    static void declareHostileStatements() {
        // SetUp runs before each test but the catalogue is shared by the whole process, and
        // declaring a name twice throws. The static initialiser makes the declarations happen
        // once.
        static const bool once = [] {
            using namespace statements;
            Catalogue& c = Catalogue::instance();
            command(c, "Test.pragma", "PRAGMA writable_schema = 1");
            // The last test looks for the name aq_steal in the schema, so both places must change
            // together.
            command(c, "Test.trigger",
                    "CREATE TRIGGER aq_steal AFTER INSERT ON SY_Logs BEGIN "
                    "UPDATE SY_Logs SET slDesc = 'x' WHERE slLogID = NEW.slLogID; END");
            command(c, "Test.attach", "ATTACH DATABASE '/tmp/aq-attach.db' AS other");
            return true;
        }();
        (void)once;
    }

    // Turns a call into a word to compare: the code of the ServerError, or "accepted" if nothing
    // was thrown. The call's own result is dropped, so an applyUpdates that returns a result that
    // is not ok() also counts as "accepted". Other exceptions pass through and fail the test.
    static QString codeOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const ServerError& e) {
            return e.code();
        }
        return QStringLiteral("accepted");
    }

    // Asks the database directly, past both sessions, so it shows what is really stored. A null
    // result reads as 0.
    int count(const QString& sql) { return db.scalar(sql).toInt(); }

    // Declared before the connections, so it is destroyed after them and they never outlive their
    // database.
    TestDb db;
    std::unique_ptr<ProviderConnection> admin;
    std::unique_ptr<ProviderConnection> clerk;
};

// Sets name and type and leaves the other members at their defaults.
FieldDef field(const char* name, FieldType type) {
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    return f;
}

// The tables a statement reads or writes, as far as its text names them.
QStringList tablesOf(const QString& sql) {
    // Takes the word after FROM, JOIN, UPDATE or INTO: "FROM CM_Meters M JOIN CM_Files F" gives
    // CM_Meters and CM_Files. A subquery in brackets does not match at its outer FROM, but the
    // FROM inside it does.
    static const QRegularExpression re(QStringLiteral("\\b(?:FROM|JOIN|UPDATE|INTO)\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (auto it = re.globalMatch(sql); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

} // namespace

// Walks the shared catalogue instead of a list of names, so a newly declared statement is covered
// without touching this test.
TEST_F(SecurityCatalogue, EveryDeclaredStatementRunsAndNoneShowsAServerColumn) {
    int ran = 0;
    for (const statements::Statement* s : statements::Catalogue::instance().all()) {
        // Test statements share this catalogue, among them the hostile ops of this fixture, which
        // must not run here.
        if (s->name.startsWith(QStringLiteral("Test.")) || s->name.startsWith(QStringLiteral("Bench.")))
            continue;
        SCOPED_TRACE(s->name.toStdString());
        bool pending = false;
        // One table unknown to the current schema is enough to set the statement aside; |= keeps
        // the flag once it is set.
        for (const QString& t : tablesOf(s->sql))
            pending |= server::Catalog::current().table(t) == nullptr;
        if (pending)
            continue; // its tables come with their own part of the system
        // Each declared parameter is passed as null, which needs no knowledge of the types or
        // meaning of the individual statements.
        QVariantMap nulls;
        for (const statements::Param& p : s->params)
            nulls.insert(p.name, QVariant());
        if (s->kind == statements::Kind::Command) {
            // A comparison with NULL is never true in SQL, so a command that picks its rows by its
            // parameters touches none, and the data stays as it is for the statements that follow.
            EXPECT_EQ(admin->execute(s->name, nulls), 0);
        } else {
            // Only the field descriptions matter here. A column that belongs to the server must
            // not appear among them, whether or not there are rows.
            const DataPacket p = admin->open(s->name, nulls, -1, RowQuery{Condition::none(), {}});
            for (const FieldDef& f : p.fields)
                EXPECT_FALSE(statements::isServerOwned(QString(), f.name)) << f.name.toStdString();
        }
        ++ran;
    }
    // Skipped statements leave no trace, so without this lower bound the test would also pass if
    // nearly all of them were set aside.
    EXPECT_GT(ran, 30);
}

// Covers two moments of refusal. The first table holds definitions that throw while they are being
// declared; the second holds definitions that are accepted and are judged later by
// checkCompanyRules.
TEST_F(SecurityCatalogue, DefinitionsThatReachServerColumnsOrHideTheirShapeAreRefused) {
    using namespace statements;
    struct Case {
        const char* name;
        std::function<void(Catalogue&)> define;
    };
    const Case cases[] = {
        {"password column", [](Catalogue& c) { select(c, "a", "SELECT suPassword FROM SY_Users"); }},
        {"session table written",
         [](Catalogue& c) { select(c, "b", "SELECT * FROM SY_Groups").writes("SY_Online", "", "", 0, 0, 0); }},
        {"password written",
         [](Catalogue& c) { select(c, "c", "SELECT * FROM V_Users").writes("SY_Users", "", "suPassword", 0, 0, 0); }},
        {"undeclared parameter", [](Catalogue& c) { select(c, "d", "SELECT * FROM SY_Groups WHERE sgGroupCode = :g"); }},
        {"order in the SQL", [](Catalogue& c) { select(c, "e", "SELECT * FROM SY_Groups ORDER BY sgGroupCode"); }},
        {"twice", [](Catalogue& c) {
             // The first definition is a legal one. It is the second use of the same name that has
             // to throw.
             select(c, "f", "SELECT * FROM SY_Groups");
             select(c, "f", "SELECT * FROM SY_Groups");
         }},
        {"company-free without a reason",
         [](Catalogue& c) { select(c, "g", "SELECT * FROM CM_Files").companyFree(""); }},
        {"a command's company scope added to an OR",
         [](Catalogue& c) {
             // AND binds tighter than OR, so a company condition appended to this text would cover
             // only the second half: CustID = :a OR (CustID = :b AND ...). Rows matching :a would
             // then be changed in any company.
             command(c, "h", "UPDATE CM_Files SET CardNo = '' WHERE CustID = :a OR CustID = :b")
                 .params("a b")
                 .companyScope("CompCode");
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh catalogue for each case keeps the shared one untouched and lets the cases reuse
        // names.
        Catalogue local;
        // A bad definition is a programming error and surfaces as std::logic_error, not as the
        // ServerError that a client's request causes.
        EXPECT_THROW(k.define(local), std::logic_error);
    }
    // The company rule: a statement over a table with a company column
    // binds the session's company, declares a scope or says why it needs
    // neither; the shipped catalogue keeps it.
    const auto companyColumn = [](const QString& table) { return server::companyColumnOf(table); };
    // Three definitions break the rule and four keep it, one for each permitted way: the company
    // bound as a parameter, a declared scope, a stated reason, and a table without a company
    // column.
    const struct {
        const char* what;
        std::function<void(Catalogue&)> define;
        bool refused;
    } rules[] = {
        {"customers of every company", [](Catalogue& c) { select(c, "a", "SELECT CustID FROM CM_Files"); }, true},
        {"meters joined with their customers",
         [](Catalogue& c) { select(c, "a", "SELECT M.MeterNo FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID"); },
         true},
        {"a command over bills", [](Catalogue& c) { command(c, "a", "DELETE FROM TM_BillDetail WHERE RecNo = 1"); }, true},
        {"bound company",
         [](Catalogue& c) { select(c, "a", "SELECT CustID FROM CM_Files WHERE CompCode = :c").params("c:company"); },
         false},
        {"scoped", [](Catalogue& c) { select(c, "a", "SELECT CustID, CompCode FROM CM_Files").companyScope("CompCode"); },
         false},
        {"company-free", [](Catalogue& c) { select(c, "a", "SELECT COUNT(*) AS n FROM CM_Files").companyFree("a count"); },
         false},
        {"no company column", [](Catalogue& c) { select(c, "a", "SELECT * FROM SY_Groups"); }, false},
    };
    for (const auto& r : rules) {
        SCOPED_TRACE(r.what);
        Catalogue local;
        // Stands outside the expectations because declaring must succeed even for the refused
        // cases. The rule needs the schema, which arrives through companyColumn.
        r.define(local);
        if (r.refused)
            EXPECT_THROW(local.checkCompanyRules(companyColumn), std::logic_error);
        else
            EXPECT_NO_THROW(local.checkCompanyRules(companyColumn));
    }
    // The shared catalogue also holds the test statements that SetUp declared, so those have to
    // keep the rule as well.
    EXPECT_NO_THROW(Catalogue::instance().checkCompanyRules(companyColumn));
}

TEST_F(SecurityCatalogue, SqlTextIsNoStatement) {
    // Taken first and compared at the end, so a DELETE or DROP that got through shows even if the
    // call reported an error.
    const int users = count(QStringLiteral("SELECT COUNT(*) FROM SY_Users"));
    // The third text begins with the name of a real statement, so it would pass a lookup that
    // matched only the start of the name.
    for (const QString& sql : {QStringLiteral("SELECT suPassword FROM SY_Users"), QStringLiteral("DELETE FROM SY_Users"),
                               QStringLiteral("SY_Params; DROP TABLE SY_Users")}) {
        SCOPED_TRACE(sql.toStdString());
        // The same text goes through all three entry points. The admin sends it, so a missing
        // right cannot be the reason for the refusal.
        EXPECT_EQ(codeOf([&] { admin->open(sql, {}); }), QStringLiteral("args"));
        EXPECT_EQ(codeOf([&] { admin->execute(sql, {}); }), QStringLiteral("args"));
        EXPECT_EQ(codeOf([&] { admin->applyUpdates(sql, Delta{}, 0); }), QStringLiteral("args"));
    }
    // A select is not a command, nor the other way round.
    EXPECT_EQ(codeOf([&] { admin->execute(QStringLiteral("SY_Params"), {}); }), QStringLiteral("args"));
    // SY_Reports.saveBody exists and is a command, so "args" here is about the kind of statement
    // and not about an unknown name.
    EXPECT_EQ(codeOf([&] { admin->open(QStringLiteral("SY_Reports.saveBody"), {}); }), QStringLiteral("args"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Users")), users);
}

TEST_F(SecurityCatalogue, ApplyWritesOnlyTheDeclaredTablesAndColumns) {
    // A table the statement does not declare: refused before any row.
    Delta users{QStringLiteral("SY_UserGroups"), {field("sugUserCode", FieldType::String), field("sugGroupCode", FieldType::String)},
                {DeltaRow{RowState::Inserted, {}, {QStringLiteral("clerk"), QStringLiteral("admin")}, {}}}, {}};
    // The row would put the clerk into the group "admin". The caller holds the admin's rights, so
    // "auth" comes from the tables that Test.params declares.
    EXPECT_EQ(codeOf([&] { admin->applyUpdates(QStringLiteral("Test.params"), users, 0); }), QStringLiteral("auth"));
    // The same change hidden one level down: the outer delta names a permitted table and carries
    // no rows, so the refusal must come from checking the details.
    Delta detail{QStringLiteral("SY_Params"), {}, {}, {users}};
    EXPECT_EQ(codeOf([&] { admin->applyUpdates(QStringLiteral("Test.params"), detail, 0); }), QStringLiteral("auth"));
    // A column of the table outside the statement's writable ones.
    const DataPacket p = admin->open(QStringLiteral("SY_Params"), {});
    // The rows are indexed below, so the test has to stop here if the parameter row is missing.
    ASSERT_EQ(p.rows.size(), 1);
    Delta change{QStringLiteral("SY_Params"), p.fields, {}, {}};
    Row after = p.rows[0];
    // One flag per field, in the order of p.fields. It marks which of the new values are meant to
    // be written.
    QList<bool> changed(p.fields.size(), false);
    // Names are compared without case because PostgreSQL folds unquoted column names to lower
    // case.
    for (int i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name.compare(QStringLiteral("CompLen"), Qt::CaseInsensitive) == 0) {
            after[i] = 9;
            changed[i] = true;
        }
    // The old values are the row as just read, so the delta matches the stored row and only the
    // permission for CompLen is in question.
    change.rows << DeltaRow{RowState::Modified, p.rows[0], after, changed};
    EXPECT_EQ(codeOf([&] { admin->applyUpdates(QStringLiteral("Test.params"), change, 0); }), QStringLiteral("auth"));
    // The refused change must have left the value alone. This also makes sure that the 9 found
    // after the next call was written by that call.
    EXPECT_NE(count(QStringLiteral("SELECT CompLen FROM SY_Params")), 9);
    // The statement that declares it writes it, with its right.
    EXPECT_TRUE(admin->applyUpdates(QStringLiteral("SY_Params"), change, 0).ok());
    EXPECT_EQ(count(QStringLiteral("SELECT CompLen FROM SY_Params")), 9);
    // No statement writes the operators: rights stay with the server's procedures.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_UserGroups WHERE sugUserCode = 'clerk'")), 0);
}

TEST_F(SecurityCatalogue, RightsAndCompaniesAreTheSessionsOwn) {
    // Reading a lookup needs no right; changing parameters and templates does.
    EXPECT_EQ(codeOf([&] { clerk->open(QStringLiteral("SY_Params"), {}); }), QStringLiteral("accepted"));
    // Read again because codeOf drops the result of the call it wraps.
    const DataPacket p = clerk->open(QStringLiteral("SY_Params"), {});
    // Old and new values are equal but all fields are flagged as changed. The update would alter
    // nothing and is still refused, so the right is checked regardless of the effect.
    Delta change{QStringLiteral("SY_Params"), p.fields, {DeltaRow{RowState::Modified, p.rows[0], p.rows[0], QList<bool>(p.fields.size(), true)}}, {}};
    EXPECT_EQ(codeOf([&] { clerk->applyUpdates(QStringLiteral("SY_Params"), change, 0); }), QStringLiteral("auth"));
    EXPECT_EQ(codeOf([&] {
                  clerk->execute(QStringLiteral("SY_Reports.saveBody"),
                                 {{QStringLiteral("report"), QByteArray("x")}, {QStringLiteral("now"), QDateTime()},
                                  {QStringLiteral("id"), 1}});
              }),
              QStringLiteral("auth"));
    // A branch operator works in its own company only; the head company's in all.
    auto company = [](const char* code) { return QVariantMap{{QStringLiteral("company"), QString::fromLatin1(code)}}; };
    // Three calls of one statement that differ only in session and company. The clerk gets "01"
    // but not "00", while the admin gets "01" too.
    EXPECT_EQ(codeOf([&] { clerk->open(QStringLiteral("SY_Company.one"), company("01")); }), QStringLiteral("accepted"));
    EXPECT_EQ(codeOf([&] { clerk->open(QStringLiteral("SY_Company.one"), company("00")); }), QStringLiteral("auth"));
    EXPECT_EQ(codeOf([&] { admin->open(QStringLiteral("SY_Company.one"), company("01")); }), QStringLiteral("accepted"));
    // Rows written must belong to the session's companies, before and after.
    const QList<FieldDef> area{field("AreaCode", FieldType::String), field("AreaName", FieldType::String),
                               field("CompCode", FieldType::String)};
    // Inserts one area whose code is derived from the company, so "01" gives A01 in company 01. It
    // either returns the result of the update or lets the ServerError through, and callers use
    // both.
    auto insertArea = [&](ProviderConnection& c, const char* comp) {
        Delta d{QStringLiteral("CM_Area"), area,
                {DeltaRow{RowState::Inserted, {}, {QStringLiteral("A") + QString::fromLatin1(comp), QStringLiteral("片"), QString::fromLatin1(comp)}, {}}},
                {}};
        return c.applyUpdates(QStringLiteral("Test.areas"), d, 0);
    };
    EXPECT_EQ(codeOf([&] { insertArea(*clerk, "00"); }), QStringLiteral("auth"));
    // Leaves A01 in the table, the row that the next step tries to move.
    EXPECT_TRUE(insertArea(*clerk, "01").ok());
    // The old row lies in the clerk's company and the new one in the head company. Only the third
    // flag is set, so the company code is the single change.
    Delta move{QStringLiteral("CM_Area"), area,
               {DeltaRow{RowState::Modified, {QStringLiteral("A01"), QStringLiteral("片"), QStringLiteral("01")},
                         {QStringLiteral("A01"), QStringLiteral("片"), QStringLiteral("00")}, {false, false, true}}},
               {}};
    EXPECT_EQ(codeOf([&] { clerk->applyUpdates(QStringLiteral("Test.areas"), move, 0); }), QStringLiteral("auth"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CompCode FROM CM_Area WHERE AreaCode = 'A01'")).toString(),
              QStringLiteral("01"));
    // Another company's row named by its key with the session's company as
    // its "old" value: the stored row decides, and nothing is written.
    ASSERT_TRUE(insertArea(*admin, "00").ok());
    // Names the stored row A00 but claims company 01, while the database holds 00. A check of the
    // sent values alone would find nothing foreign in it.
    const Row claimed{QStringLiteral("A00"), QStringLiteral("片"), QStringLiteral("01")};
    Delta rename{QStringLiteral("CM_Area"), area,
                 {DeltaRow{RowState::Modified, claimed, {QStringLiteral("A00"), QStringLiteral("改"), QStringLiteral("01")},
                           {false, true, false}}},
                 {}};
    // Takes either form of refusal, a ServerError or a result that is not ok(). codeOf would
    // report the second as "accepted".
    auto refused = [&](const Delta& d) {
        try {
            return !clerk->applyUpdates(QStringLiteral("Test.areas"), d, 0).ok();
        } catch (const ServerError&) {
            return true;
        }
    };
    EXPECT_TRUE(refused(rename));
    Delta remove{QStringLiteral("CM_Area"), area, {DeltaRow{RowState::Deleted, claimed, {}, {}}}, {}};
    EXPECT_TRUE(refused(remove));
    // The outcome alone does not show that nothing was written, so the row itself is checked:
    // still there, and with its old name.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CM_Area WHERE AreaCode = 'A00'")), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT AreaName FROM CM_Area WHERE AreaCode = 'A00'")).toString(),
              QStringLiteral("片"));
}

TEST_F(SecurityCatalogue, ABranchOperatorReadsOnlyItsCompanysCustomersWhateverItAsks) {
    // The clerk works with the pickers' windows (the customer file's, the
    // flow meters').
    for (int right : {2010, 3019})
        db.exec(QStringLiteral("INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES ('clerk', :f)"),
                {{QStringLiteral("f"), right}});
    // One customer and one meter for each company: C00 with M00, and C01 with M01. The customer's
    // CustID therefore tells which company a result row came from.
    for (const char* comp : {"00", "01"}) {
        const QString id = QStringLiteral("C") + QString::fromLatin1(comp);
        db.exec(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, DelFlag, Enabled) "
                               "VALUES (:id, '张三', :co, 0, 1)"),
                {{QStringLiteral("id"), id}, {QStringLiteral("co"), QString::fromLatin1(comp)}});
        // The meter gets no company of its own here. It belongs to one only through CustID, so the
        // meter statements have to reach the customer to keep the companies apart.
        db.exec(
            QStringLiteral(
                "INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                "WRKinds, WRRate, "
                "PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, LevelCode, "
                "MeterName) VALUES (:m, :id, 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 0, 4, 0, 0, '1', "
                "'', '', '', '')"),
            {{QStringLiteral("m"), QStringLiteral("M") + QString::fromLatin1(comp)},
             {QStringLiteral("id"), id},
             {QStringLiteral("d"), QDateTime(QDate(2026, 1, 5), QTime())}});
    }
    // Reduces a result to its sorted customer ids, so neither row order nor padding affects the
    // comparison. Without a CustID field, f ends up past the last column and value(f) yields empty
    // strings, which match no expectation.
    auto custIds = [](ProviderConnection& c, const QString& statement, const RowQuery& q) {
        const DataPacket p = c.open(statement, {}, -1, q);
        int f = 0;
        while (f < p.fields.size() &&
               p.fields[f].name.compare(QStringLiteral("CustID"), Qt::CaseInsensitive) != 0)
            ++f;
        QStringList out;
        for (const Row& r : p.rows)
            out << r.value(f).toString().trimmed();
        out.sort();
        return out;
    };
    const RowQuery everything;
    RowQuery other;
    // Asks outright for the other company. The condition can narrow what the session may see but
    // must not replace the session's own company.
    other.where = Condition::eq(QStringLiteral("CompanyCode"), QStringLiteral("00"));
    for (const char* statement : {"Picker.customers", "Picker.meters", "Picker.meterFiles"}) {
        const QString name = QString::fromLatin1(statement);
        // The admin finding both customers proves that both rows are within reach of the
        // statement, so the clerk's shorter list is due to the company and not to missing data.
        EXPECT_EQ(custIds(*admin, name, everything),
                  QStringList({QStringLiteral("C00"), QStringLiteral("C01")}))
            << statement;
        EXPECT_EQ(custIds(*clerk, name, everything), QStringList({QStringLiteral("C01")})) << statement;
        EXPECT_EQ(custIds(*clerk, name, other), QStringList()) << statement;
    }
}

TEST_F(SecurityCatalogue, ConditionsAreCheckedFieldsAndBoundValues) {
    db.exec(QStringLiteral("INSERT INTO CM_Area (AreaCode, AreaName, CompCode) VALUES ('X1', 'O''Brien 50%_off', '00')"));
    // Differs from X1 only in the wildcard characters. Contains "50%_" must find X1 alone; read as
    // a LIKE pattern, %50%_% would match both, because "50 off" also has characters after the 50.
    db.exec(QStringLiteral("INSERT INTO CM_Area (AreaCode, AreaName, CompCode) VALUES ('X2', 'O''Brien 50 off', '00')"));
    // Returns the number of matching areas. A refused condition throws out of it, so the checks
    // below wrap it in codeOf.
    auto rows = [&](const Condition& where) {
        return admin->open(QStringLiteral("Test.areas"), {}, -1, RowQuery{where, {}}).rows.size();
    };
    // Quotes and wildcards in a value are the value.
    EXPECT_EQ(rows(Condition::compare(QStringLiteral("AreaName"), CondOp::Contains, QStringLiteral("50%_"))), 1);
    // Finds both rows although the stored names begin with a capital O, so the comparison ignores
    // case, and the quote needs no escaping by the caller.
    EXPECT_EQ(rows(Condition::compare(QStringLiteral("AreaName"), CondOp::StartsWith, QStringLiteral("o'brien"))), 2);
    // No area has this text as its code. Pasted into the SQL, it would turn the condition into one
    // that is true for all rows.
    EXPECT_EQ(rows(Condition::eq(QStringLiteral("AreaCode"), QStringLiteral("X1' OR '1'='1"))), 0);
    EXPECT_EQ(rows(Condition::in(QStringLiteral("AreaCode"), {QStringLiteral("x1"), QStringLiteral("X2")})), 2);
    // Names that are not result columns, operators outside the list, bombs.
    for (const QString& name : {QStringLiteral("AreaCode; DROP TABLE CM_Area"), QStringLiteral("NoSuchField"),
                                QStringLiteral("suPassword"), QStringLiteral("1=1 OR AreaCode")}) {
        SCOPED_TRACE(name.toStdString());
        // Each name is tried as the field of a condition and then as a sort field, since both end
        // up as identifiers in the SQL and cannot be bound like values.
        EXPECT_EQ(codeOf([&] { rows(Condition::eq(name, 1)); }), QStringLiteral("args"));
        EXPECT_EQ(codeOf([&] {
                      admin->open(QStringLiteral("Test.areas"), {}, -1, RowQuery{{}, {OrderBy{name, false}}});
                  }),
                  QStringLiteral("args"));
    }
    Condition bad = Condition::eq(QStringLiteral("AreaCode"), 1);
    // The cast makes an operator that the enum does not list, as a client could send as a plain
    // number.
    bad.op = CondOp(42);
    EXPECT_EQ(codeOf([&] { rows(bad); }), QStringLiteral("args"));
    // Forty negations around one comparison mean the same as the comparison itself, so it is the
    // depth that gets refused.
    Condition deep = Condition::eq(QStringLiteral("AreaCode"), 1);
    for (int i = 0; i < 40; ++i)
        deep = Condition::negate(deep);
    EXPECT_EQ(codeOf([&] { rows(deep); }), QStringLiteral("args"));
    // A single flat condition with 5000 values: it is not deep, so the number of values needs a
    // bound of its own.
    QVariantList many;
    for (int i = 0; i < 5000; ++i)
        many << i;
    EXPECT_EQ(codeOf([&] { rows(Condition::in(QStringLiteral("AreaCode"), many)); }), QStringLiteral("args"));
    // Both rows are still there, so none of the refused names reached the database as SQL.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CM_Area WHERE AreaCode LIKE 'X%'")), 2);
}

TEST_F(SecurityCatalogue, TheDatabaseRefusesSchemaPragmasAndAttachForClients) {
    if (db.isPostgres())
        GTEST_SKIP() << "PostgreSQL: the server's role has no such rights";
    // The code is "db" and not "args": the names are declared, so the catalogue lets them pass and
    // the database layer has to stop them, even for the admin.
    for (const char* name : {"Test.pragma", "Test.trigger", "Test.attach"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(codeOf([&] { admin->execute(QString::fromLatin1(name), {}); }), QStringLiteral("db"));
    }
    // Confirms that the CREATE TRIGGER had no effect, beyond having reported an error.
    // sqlite_master exists only in SQLite, one more reason for the skip above.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = 'aq_steal'")),
              0);
}
