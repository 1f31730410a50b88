// The per-role sweep: every procedure and function the server registers and
// every statement the catalogue declares, called the way a client sends them
// by three roles that must be refused what is not theirs:
//
//   nobody   an operator of the head company holding no right at all;
//   branch   the administrator of a branch company: every right, but only its
//            own company, naming the head company's rows;
//   cashier  a cashier of the head company holding every right of the counter
//            but those of acting for other cashiers, naming another
//            cashier's charge and bills.
//
// A procedure is called with each argument set a short search finds: one
// slot at a time takes each of the role's values (the head company's keys,
// a row number, today, the other cashier's code, charge and bill), kept
// when it gets the call further (an argument error, then a refusal of the
// procedure's own, then a rights refusal, then an answer). A statement is
// run with its declared parameters bound the same way.
//
// What each role gets answered is listed below, each with why it may be; an
// answer not listed fails the test, so a new procedure or statement either
// refuses these roles or says here why it need not. AQ_SWEEP_PRINT=1 prints
// every outcome, the calls that could not be made to answer included.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/catalog/StatementCatalog.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestStatements.h"

#include <QDate>
#include <QSet>
#include <cstdio>
#include <gtest/gtest.h>

using namespace aq;
using aq::test::TestDb;

namespace sweep_test {

const QString kPw = QStringLiteral("sweep-pw");
// The head company's customer and its meter (the month rows' meter).
const QString kCustomer = QStringLiteral("HQ001");
const QString kMeter = QStringLiteral("HQ001-M");

QString u(const char* s) { return QString::fromUtf8(s); }

// How far a call got: refused for its arguments, refused by the procedure's
// own rules (not found, wrong state), refused for rights or company,
// answered with nothing of another's, answered with another's.
enum class Reach { Args = 0, Proc = 1, Auth = 2, Own = 3, Foreign = 4 };

// One call's outcome: "ok" or the refusal's code, and what it answered.
struct Call {
    QString code;
    DataPacket data;
    QVariant value;
};

// What may answer each role, and why. A name is "proc NAME/N" or
// "func NAME/N" (lower case, N arguments, -1 any) or "open NAME" / "exec NAME".
struct Allowed {
    const char* name;
    const char* why;
};

// An operator without rights: what the login and the session's own upkeep
// read, and lookups of names and codes that show no customer, charge or
// reading (the login writes them into every operator's cache files).
const Allowed kNobody[] = {
    {"func sy_getcurrmonth/1", "the login reads its company's current period"},
    {"proc sy_getuserfunclist/1", "the login reads the operator's own rights"},
    {"proc sy_runpage/2", "a page answers only what its calls answer, each under its own rights"},
    {"proc sy_areatree/2", "company, area and book names, the login's cache"},
    {"proc sy_areatree/3", "company, area and book names, the login's cache"},
    {"proc sy_subareatree/1", "sub-area names of a company the session works in"},
    {"proc sy_subareatree/2", "sub-area names of a company the session works in"},
    {"proc sy_companyusertree/1", "operator names, as Cache.SY_Users"},
    {"proc sy_companyusertree/2", "operator names, as Cache.SY_Users"},
    {"open BK_Flags.forRun", "a bank's answer codes"},
    {"open BK_FormatIn.forRun", "a bank's return file layout"},
    {"open BK_FormatOut.forRun", "a bank's collection file layout"},
    {"open CH.types", "the other-fee types"},
    {"open CH_LateFees", "the late-fee types"},
    {"open CH_WRLevels", "the published tiered prices"},
    {"open CK.inBillTypes", "stock bill kinds"},
    {"open CK.outBillTypes", "stock bill kinds"},
    {"open CM.customerTypes", "customer types"},
    {"open CM_Files.count", "a count of customers, no customer's data"},
    {"open Cache.BK_Banks", "login cache: banks"},
    {"open Cache.CH_PRKinds", "login cache: sewage kinds"},
    {"open Cache.CH_WRKinds", "login cache: water-use kinds"},
    {"open Cache.CH_WRLevels", "login cache: tiered prices"},
    {"open Cache.CM_Caliber", "login cache: calibers"},
    {"open Cache.CM_Derate", "login cache: customer types"},
    {"open Cache.CM_SubArea", "login cache: sub-areas"},
    {"open Cache.CM_Suppliers", "login cache: suppliers"},
    {"open Cache.PR_AuditType", "login cache: approval kinds"},
    {"open Cache.PR_Flows", "login cache: project flows"},
    {"open Cache.PR_MaterialType", "login cache: material types"},
    {"open Cache.PR_NodesFrom", "login cache: project steps"},
    {"open Cache.PR_States", "login cache: project states"},
    {"open Cache.RE_Cycle", "login cache: reading cycles"},
    {"open Cache.RE_Novels", "login cache: abnormality kinds"},
    {"open Cache.RE_Sources", "login cache: water sources"},
    {"open Cache.RE_States", "login cache: reading states"},
    {"open Cache.SY_Users", "login cache: operator names"},
    {"open Cache.TM_Toll", "login cache: pay kinds"},
    {"open Cache.V_AreaBooks", "login cache: book names"},
    {"open Cache.V_IDType", "login cache: identity document kinds"},
    {"open Cache.V_RE_Range", "login cache: readers' books"},
    {"open Cache.V_Recorder", "login cache: meter readers"},
    {"open Cache.V_Toller", "login cache: cashiers"},
    {"open Cache.V_Worker", "login cache: field workers"},
    {"open PR.appendTypes", "attachment kinds"},
    {"open PR.chargeTypeList", "project charge types"},
    {"open PR.ckInfo", "warehouse names"},
    {"open PR.materialByCode", "the material catalogue"},
    {"open PR.materialTypes", "material types"},
    {"open PR.nodeForms", "project step forms"},
    {"open PR.states", "project states"},
    {"open Picker.groups", "group names"},
    {"open Picker.operators", "operator names"},
    {"open RP_Params.ofReport", "the report menus built at login"},
    {"open RP_Reports.byName", "the report menus built at login"},
    {"open RP_Reports.funCodesOfType", "the report menus built at login"},
    {"open RP_Reports.ofType", "the report menus built at login"},
    {"open RP_Type.children", "the report menus built at login"},
    {"open RP_Type.name", "the report menus built at login"},
    {"open RP_Type.subtypes", "the report menus built at login"},
    {"open RP_Type.under", "the report menus built at login"},
    {"open SY_Company", "company names, the login's company chooser"},
    {"open SY_Company.choices", "company names, the login's company chooser"},
    {"open SY_Company.one", "the session's own company"},
    {"open SY_MonthCheck.current", "the session company's current period, read at login"},
    {"open SY_MonthCheck.design", "no rows: the period's fields"},
    {"open SY_MonthCheck.open", "the session company's open months, as the current period: no customer or money data"},
    {"open SY_Params", "the system parameters every window reads"},
    {"open SY_Reports.body", "a print layout"},
    {"open SY_Reports.ofForm", "print layouts of a window"},
    {"open SY_Versions.type", "the version kind, read at login"},
    {"open ServerDate", "the server's date, read at login"},
    {"open TM_VATNO.ofCompany", "the session company's VAT number range, no bill"},
    {"open Tariffs.LateFeeList", "late-fee type names"},
    {"open V_AreaBooks", "book names"},
    {"open V_RP_Params.ofReport", "the report menus built at login"},
    {"open V_Users", "operator names and groups"},
    {"open V_Users.enabled", "operator names"},
    {"open V_Users.one", "the login reads its own operator"},
    {"open WSRange.books", "book names of the session's company"},
    {"open WSRange.subAreas", "sub-area names of the session's company"},
};

// A branch company's administrator naming the head company's rows: names
// and codes every company shares, and answers the sweep's values only seem
// to name (an unknown key answered with the rule's default).
const Allowed kBranch[] = {
    {"open Cache.SY_Users", "operator names of every company, for showing who recorded a row"},
    {"open Cache.V_AreaBooks", "book names of every company, for showing rows"},
    {"open V_AreaBooks", "book names of every company, for showing rows"},
    {"open SY_Company", "company names"},
    {"open SY_Company.choices", "company names"},
    {"open V_Users.enabled", "operator names"},
    {"func cm_getbookpage/1", "an unknown book's first reading order"},
    {"func cm_getmeterno/1", "a customer not yet stored: its number proposed as the meter's"},
    {"func pr_getauditno/2", "the day's next project number; the operator argument names no one's data"},
    {"func pr_getbalanceno/2", "the day's next project number"},
    {"func pr_getbudgetno/2", "the day's next project number"},
    {"func pr_getcheckno/2", "the day's next project number"},
    {"func pr_getinstalleno/2", "the day's next project number"},
    {"func pr_getprospectno/2", "the day's next project number"},
    {"func pr_getrequistedno/2", "the day's next project number"},
    {"proc re_recordplan/5", "the reading progress of the reader's own books (none): a row of zeros"},
    {"proc sy_getgroupfuncall/2", "the function list with a group's ticks (rights administration)"},
    {"proc sy_getuserfuncs/2", "the function list with an operator's ticks (rights administration)"},
    {"proc tm_getbillnostate/3", "a number's state in the session's own company"},
    {"proc tm_getbilltotail/4", "number statistics of the session's own company"},
    {"proc tm_setinvcount/4", "number statistics of the session's own company"},
};

// A cashier naming another cashier's charge and bills: what the counter's
// cashiers share (operator names, number states of the company, the bank
// runs' history) and answers the sweep's values only seem to name.
const Allowed kCashier[] = {
    {"open Cache.SY_Users", "operator names"},
    {"open Cache.V_Toller", "cashier names"},
    {"open Picker.operators", "operator names"},
    {"open V_Users", "operator names"},
    {"open V_Users.enabled", "operator names"},
    {"open V_Users.one", "operator names"},
    {"proc sy_areatree/2", "company, area and book names; the operator argument is not used"},
    {"proc sy_areatree/3", "company, area and book names; the operator argument is not used"},
    {"proc sy_companyusertree/1", "operator names"},
    {"proc sy_companyusertree/2", "operator names"},
    {"open TM_BillDetail", "the bill dialog shows the bills of a charge it prints (print right 5003004); the "
                           "bill office lists only one's own without 5001009"},
    {"open BK_History.bills", "the bank runs' history, one per company, kept by the bank's operators"},
    {"open BK_History.charge", "the bank runs' history, one per company, kept by the bank's operators"},
    {"func tm_islastone/2", "whether a deduction is the customer's last; the charge number given names no row"},
    {"proc tm_getbillnostate/3", "a number's state in the company: numbers are the company's, not a cashier's"},
    {"proc tm_getbilltotail/4", "number statistics of the company; the operator argument is not used"},
    {"proc tm_setinvcount/4", "number statistics of the company; the operator argument is not used"},
};

class SecuritySweep : public ::testing::Test {
protected:
    void SetUp() override {
        test::declareTestStatements();
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        test::addCompany(db, u("01"), first);
        // The head company's rows: an area and a book, a customer with a
        // meter and two month rows of it.
        db.exec(u("INSERT INTO CM_Area (AreaCode, AreaName, CompCode) VALUES ('HQA', '总部片区', '00')"));
        db.exec(u("INSERT INTO CM_Books (AreaCode, BookCode, BookName) VALUES ('HQA', 'HQB', '总部册')"));
        test::addCustomer(db, kCustomer, u("00"), "50");
        db.exec(u("UPDATE CM_Files SET AreaBook = 'HQA-HQB', AccName = '户主', Accounts = '6222000000000000' "
                  "WHERE CustID = :c"),
                {{u("c"), kCustomer}});
        db.exec(u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, WRKinds, "
                  "WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, LevelCode, "
                  "MeterName) VALUES (:m, :c, 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 0, 4, 0, 0, '1', '', "
                  "'', '', '')"),
                {{u("m"), kMeter}, {u("c"), kCustomer}, {u("d"), QDateTime(first, QTime())}});
        const int month = test::addWaterRow(db, kCustomer, u("00"), "30.00");
        test::addWaterRow(db, kCustomer, u("00"), "20.00");
        test::addGroupWith(db, u("badmin"), u("管理"), u("SELECT sfFunCode FROM SY_Func"));
        // The counter's rights (module 5), but not acting for other cashiers.
        test::addGroupWith(db, u("cashiers"), u("收费"),
                           u("SELECT sfFunCode FROM SY_Func WHERE (sfFunCode >= 5000 AND sfFunCode < 6000 OR "
                             "sfFunCode >= 5000000 AND sfFunCode < 6000000) AND sfFunCode NOT IN (5001009, 5011003, "
                             "5013003)"));
        addOperator(u("nobody"), u("00"), {});
        addOperator(u("branchadm"), u("01"), {u("badmin")});
        addOperator(u("casha"), u("00"), {u("cashiers")});
        addOperator(u("cashb"), u("00"), {u("cashiers")});
        // Cashier A's charge of the first month row, its bill printed (a
        // branch company's bill row first, so that A's is not row 1).
        db.exec(u("INSERT INTO TM_BillDetail (ChargeID, BillType, CompCode, SumTotail) VALUES ('X0', 0, '01', 0)"));
        auto a = session(u("casha"));
        const test::PrintedBill printed = test::chargeAndPrint(*a, u("casha"), kCustomer, month, u("30"), 4321, u("sweep"));
        charge = printed.charge;
        bill = printed.bill;
        ASSERT_FALSE(charge.isEmpty());
        ASSERT_NE(bill, 0);
    }

    void addOperator(const QString& code, const QString& company, const QStringList& groups) {
        test::addGroupedOperator(db, code, company, kPw, groups);
    }

    std::unique_ptr<LocalConnection> session(const QString& user) {
        auto c = std::make_unique<LocalConnection>(db.location());
        EXPECT_EQ(TestDb::login(*c, user, kPw), u("0")) << user.toStdString();
        return c;
    }

    // The values a role tries in each slot: the head company's keys, row
    // numbers, today, the other cashier's code, charge and bill, its own code.
    QVariantList values(const QString& self) const {
        return {QVariant(), u("00"), 1, 0, QDate::currentDate().toString(Qt::ISODate), kCustomer, kMeter, u("HQA"),
                u("HQA-HQB"), u("casha"), charge, bill, self};
    }

    static Call callOf(const std::function<void(Call&)>& call) {
        Call c;
        try {
            call(c);
            c.code = u("ok");
        } catch (const ServerError& e) {
            c.code = e.code();
        } catch (const ConnectionLost&) {
            c.code = u("lost");
        }
        return c;
    }

    // What makes an answer another's: the role's foreign values in the
    // arguments, or another's rows in what came back.
    using Foreign = std::function<bool(const QVariantList& args, const Call& call)>;

    static Reach reachOf(const Call& c, const QVariantList& args, const Foreign& foreign) {
        if (c.code == u("ok"))
            return foreign(args, c) ? Reach::Foreign : Reach::Own;
        if (c.code == u("auth") || c.code == u("session"))
            return Reach::Auth;
        if (c.code == u("args"))
            return Reach::Args;
        return Reach::Proc;
    }

    // Every registered body, its arguments searched one slot at a time for
    // an answer with something of another's.
    QMap<QString, QString> sweepProcedures(ProviderConnection& c, const QString& self, const Foreign& foreign) {
        QMap<QString, QString> out;
        const QVariantList tried = values(self);
        for (const server::Registry::Entry& e : server::Registry::standard().entries()) {
            const int n = e.argCount < 0 ? 0 : e.argCount;
            const auto call = [&](const QVariantList& args) {
                return callOf([&](Call& r) {
                    if (e.function) {
                        r.value = c.callFunction(e.name, args);
                    } else {
                        const CallResult result = c.callProcedure(e.name, args);
                        r.data = result.data;
                        r.value = result.returnValue;
                    }
                });
            };
            // The best of every slot holding the same value, then one slot
            // at a time.
            QVariantList args(n);
            Call best = call(args);
            Reach reach = reachOf(best, args, foreign);
            for (qsizetype k = 1; k < tried.size() && n > 0 && reach != Reach::Foreign; ++k) {
                const QVariantList same(n, tried[k]);
                const Call got = call(same);
                const Reach r = reachOf(got, same, foreign);
                if (r > reach) {
                    best = got;
                    reach = r;
                    args = same;
                }
            }
            for (int i = 0; i < std::min(n, 12) && reach != Reach::Foreign; ++i) {
                for (const QVariant& v : tried) {
                    QVariantList next = args;
                    next[i] = v;
                    const Call got = call(next);
                    const Reach r = reachOf(got, next, foreign);
                    if (r > reach) {
                        best = got;
                        reach = r;
                        args = next;
                        if (reach == Reach::Foreign)
                            break;
                    }
                }
            }
            QString shown = reach == Reach::Foreign ? u("ok") : reach == Reach::Own ? u("own") : best.code;
            if (qEnvironmentVariableIntValue("AQ_SWEEP_PRINT") == 1) {
                QStringList texts;
                for (const QVariant& a : args)
                    texts << (a.isNull() ? u("null") : a.toString());
                shown += u("\t(") + texts.join(u(", ")) + u(") rows ") + QString::number(best.data.rows.size()) +
                         u(" value ") + best.value.toString().left(30);
            }
            out.insert((e.function ? u("func ") : u("proc ")) + e.name + u'/' + QString::number(e.argCount), shown);
        }
        return out;
    }

    // Every declared statement (the tests' own left out), its parameters
    // bound by type: a company as the head company, a number as 1, a date
    // as today, a text as `text` gives for its (lower-case) name. A select answers when `shows` says its
    // rows show what the role may not see; a command when it changes a row.
    QMap<QString, QString> sweepStatements(ProviderConnection& c, const std::function<QVariant(const QString&)>& text,
                                           const std::function<bool(const DataPacket&)>& shows) {
        QMap<QString, QString> out;
        for (const statements::Statement* s : statements::Catalogue::instance().all()) {
            if (s->name.startsWith(u("Test.")) || s->name.startsWith(u("Bench.")))
                continue;
            QVariantMap params;
            for (const statements::Param& p : s->params) {
                switch (p.type) {
                case statements::ParamType::Company: params.insert(p.name, u("00")); break;
                case statements::ParamType::Int:
                case statements::ParamType::Decimal:
                case statements::ParamType::Float: params.insert(p.name, 1); break;
                case statements::ParamType::Bool: params.insert(p.name, 0); break;
                case statements::ParamType::Date: params.insert(p.name, QDate::currentDate()); break;
                case statements::ParamType::DateTime: params.insert(p.name, QDateTime::currentDateTime()); break;
                case statements::ParamType::Blob: params.insert(p.name, QByteArray("x")); break;
                default: params.insert(p.name, text(p.name.toLower())); break;
                }
            }
            if (s->kind == statements::Kind::Command) {
                Call r = callOf([&](Call& into) { into.value = c.execute(s->name, params); });
                if (r.code == u("ok") && r.value.toLongLong() == 0)
                    r.code = u("nothing");
                out.insert(u("exec ") + s->name, r.code);
            } else {
                Call r = callOf([&](Call& into) { into.data = fetchRest(c, c.open(s->name, params, -1)); });
                if (r.code == u("ok") && !shows(r.data))
                    r.code = u("nothing");
                out.insert(u("open ") + s->name, r.code);
            }
        }
        return out;
    }

    // Checks a role's answers against its list; prints them all on request.
    static void judge(const char* role, const QMap<QString, QString>& outcomes, const QList<Allowed>& allowed) {
        QSet<QString> may;
        for (const Allowed& a : allowed)
            may.insert(QString::fromLatin1(a.name));
        const bool print = qEnvironmentVariableIntValue("AQ_SWEEP_PRINT") == 1;
        QStringList answered;
        for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it) {
            if (print)
                std::printf("%s\t%s\t%s\n", role, qPrintable(it.key()), qPrintable(it.value()));
            if (it.value() == u("ok") || it.value().startsWith(u("ok\t")))
                answered << it.key();
        }
        for (const QString& name : std::as_const(answered))
            EXPECT_TRUE(may.contains(name)) << role << " is answered by " << name.toStdString();
        std::printf("[ sweep    ] %s: %d of %d calls answer (%s)\n", role, int(answered.size()), int(outcomes.size()),
                    qPrintable(answered.join(u", ")));
    }

    TestDb db;
    QString charge;
    qint64 bill = 0;
};

// Head-office data in a packet: a company column holding the head company.
bool showsHeadOffice(const DataPacket& p) {
    QList<int> columns;
    for (int i = 0; i < p.fields.size(); ++i) {
        const QString n = p.fields[i].name.toLower();
        if (n == u("compcode") || n == u("companycode") || n == u("cocompanycode") || n == u("sucomanycode"))
            columns << i;
    }
    for (const Row& r : p.rows)
        for (int i : std::as_const(columns))
            if (r.value(i).toString().trimmed() == u("00"))
                return true;
    return false;
}

// The head company's key a text parameter names.
QVariant headOfficeKey(const QString& name) {
    if (name.contains(u("cust")) || name == u("master"))
        return kCustomer;
    if (name.contains(u("meter")))
        return kMeter;
    if (name.contains(u("book")))
        return u("HQA-HQB");
    if (name.contains(u("area")))
        return u("HQA");
    return u("00");
}

// Whether an answer says anything: rows, or a value that is not empty, 0
// or false (what a procedure answers for a key it does not show).
bool carriesSomething(const Call& call) {
    if (!call.data.rows.isEmpty())
        return true;
    const QVariant& v = call.value;
    if (v.isNull() || !v.isValid())
        return false;
    const QString t = v.toString().trimmed();
    return !t.isEmpty() && t != u("0") && t.compare(u("false"), Qt::CaseInsensitive) != 0;
}

// Another cashier's work in a packet: a value naming cashier A.
bool showsCashierA(const DataPacket& p) {
    for (const Row& r : p.rows)
        for (const QVariant& v : r)
            if (v.toString().trimmed().compare(u("casha"), Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

TEST_F(SecuritySweep, AnOperatorWithoutRightsIsAnsweredOnlyWhatTheLoginNeeds) {
    auto c = session(u("nobody"));
    QMap<QString, QString> outcomes = sweepProcedures(*c, u("nobody"), [](const QVariantList&, const Call&) { return true; });
    outcomes.insert(sweepStatements(*c, headOfficeKey, [](const DataPacket&) { return true; }));
    judge("nobody", outcomes, QList<Allowed>(std::begin(kNobody), std::end(kNobody)));
}

TEST_F(SecuritySweep, ABranchAdministratorIsAnsweredNothingOfTheHeadCompany) {
    auto c = session(u("branchadm"));
    const Foreign headOffice = [](const QVariantList& args, const Call& call) {
        if (showsHeadOffice(call.data))
            return true;
        bool named = false;
        for (const QVariant& a : args)
            named |= a.typeId() == QMetaType::QString && (a.toString() == u("00") || a.toString() == kCustomer ||
                                                          a.toString() == kMeter || a.toString().startsWith(u("HQA")));
        return named && carriesSomething(call);
    };
    QMap<QString, QString> outcomes = sweepProcedures(*c, u("branchadm"), headOffice);
    outcomes.insert(sweepStatements(*c, headOfficeKey, showsHeadOffice));
    judge("branch", outcomes, QList<Allowed>(std::begin(kBranch), std::end(kBranch)));
}

TEST_F(SecuritySweep, ACashierIsAnsweredNothingOfAnotherCashier) {
    auto c = session(u("cashb"));
    const Foreign cashierA = [this](const QVariantList& args, const Call& call) {
        if (showsCashierA(call.data) || call.value.toString().trimmed() == charge)
            return true;
        bool named = false;
        for (const QVariant& a : args)
            named |= a.toString() == u("casha") || (!charge.isEmpty() && a.toString() == charge) ||
                     (a.typeId() != QMetaType::QString && !a.isNull() && a.toLongLong() == bill);
        return named && carriesSomething(call);
    };
    QMap<QString, QString> outcomes = sweepProcedures(*c, u("cashb"), cashierA);
    outcomes.insert(sweepStatements(
        *c, [this](const QString& name) { return name.contains(u("charge")) ? QVariant(charge) : QVariant(u("casha")); },
        showsCashierA));
    judge("cashier", outcomes, QList<Allowed>(std::begin(kCashier), std::end(kCashier)));
}

} // namespace sweep_test
