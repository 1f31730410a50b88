/*
 * Finds the bodies of server procedures and scalar functions by name and argument count, and gives
 * those bodies their access to the database. standard() fills the registry on its first call;
 * look-ups then normalize the name and choose between a body for the exact count and one for any
 * count. A body receives a ProcContext, whose statements pass through exec(), apart from stored
 * ones, which go to the runner set beforehand. The context keeps rights and remembered values in
 * mutable members, so its const methods change state without a lock.
 */
#include "platform/appserver/procedures/Registry.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/Schema.h"

#include <algorithm>
#include <tuple>

namespace aq::server {

QSqlQuery ProcContext::exec(const QString& sql, const QVariantMap& params) const {
    if (m_kept)
        return m_kept->run(m_db, m_dialect, sql, params, m_access, m_dialect.forwardOnlyCursors());
    return runStatement(m_db, m_dialect, sql, params, m_dialect.forwardOnlyCursors());
}

DataPacket ProcContext::select(const QString& sql, const QVariantMap& params) const {
    QSqlQuery q = exec(sql, params);
    DataPacket p;
    p.fields = m_dialect.describe(q, Catalog::current());
    // Each row is moved out and an empty one left behind, which spares a copy of its values. The
    // fields are described first because reading the rows needs them.
    readRows(m_dialect, q, false, p.fields, {}, -1, [&p](Row& r) { p.rows.append(std::exchange(r, Row())); });
    // A row the driver could not read ends the call, not the record set.
    if (q.lastError().isValid())
        throw Error(err::kDb, dbMessage(q.lastError()));
    return p;
}

// No row and a null in the first column both satisfy isNull(), so a caller that must tell them
// apart needs select().
QVariant ProcContext::scalar(const QString& sql, const QVariantMap& params) const {
    QSqlQuery q = exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

bool ProcContext::hasRight(const QString& operatorCode, int functionCode) const {
    if (functionCode <= 0)
        return true;
    const QPair<QString, int> key{operatorCode.trimmed().toLower(), functionCode};
    if (const auto it = m_rights.constFind(key); it != m_rights.cend())
        return it.value();
    const bool held = holdsRight(operatorCode, functionCode);
    // A refusal is kept as well as a grant, so asking again for a right the operator lacks costs
    // no query either.
    m_rights.insert(key, held);
    return held;
}

bool ProcContext::holdsRight(const QString& operatorCode, int functionCode) const {
    // Granted to the operator or to one of its groups: one look-up.
    QSqlQuery q = exec(QStringLiteral("SELECT 1 FROM SY_UserFunc WHERE sufUserCode = :u AND sufFunCode = :f "
                                      "UNION ALL SELECT 1 FROM SY_GroupFunc gf JOIN SY_UserGroups ug "
                                      "ON ug.sugGroupCode = gf.sgfGroupCode WHERE ug.sugUserCode = :u "
                                      "AND gf.sgfFunCode = :f LIMIT 1"),
                       {{QStringLiteral("u"), operatorCode}, {QStringLiteral("f"), functionCode}});
    return q.next();
}

// The entry shares the call's transaction, so it disappears if the body throws afterwards. Texts
// are cut to fixed lengths before they are bound, the description to 300 characters, and the time
// comes from the database.
void ProcContext::log(int kind, int functionCode, const QString& text) const {
    exec(QStringLiteral("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, slDesc) "
                        "VALUES (:k, getdate(), :u, :f, :s, :i, :x)"),
         {{QStringLiteral("k"), kind},
          {QStringLiteral("u"), m_operator.left(20)},
          {QStringLiteral("f"), functionCode},
          {QStringLiteral("s"), m_site.left(50)},
          {QStringLiteral("i"), m_ip.left(50)},
          {QStringLiteral("x"), text.left(300)}});
}

QVariant ProcContext::remembered(const QString& key, const std::function<QVariant()>& read) const {
    if (const auto it = m_remembered.constFind(key); it != m_remembered.cend())
        return it.value();
    // If read() throws, nothing is stored and the next call tries again; a null answer is stored
    // and counts as remembered. The iterator above is not used past this point, so read() may
    // itself call remembered().
    QVariant v = read();
    m_remembered.insert(key, v);
    return v;
}

void ProcContext::requireRight(int functionCode) const {
    if (!hasRight(m_operator, functionCode))
        throw Error(err::kAuth, QStringLiteral("当前操作员没有此权限,请与管理员联系!"));
}

QDate ProcContext::businessDate() const {
    if (m_businessDate.isValid())
        return m_businessDate;
    // Asked afresh on each call while no session date is set. Ten characters hold an ISO date such
    // as 2024-03-05; text that does not parse gives an invalid QDate.
    return QDate::fromString(scalar(QStringLiteral("SELECT date_text(getdate())")).toString().left(10), Qt::ISODate);
}

void ProcContext::requireCompany(const QString& company) const {
    if (!companyAllowed(company))
        throw Error(err::kAuth, QStringLiteral("当前操作员不能管理公司 %1").arg(company.trimmed().left(20)));
}

DataPacket ProcContext::runStored(const QString& sql, const QVariantMap& values, bool bindsCompany,
                                  bool keepCursor) const {
    if (!m_stored)
        throw Error(err::kInternal, QStringLiteral("stored statements are not available here"));
    return m_stored(sql, values, bindsCompany, keepCursor);
}

// Trimming and lowering come before the prefix test, so " DBO.SY_RunPage " becomes "sy_runpage".
// Registration and look-up must both use this form to meet.
QString Registry::normalizedName(const QString& name) {
    QString n = name.trimmed().toLower();
    if (n.startsWith(QStringLiteral("dbo.")))
        n = n.mid(4);
    return n;
}

void Registry::addProcedure(const QString& name, int argCount, Procedure body, BeforeTransaction before) {
    // Two areas registering one name would silently shadow each other.
    if (m_procedures.value(normalizedName(name)).contains(argCount))
        qFatal("procedure %s with %d arguments is registered twice", qPrintable(name), argCount);
    m_procedures[normalizedName(name)].insert(argCount, std::move(body));
    // An empty step is left out, so beforeTransaction() can answer nullptr instead of pointing at
    // a function that cannot be called.
    if (before)
        m_before[normalizedName(name)].insert(argCount, std::move(before));
}

void Registry::addReadProcedure(const QString& name, int argCount, Procedure body) {
    addProcedure(name, argCount, std::move(body));
    m_readOnly[normalizedName(name)].insert(argCount);
}

namespace {
namespace registry_cpp {

// Whether the body pick() chooses (the exact count, else the one of any
// count) is marked in `marked`.
template <typename T>
bool marks(const QHash<QString, QSet<int>>& marked, const QHash<QString, QHash<int, T>>& bodies, const QString& name,
           int argCount) {
    auto it = marked.constFind(Registry::normalizedName(name));
    if (it == marked.cend())
        return false;
    // A body for the exact count answers for itself, even if the any-count body is marked. With a
    // writing body for 2 and a read-only one for -1, a call with 2 arguments gives false and one
    // with 3 gives true; otherwise the writing body would be treated as read only.
    const auto found = bodies.constFind(Registry::normalizedName(name));
    if (found != bodies.cend() && found->contains(argCount))
        return it->contains(argCount);
    return it->contains(-1);
}

} // namespace registry_cpp
} // namespace

bool Registry::isReadProcedure(const QString& name, int argCount) const {
    return registry_cpp::marks(m_readOnly, m_procedures, name, argCount);
}

void Registry::addFunction(const QString& name, int argCount, ScalarFunction body) {
    m_functions[normalizedName(name)].insert(argCount, std::move(body));
}

void Registry::addReadFunction(const QString& name, int argCount, ScalarFunction body) {
    addFunction(name, argCount, std::move(body));
    m_readOnlyFunctions[normalizedName(name)].insert(argCount);
}

bool Registry::isReadFunction(const QString& name, int argCount) const {
    return registry_cpp::marks(m_readOnlyFunctions, m_functions, name, argCount);
}

namespace {
namespace registry_cpp {

// The exact count wins over -1, the same order marks() follows, and the two must stay in step. The
// pointer refers into the map, so it holds only while the map is unchanged.
template <typename T>
const T* pick(const QHash<QString, QHash<int, T>>& map, const QString& name, int argCount) {
    auto it = map.constFind(Registry::normalizedName(name));
    if (it == map.cend())
        return nullptr;
    auto exact = it->constFind(argCount);
    if (exact != it->cend())
        return &exact.value();
    auto any = it->constFind(-1);
    return any == it->cend() ? nullptr : &any.value();
}

} // namespace registry_cpp
} // namespace

const Procedure* Registry::procedure(const QString& name, int argCount) const {
    using namespace registry_cpp;
    return pick(m_procedures, name, argCount);
}

const BeforeTransaction* Registry::beforeTransaction(const QString& name, int argCount) const {
    using namespace registry_cpp;
    return pick(m_before, name, argCount);
}

const ScalarFunction* Registry::function(const QString& name, int argCount) const {
    using namespace registry_cpp;
    return pick(m_functions, name, argCount);
}

QList<Registry::Entry> Registry::entries() const {
    QList<Entry> out;
    for (auto it = m_procedures.cbegin(); it != m_procedures.cend(); ++it)
        for (int n : it->keys())
            out << Entry{it.key(), n, false};
    for (auto it = m_functions.cbegin(); it != m_functions.cend(); ++it)
        for (int n : it->keys())
            out << Entry{it.key(), n, true};
    // QHash iterates in no fixed order, so sorting makes the list repeatable. false sorts before
    // true, which puts procedures ahead of functions, and -1 comes before 0 under the same name.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.function, a.name, a.argCount) < std::tie(b.function, b.name, b.argCount);
    });
    return out;
}

// True even when no body fits the count, which lets a caller tell an unknown name from a wrong
// number of arguments.
bool Registry::knowsProcedure(const QString& name) const { return m_procedures.contains(normalizedName(name)); }
bool Registry::knowsFunction(const QString& name) const { return m_functions.contains(normalizedName(name)); }

const Registry& Registry::standard() {
    // C++ initializes a local static once, even with concurrent first calls. The registry is const
    // from then on, so pointers from procedure() and function() stay valid while the server runs.
    static const Registry registry = [] {
        Registry r;
        registerAdministration(r);
        registerTrees(r);
        registerMaintenance(r);
        registerBills(r);
        registerReports(r);
        registerPostings(r);
        registerInvDatas(r);
        registerAdminTools(r);
        registerCustFiles(r);
        registerCustBatch(r);
        registerProjects(r);
        registerCustOrders(r);
        registerMeterOrders(r);
        registerCustTasks(r);
        registerTariffs(r);
        registerReading(r);
        registerReadingBase(r);
        registerHandheld(r);
        registerReadingCharges(r);
        registerReadingPeriphery(r);
        registerBankFiles(r);
        registerBankRuns(r);
        registerMonthEnd(r);
        registerMasterMeters(r);
        registerLateFees(r);
        registerCounter(r);
        registerStock(r);
        registerProjectsII(r);
        registerChargeFollowUps(r);
        registerCheckout(r);
        registerBatchCharge(r);
        registerBillMng(r);
        registerAdjustments(r);
        registerSanitation(r);
        registerAdvance(r);
        registerConsign(r);
        registerBankRequests(r);
        registerPages(r);
        return r;
    }();
    return registry;
}

QString argText(const QVariantList& args, int index) {
    if (index >= args.size())
        throw Error(err::kArgs, QStringLiteral("argument %1 is missing").arg(index + 1));
    // A typed null would convert to its type's default, such as "0" for an int, so null is tested
    // first and gives an empty string.
    return args[index].isNull() ? QString() : args[index].toString();
}

int argInt(const QVariantList& args, int index) {
    if (index >= args.size())
        throw Error(err::kArgs, QStringLiteral("argument %1 is missing").arg(index + 1));
    bool ok = false;
    // Going through text accepts both the number 12 and the string " 12 ". Empty text, "1.5" and
    // values beyond int such as 3000000000 leave ok false and are refused.
    const int v = args[index].toString().trimmed().toInt(&ok);
    if (!ok)
        throw Error(err::kArgs, QStringLiteral("argument %1 is not an integer").arg(index + 1));
    return v;
}

} // namespace aq::server
