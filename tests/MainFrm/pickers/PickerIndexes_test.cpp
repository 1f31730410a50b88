// The pickers' searches are answered from indexes: the statement the server
// composes for each quick search and tree click, planned by the database
// itself (SQLite with the figures migration 6 gives it, PostgreSQL with its
// own statistics of a table of many customers), names the index of the
// searched column: the trigram index for a match anywhere in the text.

#include "../ServerTestDb.h"
#include "MainFrm/pickers/PickerSearch.h"
#include "platform/appserver/core/StatementRunner.h"
#include "platform/appserver/schema/Pickers6.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::pickers;
using aq::test::ServerTestDb;

namespace {

struct PlanCase {
    const char* name;
    const char* statement;
    std::function<Condition()> where;
    const char* index;         ///< SQLite's, or both backends' when there is no other
    const char* pgIndex = nullptr;
};

class PickerIndexes : public ::testing::TestWithParam<PlanCase> {
protected:
    void SetUp() override {
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        if (db.config.isPostgres()) {
            // PostgreSQL plans by what it knows of the table: a town's customers.
            db.execDirect(QStringLiteral(
                "INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, DelFlag) "
                "SELECT lpad(g::text, 10, '0'), 'N' || g, 'A' || g, 'P' || g, '00', "
                "lpad((g % 97)::text, 2, '0') || '-' || lpad((g % 13)::text, 2, '0'), 0 "
                "FROM generate_series(1, 20000) g"));
            db.execDirect(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, Cycle, "
                                         "WRKinds, WRRate, PRKinds, PRRate, PNumber) "
                                         "SELECT 'M' || CustID, CustID, 'DN15', now(), '1', 'W1', 100, 'P1', 0, 4 "
                                         "FROM CM_Files"));
            db.execDirect(QStringLiteral("ANALYZE CM_Files"));
            db.execDirect(QStringLiteral("ANALYZE CM_Meters"));
        } else {
            // A few customers that the text searches find (SQLite plans by the
            // figures migration 6 gives it).
            db.execDirect(QStringLiteral(
                "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 200) "
                "INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, DelFlag) "
                "SELECT printf('%010d', n), 'N' || n || ' 张三丰', 'A1_%' || n, 'P' || n, '00', '05-05', 0 FROM g"));
            db.execDirect(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, Cycle, "
                                         "WRKinds, WRRate, PRKinds, PRRate, PNumber) "
                                         "SELECT 'M' || CustID, CustID, 'DN15', '2024-01-01', '1', 'W1', 100, 'P1', 0, 4 "
                                         "FROM CM_Files"));
        }
    }
    /// A statement with its values put in as literals.
    QString literal(QString sql, const QVariantMap& bound) const {
        const server::Dialect& dialect = server::Dialect::forBackend(db.config.backend);
        // Longest names first, so :aq_w1 does not eat :aq_w10.
        QStringList names = bound.keys();
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& n : names) {
            const QVariant v = dialect.toDb(bound.value(n));
            const QString literal = v.typeId() == QMetaType::QString
                                        ? u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\''
                                        : v.toString();
            sql.replace(u':' + n, literal);
        }
        return sql;
    }
    QString explain(const QString& sql) {
        QStringList lines;
        for (const QVariantList& row :
             db.queryDirect((db.config.isPostgres() ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) +
                            sql))
            lines << row.value(row.size() - 1).toString();
        return lines.join(u'\n');
    }
    /// The plan of a declared select with a condition, and of the look-ups
    /// of keys in a text index that the server runs first to compose it.
    QString plan(const QString& statement, const Condition& where) {
        const server::Dialect& dialect = server::Dialect::forBackend(db.config.backend);
        const statements::Statement& s = server::declaredStatement(statement, statements::Kind::Select);
        const QList<FieldDef> columns = server::resultColumns(db.database(), dialect, s);
        QVariantMap bound;
        QStringList lookups;
        const server::Dialect::KeyLookup lookup = [&](const QString& sql, const QVariantMap& values) {
            lookups << explain(literal(sql, values));
            QVariantList keys;
            for (const QVariantList& row : db.query(sql, values))
                keys << row.value(0);
            return keys;
        };
        const QString sql = server::composeSelect(dialect, s, RowQuery{where, {}}, columns, bound, lookup);
        return (lookups + QStringList{explain(literal(sql, bound))}).join(u'\n');
    }

    ServerTestDb db;
};

TEST_P(PickerIndexes, TheSearchUsesTheColumnsIndex) {
    const PlanCase& c = GetParam();
    const QString p = plan(QString::fromLatin1(c.statement), c.where());
    const char* index = db.config.isPostgres() && c.pgIndex ? c.pgIndex : c.index;
    EXPECT_TRUE(p.contains(QString::fromLatin1(index), Qt::CaseInsensitive)) << p.toStdString();
    // The customers are found from the index, never by reading them all.
    EXPECT_FALSE(p.contains(QRegularExpression(QStringLiteral("SCAN (F|CM_Files)( |$)|Seq Scan on cm_files"))))
        << p.toStdString();
}

const SearchScope kHead{QStringLiteral("00"), true};
const SearchScope kBranch{QStringLiteral("01"), false};

INSTANTIATE_TEST_SUITE_P(
    Searches, PickerIndexes,
    ::testing::Values(
        // Anywhere in the text: the trigram indexes (SQLite's FTS5 tables, PostgreSQL's pg_trgm).
        PlanCase{"CustomerNumber", "Picker.customers",
                 [] { return customerQuick(kHead, QStringLiteral("00001"), {}, {}, {}); }, "CM_Files_Text",
                 "IX_CM_Files_CustIDTrgm"},
        PlanCase{"CustomerName", "Picker.customers",
                 [] { return customerQuick(kHead, {}, QStringLiteral("张三丰"), {}, {}); }, "CM_Files_Text",
                 "IX_CM_Files_FullNameTrgm"},
        PlanCase{"CustomerNameOfABranch", "Picker.customers",
                 [] { return customerQuick(kBranch, {}, QStringLiteral("n12"), {}, {}); }, "CM_Files_Text",
                 "IX_CM_Files_FullNameTrgm"},
        PlanCase{"CustomerAddress", "Picker.customers",
                 [] { return customerQuick(kHead, {}, {}, QStringLiteral("A1_%"), {}); }, "CM_Files_Text",
                 "IX_CM_Files_AddressTrgm"},
        PlanCase{"CustomerPhone", "Picker.customers",
                 [] { return customerQuick(kHead, {}, {}, {}, QStringLiteral("P12")); }, "CM_Files_Text",
                 "IX_CM_Files_PhoneTrgm"},
        PlanCase{"MeterCustomerName", "Picker.meters",
                 [] { return meterQuick(kHead, 0, {}, QStringLiteral("N12"), {}); }, "CM_Files_Text",
                 "IX_CM_Files_FullNameTrgm"},
        PlanCase{"MeterCustomerAddress", "Picker.meters",
                 [] { return meterQuick(kHead, 0, {}, {}, QStringLiteral("A12")); }, "CM_Files_Text",
                 "IX_CM_Files_AddressTrgm"},
        PlanCase{"MeterNumber", "Picker.meterFiles",
                 [] { return meterFilesQuick(kHead, QStringLiteral("M00001"), {}, {}); }, "CM_Meters_Text",
                 "IX_CM_Meters_MeterNoTrgm"},
        PlanCase{"MeterFilesName", "Picker.meterFiles",
                 [] { return meterFilesQuick(kHead, {}, QStringLiteral("N123"), {}); }, "CM_Files_Text",
                 "IX_CM_Files_FullNameTrgm"},
        // Tree clicks: a book by its code, an area by its books' beginning.
        PlanCase{"Book", "Picker.customers", [] { return *customerTreeNode(2, QStringLiteral("05-05")); },
                 "IX_CM_Files_AreaBook"},
        PlanCase{"Area", "Picker.customers", [] { return *customerTreeNode(1, QStringLiteral("05")); },
                 "IX_CM_Files_AreaBookPat"}),
    [](const ::testing::TestParamInfo<PlanCase>& i) { return std::string(i.param.name); });

TEST(PickerIndexList, NamesEveryIndexOnce) {
    QStringList names;
    for (const server::PickerIndex& i : server::pickerIndexes())
        names << QString::fromLatin1(i.name);
    const int count = int(names.size());
    names.removeDuplicates();
    EXPECT_EQ(names.size(), count);
}

} // namespace
