// Codes compare without regard to the case of their letters on both
// backends, and a SQLite database file, new or written by an earlier build,
// reads and searches with the plain SQLite library (as the sqlite3 tool
// opens it): nothing in its schema needs a collation of the server's own.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/db/Dialect.h"
#include "platform/appserver/schema/Migrator.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestStatements.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace aq;
using namespace aq::server;
using aq::test::TestDb;

namespace {

bool onPostgres() { return qEnvironmentVariable("AQ_TEST_DB") == u"postgres"; }

// The SQLite dialect as earlier builds had it: code columns declared with
// the server's own collation AQCODE, which no other SQLite tool knows, and
// nothing that would declare them anew.
class EarlierSqliteDialect final : public Dialect {
public:
    QString name() const override { return m_now.name(); }
    QString driverName() const override { return m_now.driverName(); }
    void configure(QSqlDatabase& db, const DbConfig& config) const override { m_now.configure(db, config); }
    void prepareConnection(QSqlDatabase& db, const ServerSettings& s) const override { m_now.prepareConnection(db, s); }
    QString columnSql(const ColumnDef& c) const override {
        return c.kind == ColKind::Code ? QStringLiteral("VARCHAR(%1) COLLATE AQCODE").arg(c.size) : m_now.columnSql(c);
    }
    QStringList setupSql() const override { return m_now.setupSql(); }
    QStringList functionSql() const override { return m_now.functionSql(); }
    QString beginSql() const override { return m_now.beginSql(); }
    QString beginReadSql() const override { return m_now.beginReadSql(); }
    QString migrationLockSql() const override { return m_now.migrationLockSql(); }
    bool tableExists(QSqlDatabase& db, const QString& t) const override { return m_now.tableExists(db, t); }
    void setClientStatements(QSqlDatabase& db, ClientAccess a) const override { m_now.setClientStatements(db, a); }
    void setDeadline(QSqlDatabase& db, qint64 ms) const override { m_now.setDeadline(db, ms); }
    QString literal(QSqlDatabase& db, const QVariant& v) const override { return m_now.literal(db, v); }
    bool isTimeout(const QSqlError& e) const override { return m_now.isTimeout(e); }
    bool separateReader() const override { return m_now.separateReader(); }
    int preparedStatementRuns() const override { return m_now.preparedStatementRuns(); }
    bool forwardOnlyCursors() const override { return m_now.forwardOnlyCursors(); }
    QList<FieldDef> describe(QSqlQuery& q, const Catalog& c) const override { return m_now.describe(q, c); }
    QString likeSql(const QString& e, const QString& p, bool escaped) const override { return m_now.likeSql(e, p, escaped); }
    QString patternIndexSql(const QString& i, const QString& t, const QString& c) const override {
        return m_now.patternIndexSql(i, t, c);
    }
    // The key table of a text index declares its key column as the table does.
    QStringList textIndexSql(const TableDef& t, const QString& key, const QStringList& columns) const override {
        QStringList sql = m_now.textIndexSql(t, key, columns);
        for (QString& s : sql)
            if (s.startsWith(QStringLiteral("CREATE TABLE")))
                s.replace(QStringLiteral("COLLATE NOCASE"), QStringLiteral("COLLATE AQCODE"));
        return sql;
    }
    QString textMatchSql(const QString& table, const QString& key, const QString& column, const QString& keyExpr,
                         const QString& text, const std::function<QString(const QVariant&)>& bind,
                         const KeyLookup& lookup) const override {
        return m_now.textMatchSql(table, key, column, keyExpr, text, bind, lookup);
    }
    void ensurePlannerEstimates(QSqlDatabase& db, const PlannerEstimate& e) const override {
        m_now.ensurePlannerEstimates(db, e);
    }
    bool isKeyViolation(const QSqlError& e) const override { return m_now.isKeyViolation(e); }
    std::function<void()> canceller(QSqlDatabase& db) const override { return m_now.canceller(db); }
    bool storesExactly(aq::Decimal v) const override { return m_now.storesExactly(v); }

private:
    const Dialect& m_now = Dialect::forBackend(DbConfig::Backend::Sqlite);
};

// A database file opened with the plain SQLite library, no function or
// collation of the server's registered.
class PlainFile {
public:
    explicit PlainFile(const QString& path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.toStdString();
    }
    ~PlainFile() { sqlite3_close(m_db); }
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    /// The rows of a select, each as its columns' texts joined by "|"; an
    /// error as "error: <message>".
    QStringList rows(const QString& sql) const {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db))};
        QStringList out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList cols;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                cols << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            out << cols.join(u'|');
        }
        if (rc != SQLITE_DONE)
            out << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

// Where the database comes from: a new one, or one an earlier build left at
// `version` (then brought up to date by this build).
struct Origin {
    const char* name;
    int version; // 0: made new by this build
};

class CodeCollationFile : public ::testing::TestWithParam<Origin> {};

TEST_P(CodeCollationFile, ReadsAndSearchesWithThePlainLibrary) {
    if (onPostgres())
        GTEST_SKIP() << "a SQLite file's own schema";
    test::ensureCoreApplication();
    QTemporaryDir dir(qEnvironmentVariable("AQ_TEST_TMP", QDir::tempPath()) + QStringLiteral("/collation-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("aquabill.db"));
    const Dialect& now = Dialect::forBackend(DbConfig::Backend::Sqlite);
    const EarlierSqliteDialect earlier;
    {
        const QString name = uniqueConnectionName(QStringLiteral("collation-earlier"));
        QSqlDatabase db = openDatabase(DbConfig{DbConfig::Backend::Sqlite, file}, ServerSettings{}, name);
        if (GetParam().version > 0) {
            migrate(db, earlier, GetParam().version);
            // What the earlier build left cannot be read without the server.
            ASSERT_TRUE(PlainFile(file).rows(QStringLiteral("SELECT 1 FROM SY_Groups WHERE sgGroupCode = 'x'"))
                            .value(0)
                            .contains(QStringLiteral("no such collation sequence: AQCODE")));
        }
        migrate(db, now);
        ensureAdministrator(db, now, QString::fromLatin1(TestDb::kAdminPassword), HashStrength::Minimal);
        for (const char* code : {"Zeta", "alpha", "Beta", "a_b"})
            runStatement(db, now,
                         QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent) VALUES (:c, :c, '1')"),
                         {{QStringLiteral("c"), QString::fromLatin1(code)}});
        runStatement(db, now,
                     QStringLiteral("INSERT INTO CM_Files (CustID, CustName, FullName, AreaBook, CompCode) "
                                    "VALUES ('Ab001', '测试用户', '测试用户', '01-001', '00')"),
                     {});
        closeDatabase(name);
    }

    const PlainFile plain(file);
    EXPECT_EQ(plain.rows(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%AQCODE%'")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(plain.rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    // Every code column of every table compares and sorts.
    for (const TableDef* t : Catalog::current().tables()) {
        if (t->isView)
            continue;
        for (const ColumnDef& c : t->columns) {
            if (c.kind != ColKind::Code)
                continue;
            const QString sql =
                QStringLiteral("SELECT COUNT(*) FROM (SELECT %2 FROM %1 WHERE %2 = 'x' OR %2 LIKE 'a%' ORDER BY %2)")
                    .arg(t->name, c.name);
            const QStringList r = plain.rows(sql);
            EXPECT_FALSE(r.value(0).startsWith(QStringLiteral("error"))) << sql.toStdString() << ": " << r.value(0).toStdString();
        }
    }
    // Codes are found whatever the case of their letters, and listed so.
    EXPECT_EQ(plain.rows(QStringLiteral("SELECT suUserCode FROM SY_Users WHERE suUserCode = 'ADMIN'")),
              QStringList{QStringLiteral("admin")});
    EXPECT_EQ(plain.rows(QStringLiteral("SELECT CustName FROM CM_Files WHERE CustID = 'AB001'")),
              QStringList{QStringLiteral("测试用户")});
    EXPECT_EQ(plain.rows(QStringLiteral("SELECT sgGroupCode FROM SY_Groups WHERE sgGroupCode IN "
                                        "('ZETA', 'ALPHA', 'beta', 'A_B') ORDER BY sgGroupCode")),
              (QStringList{QStringLiteral("a_b"), QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("Zeta")}));
    // A code differing only in case is the same key.
    EXPECT_TRUE(plain.rows(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName) VALUES ('BETA', 'x')"))
                    .value(0)
                    .contains(QStringLiteral("UNIQUE")));
}

INSTANTIATE_TEST_SUITE_P(Origins, CodeCollationFile,
                         ::testing::Values(Origin{"New", 0}, Origin{"BeforeTheNewCollation", 47},
                                           Origin{"LaterVersionWithoutTheStep", currentSchemaVersion()}),
                         [](const ::testing::TestParamInfo<Origin>& i) { return std::string(i.param.name); });

// Through the server, on both backends: which stored codes a searched code
// finds, and the order codes are listed in.
TEST(CodeCollation, CodesCompareAndSortWithoutRegardToCase) {
    if (onPostgres() && qEnvironmentVariableIsEmpty("AQ_TEST_PG"))
        GTEST_SKIP() << "AQ_TEST_PG is not set";
    TestDb db;
    test::declareTestStatements();
    LocalConnection conn(db.location());
    ASSERT_EQ(TestDb::loginAdmin(conn), QStringLiteral("0"));
    // Written through the provider, as the windows write codes.
    QList<FieldDef> fields(3);
    const char* names[] = {"sgGroupCode", "sgGroupName", "sgGroupParent"};
    for (int i = 0; i < 3; ++i) {
        fields[i].name = QString::fromLatin1(names[i]);
        fields[i].type = FieldType::String;
        fields[i].inKey = i == 0;
    }
    Delta d{QStringLiteral("SY_Groups"), fields, {}, {}};
    for (const char* code : {"b2", "A1  ", "a_", "B1", "_z", "a1x"})
        d.rows.append(DeltaRow{RowState::Inserted, {}, {QString::fromLatin1(code), QStringLiteral("组"), QStringLiteral("1")}, {}});
    ASSERT_TRUE(conn.applyUpdates(QStringLiteral("Test.groups"), d, 0).ok());

    struct Case {
        const char* searched;
        const char* found; // empty: nothing
    } const cases[] = {{"a1", "A1"}, {"A1", "A1"}, {"A_", "a_"}, {"b2", "b2"}, {"B2", "b2"}, {"_Z", "_z"},
                       {"a1 ", ""},  {"a", ""},    {"A1X", "a1x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.searched);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT sgGroupCode FROM SY_Groups WHERE sgGroupCode = :c"),
                            {{QStringLiteral("c"), QString::fromLatin1(c.searched)}})
                      .toString(),
                  QString::fromLatin1(c.found));
    }
    QStringList order;
    QSqlQuery q = db.exec(QStringLiteral("SELECT sgGroupCode FROM SY_Groups WHERE sgGroupName = '组' ORDER BY sgGroupCode"));
    while (q.next())
        order << q.value(0).toString();
    EXPECT_EQ(order, (QStringList{QStringLiteral("_z"), QStringLiteral("A1"), QStringLiteral("a1x"), QStringLiteral("a_"),
                                  QStringLiteral("B1"), QStringLiteral("b2")}));
}

} // namespace
