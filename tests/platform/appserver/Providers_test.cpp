// The provider layer as a client sees it, once in-process (port 0) and once
// through a real server on loopback: typed packets, fetch cursors, applying
// deltas with their all-or-nothing rules, procedures and functions.

#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace aq;
using aq::test::TestDb;

namespace {

enum class Kind { Local, Socket };

class Providers : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::Socket) {
            server = std::make_unique<test::TestServer>(db);
            conn = server->connect();
        } else {
            conn = std::make_unique<LocalConnection>(db.location());
        }
        ASSERT_EQ(TestDb::loginAdmin(*conn), QStringLiteral("0"));
    }

    int count(const QString& sql) { return db.scalar(sql).toInt(); }

    static FieldDef field(const char* name, FieldType type, bool key = false) {
        FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        f.inKey = key;
        return f;
    }
    static QList<FieldDef> groupFields() {
        return {field("sgGroupCode", FieldType::String, true), field("sgGroupName", FieldType::String),
                field("sgGroupParent", FieldType::String)};
    }
    static DeltaRow insert(const Row& values) { return DeltaRow{RowState::Inserted, {}, values, {}}; }
    static Row group(const char* code, const char* name) {
        return {QString::fromLatin1(code), QString::fromUtf8(name), QStringLiteral("1")};
    }

    TestDb db;
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<ProviderConnection> conn;
};

const QString kCom = QStringLiteral("dCom");

} // namespace

TEST_P(Providers, EmptyResultStillCarriesTypedFields) {
    const DataPacket p = conn->open(QStringLiteral("dCom4"), QStringLiteral("SELECT * FROM SY_MonthCheck WHERE 1 = 0"), {});
    EXPECT_TRUE(p.rows.isEmpty());
    EXPECT_FALSE(p.more());
    QHash<QString, FieldDef> byName;
    for (const FieldDef& f : p.fields)
        byName.insert(f.name, f);
    ASSERT_EQ(byName.size(), 13);
    EXPECT_EQ(byName[QStringLiteral("RecNo")].type, FieldType::AutoInc);
    EXPECT_TRUE(byName[QStringLiteral("RecNo")].inKey);
    EXPECT_EQ(byName[QStringLiteral("CompCode")].type, FieldType::String);
    EXPECT_EQ(byName[QStringLiteral("CompCode")].size, 20);
    EXPECT_TRUE(byName[QStringLiteral("CompCode")].required);
    EXPECT_EQ(byName[QStringLiteral("YearMonth")].type, FieldType::Integer);
    EXPECT_EQ(byName[QStringLiteral("BeginDate")].type, FieldType::DateTime);
    EXPECT_EQ(byName[QStringLiteral("IsStart")].type, FieldType::Boolean);
    EXPECT_EQ(byName[QStringLiteral("CheckUser")].size, 50);
}

TEST_P(Providers, RowsComeInPacketsThroughACursor) {
    const int total = count(QStringLiteral("SELECT COUNT(*) FROM SY_Func"));
    DataPacket p = conn->open(QStringLiteral("dSY_Functions"),
                              QStringLiteral("SELECT sfFunCode, sfFunName FROM SY_Func WHERE sfFunCode > :min ORDER BY sfFunCode"),
                              {{QStringLiteral("min"), 0}}, 50);
    ASSERT_EQ(p.rows.size(), 50);
    ASSERT_TRUE(p.more());
    int seen = int(p.rows.size());
    int last = p.rows.last()[0].toInt();
    // Writes on the same connection, committed and rolled back, leave the
    // open cursor intact.
    conn->execute(kCom, QStringLiteral("UPDATE SY_Groups SET sgDesc = 'x' WHERE sgGroupCode = '1'"), {});
    Delta failing{QStringLiteral("SY_Groups"), groupFields(), {insert(group("admin", "dup"))}, {}};
    EXPECT_FALSE(conn->applyUpdates(kCom, failing, 0).ok());
    while (p.more()) {
        p = conn->fetchMore(p.cursor, 50);
        ASSERT_FALSE(p.rows.isEmpty());
        EXPECT_GT(p.rows.first()[0].toInt(), last);
        last = p.rows.last()[0].toInt();
        seen += int(p.rows.size());
    }
    EXPECT_EQ(seen, total);
    // A closed cursor is gone.
    const DataPacket q = conn->open(kCom, QStringLiteral("SELECT sfFunCode FROM SY_Func"), {}, 10);
    conn->closeCursor(q.cursor);
    EXPECT_THROW(conn->fetchMore(q.cursor, 10), ServerError);
}

TEST_P(Providers, MoneyIsExactThroughWireAndDatabase) {
    const char* values[] = {"99999999999.9999", "-0.0001", "12345.6789", "0.1", "-7654321.5"};
    for (const char* v : values) {
        SCOPED_TRACE(v);
        const Decimal d = Decimal::fromString(QString::fromLatin1(v));
        conn->execute(QStringLiteral("dSY_ParamGroups"), QStringLiteral("UPDATE SY_Params SET TM_MinusAdv = :v WHERE RecNo = 1"),
                      {{QStringLiteral("v"), QVariant::fromValue(d)}});
        const DataPacket p =
            conn->open(QStringLiteral("dSY_ParamGroups"), QStringLiteral("SELECT TM_MinusAdv, RecNo FROM SY_Params"), {});
        ASSERT_EQ(p.fields[0].type, FieldType::Decimal);
        ASSERT_EQ(p.rows.size(), 1);
        EXPECT_EQ(p.rows[0][0].value<Decimal>(), d);
        // And through an apply, with the old value checked exactly.
        const Decimal next = d + Decimal::fromUnits(1);
        Delta delta{QStringLiteral("SY_Params"), p.fields, {}, {}};
        delta.fields[1].inKey = true;
        delta.rows.append(DeltaRow{RowState::Modified, p.rows[0], {QVariant::fromValue(next), 1}, {true, false}});
        const ApplyResult r = conn->applyUpdates(QStringLiteral("dSY_ParamGroups"), delta, 0);
        ASSERT_TRUE(r.ok()) << r.errors.first().message.toStdString();
        const DataPacket after =
            conn->open(QStringLiteral("dSY_ParamGroups"), QStringLiteral("SELECT TM_MinusAdv FROM SY_Params"), {});
        EXPECT_EQ(after.rows[0][0].value<Decimal>(), next);
    }
}

TEST_P(Providers, AmountsTheDatabaseWouldRoundAreRefused) {
    // 19 significant digits: NUMERIC(19,4) on PostgreSQL holds it; SQLite
    // would keep it as a float, so the server refuses it there.
    const Decimal big = Decimal::fromString(u"123456789012345.6789");
    auto write = [&] {
        conn->execute(QStringLiteral("dSY_ParamGroups"), QStringLiteral("UPDATE SY_Params SET TM_MinusAdv = :v"),
                      {{QStringLiteral("v"), QVariant::fromValue(big)}});
    };
    if (db.isPostgres()) {
        write();
        const DataPacket p = conn->open(kCom, QStringLiteral("SELECT TM_MinusAdv FROM SY_Params"), {});
        EXPECT_EQ(p.rows[0][0].value<Decimal>(), big);
    } else {
        EXPECT_THROW(write(), ServerError);
    }
}

TEST_P(Providers, ApplyInsertsUpdatesAndDeletesByKey) {
    Delta d{QStringLiteral("SY_Groups"), groupFields(), {insert(group("g1  ", "甲")), insert(group("g2", "乙"))}, {}};
    ApplyResult r = conn->applyUpdates(QStringLiteral("dSY_Groups2"), d, 0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.applied, 2);
    // Codes are stored without trailing blanks and compare case-insensitively.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = 'G1'")), 1);

    Delta m{QStringLiteral("SY_Groups"), groupFields(), {}, {}};
    m.rows.append(DeltaRow{RowState::Modified, group("g1", "甲"), group("g1", "甲组"), {false, true, false}});
    m.rows.append(DeltaRow{RowState::Deleted, group("g2", "乙"), {}, {}});
    r = conn->applyUpdates(QStringLiteral("dSY_Groups2"), m, 0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sgGroupName FROM SY_Groups WHERE sgGroupCode = 'g1'")).toString(),
              QStringLiteral("甲组"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = 'g2'")), 0);

    // Changed meanwhile by someone else: the old value no longer matches.
    r = conn->applyUpdates(QStringLiteral("dSY_Groups2"), m, -1);
    ASSERT_EQ(r.errors.size(), 2);
    EXPECT_EQ(r.errors[0].row, 0);
    EXPECT_EQ(r.errors[0].table, QStringLiteral("SY_Groups"));
}

TEST_P(Providers, MaxErrorsDecidesBetweenPartialAndNothing) {
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups"));
    // Row 1 collides with the seeded group "admin".
    Delta d{QStringLiteral("SY_Groups"), groupFields(),
            {insert(group("a1", "x")), insert(group("ADMIN", "dup")), insert(group("a3", "y"))}, {}};

    ApplyResult r = conn->applyUpdates(kCom, d, 0);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].row, 1);
    EXPECT_TRUE(r.errors[0].message.contains(QStringLiteral("Key violation"))) << r.errors[0].message.toStdString();
    EXPECT_EQ(r.applied, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups")), before);

    r = conn->applyUpdates(kCom, d, 1);
    EXPECT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.applied, 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups")), before + 2);
}

TEST_P(Providers, DetailsAreWrittenWholeAndNeverWithoutTheirMaster) {
    const QList<FieldDef> rights{field("sgfGroupCode", FieldType::String, true), field("sgfFunCode", FieldType::Integer, true)};
    auto right = [](const char* g, int code) { return DeltaRow{RowState::Inserted, {}, {QString::fromLatin1(g), code}, {}}; };
    auto countRights = [&] { return count(QStringLiteral("SELECT COUNT(*) FROM SY_GroupFunc WHERE sgfGroupCode LIKE 'd%'")); };

    // A detail row fails: the whole detail delta is left out.
    Delta d{QStringLiteral("SY_Groups"), groupFields(), {insert(group("d1", "x"))}, {}};
    d.details.append(Delta{QStringLiteral("SY_GroupFunc"), rights, {right("d1", 1001), right("d1", 1001)}, {}});
    ApplyResult r = conn->applyUpdates(kCom, d, 0);
    EXPECT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].table, QStringLiteral("SY_GroupFunc"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = 'd1'")), 0);
    r = conn->applyUpdates(kCom, d, -1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = 'd1'")), 1);
    EXPECT_EQ(countRights(), 0);

    // The master row fails: no detail row is written, each is reported.
    Delta m{QStringLiteral("SY_Groups"), groupFields(), {insert(group("d1", "again"))}, {}};
    m.details.append(Delta{QStringLiteral("SY_GroupFunc"), rights, {right("d1", 1002), right("d1", 1003)}, {}});
    r = conn->applyUpdates(kCom, m, -1);
    EXPECT_EQ(r.errors.size(), 3);
    EXPECT_EQ(countRights(), 0);

    Delta ok{QStringLiteral("SY_Groups"), groupFields(), {insert(group("d2", "y"))}, {}};
    ok.details.append(Delta{QStringLiteral("SY_GroupFunc"), rights, {right("d2", 1002), right("d2", 1003)}, {}});
    r = conn->applyUpdates(kCom, ok, 0);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.applied, 3);
    EXPECT_EQ(countRights(), 2);
}

TEST_P(Providers, AFailureAtAnyRowLeavesNothingBehind) {
    // Walk the failing row through the master rows and the detail rows; with
    // maxErrors 0 the database must look as before every time.
    const QList<FieldDef> rights{field("sgfGroupCode", FieldType::String, true), field("sgfFunCode", FieldType::Integer, true)};
    auto snapshot = [&] {
        return QStringLiteral("%1/%2").arg(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups")))
            .arg(count(QStringLiteral("SELECT COUNT(*) FROM SY_GroupFunc")));
    };
    const QString before = snapshot();
    const int masters = 3, details = 3;
    for (int failing = 0; failing < masters + details; ++failing) {
        SCOPED_TRACE(failing);
        Delta d{QStringLiteral("SY_Groups"), groupFields(), {}, {}};
        Delta lines{QStringLiteral("SY_GroupFunc"), rights, {}, {}};
        for (int i = 0; i < masters; ++i) {
            Row r = group(qPrintable(QStringLiteral("w%1").arg(i)), "w");
            if (i == failing)
                r[0] = QVariant(); // a null key: the database refuses the row
            d.rows.append(insert(r));
        }
        for (int i = 0; i < details; ++i) {
            Row r{QStringLiteral("w0"), 1001 + i};
            if (masters + i == failing)
                r[0] = QVariant();
            lines.rows.append(DeltaRow{RowState::Inserted, {}, r, {}});
        }
        d.details.append(lines);
        const ApplyResult result = conn->applyUpdates(kCom, d, 0);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.applied, 0);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_P(Providers, NamesInADeltaAreCheckedNeverPasted) {
    const int users = count(QStringLiteral("SELECT COUNT(*) FROM SY_Users"));
    Delta bad{QStringLiteral("SY_Groups; DELETE FROM SY_Users"), groupFields(), {insert(group("x", "x"))}, {}};
    EXPECT_THROW(conn->applyUpdates(kCom, bad, 0), ServerError);
    Delta view{QStringLiteral("V_Users"), groupFields(), {insert(group("x", "x"))}, {}};
    EXPECT_THROW(conn->applyUpdates(kCom, view, 0), ServerError);
    // An unknown field name is not written at all.
    Delta field{QStringLiteral("SY_Groups"), groupFields(), {insert(group("f1", "x"))}, {}};
    field.fields[2].name = QStringLiteral("sgGroupParent) VALUES ('a','b','c'); DELETE FROM SY_Users; --");
    EXPECT_TRUE(conn->applyUpdates(kCom, field, 0).ok());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Users")), users);
    EXPECT_THROW(conn->open(QStringLiteral("dCom; drop"), QStringLiteral("SELECT 1"), {}), ServerError);
    // A client statement cannot reach other files on the server's machine.
    const QString other = QDir::temp().filePath(QStringLiteral("aq-attach-%1.db").arg(QCoreApplication::applicationPid()));
    EXPECT_THROW(conn->execute(kCom, QStringLiteral("ATTACH DATABASE '%1' AS other").arg(other), {}), ServerError);
    EXPECT_FALSE(QFile::exists(other));
}

TEST_P(Providers, ProceduresAndFunctionsByName) {
    const CallResult rights = conn->callProcedure(QStringLiteral("SY_GetUserFuncList"), {QStringLiteral("admin")});
    EXPECT_EQ(rights.data.rows.size(), count(QStringLiteral("SELECT COUNT(*) FROM SY_Func")));
    EXPECT_EQ(rights.data.fields[0].name, QStringLiteral("sfFunCode"));

    const QDate today = QDate::currentDate();
    EXPECT_EQ(conn->callFunction(QStringLiteral("Dbo.SY_GetCurrMonth"), {QStringLiteral("00")}).toInt(),
              today.year() * 100 + today.month());

    try {
        conn->callProcedure(QStringLiteral("SY_DelGroup"), {QStringLiteral("Admin")});
        ADD_FAILURE() << "the administrators' group was deleted";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("proc"));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = 'admin'")), 1);
    EXPECT_THROW(conn->callProcedure(QStringLiteral("SY_GetUserFuncList"), {}), ServerError);
    EXPECT_THROW(conn->callProcedure(QStringLiteral("NoSuchProc"), {}), ServerError);

    // Month periods: close the current one, reopen it.
    const int period = today.year() * 100 + today.month();
    const QVariantList close{QStringLiteral("00"), period, QStringLiteral("admin"), QString(), QString(), 1};
    conn->callProcedure(QStringLiteral("SY_SetMonthCheck"), close);
    EXPECT_EQ(count(QStringLiteral("SELECT IsCheck FROM SY_MonthCheck WHERE CompCode = '00'")), 1);
    EXPECT_THROW(conn->callProcedure(QStringLiteral("SY_SetMonthCheck"), close), ServerError);
    conn->callProcedure(QStringLiteral("SY_SetMonthCheck"), {QStringLiteral("00"), period, QStringLiteral("admin"), QString(), 0});
    EXPECT_EQ(count(QStringLiteral("SELECT IsCheck FROM SY_MonthCheck WHERE CompCode = '00'")), 0);
}

TEST_P(Providers, PortableSqlFunctionsAgreeOnBothBackends) {
    const DataPacket p = conn->open(
        kCom, QStringLiteral("SELECT year(getdate()) AS y, month(getdate()) AS m, date_text(getdate()) AS d, "
                             "date_text(add_days(BeginDate, 1)) AS n FROM SY_MonthCheck"),
        {});
    ASSERT_EQ(p.rows.size(), 1);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(p.rows[0][0].toInt(), today.year());
    EXPECT_EQ(p.rows[0][1].toInt(), today.month());
    EXPECT_EQ(p.rows[0][2].toString(), today.toString(Qt::ISODate));
    EXPECT_EQ(p.rows[0][3].toString(), QDate(today.year(), today.month(), 2).toString(Qt::ISODate));
}

TEST_P(Providers, GetCustDatasRunsItsStatements) {
    QVariantList out;
    QVariant n = conn->callMethod(QStringLiteral("GetCustDatas"),
                                  {QStringLiteral("SELECT suUserCode FROM SY_Users WHERE suUserCode = 'admin'"),
                                   QStringLiteral("SELECT sfFunCode FROM SY_Func WHERE sfFunCode < 100"), QString()},
                                  &out);
    EXPECT_EQ(n.toInt(), 2);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].value<DataPacket>().rows.size(), 1);
    EXPECT_EQ(out[1].value<DataPacket>().rows.size(), 10);
    EXPECT_TRUE(out[2].isNull());
    n = conn->callMethod(QStringLiteral("GetCustDatas"),
                         {QStringLiteral("SELECT suUserCode FROM SY_Users WHERE 1 = 0"), QString(), QString()}, &out);
    EXPECT_EQ(n.toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Connections, Providers, ::testing::Values(Kind::Local, Kind::Socket),
                         [](const auto& param) { return param.param == Kind::Local ? "InProcess" : "Socket"; });
