// Custom reports. A report definition (RP_Reports) names a report procedure
// of this file by its name, or holds a stored statement (SELECT or WITH)
// with named parameters; the runner calls RP_RunReport with the report's
// name and the typed values of its parameters, and the server runs the
// procedure, or the statement with those values bound, read only. A
// parameter's pick list (RP_ParamList.pParamFormula) is a stored statement
// too, with the session's values bound (RP_GetParamList). Stored statements
// run under the rules of ProcContext::runStored (docs/server.md "Stored
// statements"). Both run as read procedures (see
// Registry::addReadProcedure). Rules: docs/bills.md.

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/catalog/StatementCatalog.h"
#include "platform/common/BillKinds.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <functional>
#include <map>

namespace aq::server {
namespace {
namespace reports_cpp {

using namespace proc;

// ---- typed arguments ----

enum class ArgKind { Text, Number, Date, Bool };

// These labels go into error messages. The date, number and Boolean labels are also the words
// kindOf compares stored parameter types with, so both functions must keep the same spelling.
QString kindText(ArgKind k) {
    switch (k) {
    case ArgKind::Text: return QStringLiteral("字符型");
    case ArgKind::Number: return QStringLiteral("数值型");
    case ArgKind::Date: return QStringLiteral("日期型");
    case ArgKind::Bool: return QStringLiteral("布尔型");
    }
    return QString();
}

// The index counts from 0 and the message from 1, so index 2 is reported as parameter 3. The
// offending value is cut to 40 characters. Being noreturn, it lets the cases of convert end with a
// call to it without falling into the next case.
[[noreturn]] void badArg(int index, ArgKind kind, const QVariant& v) {
    throw Error(err::kArgs, QStringLiteral("报表参数 %1 应为%2,收到的值“%3”不是")
                                .arg(index + 1)
                                .arg(kindText(kind), v.toString().left(40)));
}

// A value as the report procedures take it: QString, Decimal, QDate or bool.
QVariant convert(const QVariant& v, ArgKind kind, int index) {
    // A value without a type, QVariant(), becomes an empty text under Text but is refused under
    // Number, Date and Bool, since its empty string matches none of their accepted forms.
    switch (kind) {
    case ArgKind::Text:
        return v.isNull() ? QString() : v.toString();
    case ArgKind::Number: {
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return v;
        // Only integers and parsable text become a Decimal. A double lands in the default branch
        // and is refused, so a binary fraction does not slip into exact arithmetic.
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return QVariant::fromValue(Decimal(int64_t(v.toLongLong())));
        case QMetaType::QString:
            if (const auto d = Decimal::parse(v.toString().trimmed()))
                return QVariant::fromValue(*d);
            break;
        default:
            break;
        }
        badArg(index, kind, v);
    }
    case ArgKind::Date: {
        if (v.typeId() == QMetaType::QDate && v.toDate().isValid())
            return v;
        // The time of day is dropped here. The reports widen the end date to the whole day
        // themselves.
        if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid())
            return v.toDateTime().date();
        // Only the first ten characters are parsed, so a text such as "2024-03-05 13:45:00" is
        // taken as 2024-03-05.
        const QDate d = QDate::fromString(v.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            badArg(index, kind, v);
        return d;
    }
    case ArgKind::Bool: {
        if (v.typeId() == QMetaType::Bool)
            return v;
        const QString t = v.toString().trimmed();
        // An integer 1 or 0 also passes, through its text. Anything outside the listed spellings,
        // such as "2" or "yes", is refused rather than read as false.
        if (t == QLatin1String("1") || t == QStringLiteral("是") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t == QLatin1String("0") || t == QStringLiteral("否") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        badArg(index, kind, v);
    }
    }
    // Reached only for a kind outside the enumerators, because each case above returns or throws.
    return v;
}

// ---- result packets ----

// A result column: the name the operator sees, its type and the column of
// the query it comes from.
struct OutColumn {
    QString name;
    FieldType type;
    // A width given for the String columns; columns of other types leave it at 0.
    int size = 0;
};

// Builds a packet row by row; the runner rebuilds its grid from the fields.
class ResultBuilder {
public:
    // The column order set here is the contract for add: a row's values are placed by position,
    // and nothing compares their number or types with the fields.
    explicit ResultBuilder(QList<OutColumn> columns) {
        for (const OutColumn& c : columns)
            m_packet.fields << FieldDef{c.name, c.type, c.size, false, true, false};
    }
    void add(Row row) { m_packet.rows << std::move(row); }
    // Moves the packet out, so it is called once, after the last row has been added.
    CallResult result() {
        CallResult r;
        r.data = std::move(m_packet);
        r.returnValue = 0;
        return r;
    }

private:
    DataPacket m_packet;
};

// Null and text that does not parse both count as zero, so one bad amount does not stop a report.
// Types other than Decimal are read through their text form.
Decimal money(const QVariant& v) {
    if (v.isNull())
        return Decimal();
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    return Decimal::parse(v.toString().trimmed()).value_or(Decimal());
}

QVariant moneyValue(const QVariant& v) { return QVariant::fromValue(money(v)); }
// A null flag column counts as not set.
bool flag(const QVariant& v) { return !v.isNull() && v.toInt() != 0; }
QString trimmed(const QVariant& v) { return v.toString().trimmed(); }

// Gives the local start of the day. For an inclusive end date the callers add one day to the
// result and compare with "less than".
QDateTime dayStart(const QVariant& d) { return d.toDate().startOfDay(); }

// ---- the shipped report procedures ----

using Body = std::function<CallResult(ProcContext&, const QVariantList&)>;

// The kinds describe the arguments by position. runReport checks the count and converts each value
// before it calls the body, which is why the bodies index their list and read typed values without
// checks of their own.
struct ReportProcedure {
    QList<ArgKind> args;
    Body body;
};

// The bill reports read the working bills and those the carry-forward moved
// to history (V_TM_BillDetailAll), so a closed month reads as it was.

// RP_BillList(company, from, to, bill type (-1 all), cashier ('' all), printed only)
CallResult billList(ProcContext& ctx, const QVariantList& a) {
    // The company is checked before any bill is read, and the query is then limited to that same
    // code.
    const QString company = a[0].toString().trimmed();
    ctx.requireCompany(company);
    QString sql = QStringLiteral(
        "SELECT BillNo, BillType, ChargeID, ChargeDate, CustID, CustName, SumTotail, Printed, Added, Canceled, "
        "ChargeUser, String8 FROM V_TM_BillDetailAll WHERE CompCode = :c AND ChargeDate >= :b AND ChargeDate < :e");
    // The range is half open so that bills charged during the last day are included. For
    // 2024-03-01 to 2024-03-31 it runs from March 1 at 00:00 up to, but not including, April 1 at
    // 00:00.
    QVariantMap params = p({{"c", company}, {"b", dayStart(a[1])}, {"e", dayStart(a[2]).addDays(1)}});
    const Decimal type = a[3].value<Decimal>();
    // Any negative number, not just -1, leaves the bill type unfiltered. Zero is a real filter
    // value.
    if (!type.isNegative()) {
        // A remainder against one whole unit means a fractional part, so 2.5 is refused here
        // instead of being turned into some other bill type by toInt64.
        if (type.units() % Decimal::kOne != 0)
            throw Error(err::kArgs, QStringLiteral("票据类型应为整数"));
        sql += QStringLiteral(" AND BillType = :t");
        params.insert(QStringLiteral("t"), qint64(type.toInt64()));
    }
    const QString cashier = a[4].toString().trimmed();
    // Each optional condition adds its placeholder and its bound value together, so the statement
    // and the map stay in step.
    if (!cashier.isEmpty()) {
        sql += QStringLiteral(" AND ChargeUser = :u");
        params.insert(QStringLiteral("u"), cashier);
    }
    // False does not mean "unprinted only"; it leaves printed and unprinted bills in the list.
    if (a[5].toBool())
        sql += QStringLiteral(" AND Printed = 1");
    // RecNo settles the order of bills that share the same ChargeDate, so repeated runs list them
    // alike.
    sql += QStringLiteral(" ORDER BY ChargeDate, RecNo");
    // These columns, the SELECT list and the values in the loop below correspond position by
    // position. A column added to one has to be added to the others; the last one, for instance,
    // is filled from String8.
    ResultBuilder out({{QStringLiteral("票号"), FieldType::Integer},
                       {QStringLiteral("票据类型"), FieldType::String, 20},
                       {QStringLiteral("流水号"), FieldType::String, 20},
                       {QStringLiteral("收费日期"), FieldType::DateTime},
                       {QStringLiteral("户号"), FieldType::String, 18},
                       {QStringLiteral("户名"), FieldType::String, 100},
                       {QStringLiteral("金额"), FieldType::Decimal},
                       {QStringLiteral("已打印"), FieldType::Boolean},
                       {QStringLiteral("重打"), FieldType::Boolean},
                       {QStringLiteral("已作废"), FieldType::Boolean},
                       {QStringLiteral("收费员"), FieldType::String, 20},
                       {QStringLiteral("发票代码"), FieldType::String, 50}});
    for (const QVariantList& r : rows(ctx, sql, params))
        out.add({r[0].toInt(), bills::kindName(r[1].toInt()), trimmed(r[2]), r[3].toDateTime(), trimmed(r[4]),
                 r[5].toString(), moneyValue(r[6]), flag(r[7]), flag(r[8]), flag(r[9]), trimmed(r[10]),
                 trimmed(r[11])});
    return out.result();
}

// RP_BillSummary(company, from, to): per cashier and bill kind, the number
// of bills and their amount (valid bills), and the cancelled ones. The sums
// are exact: they are added here, never by the database.
CallResult billSummary(ProcContext& ctx, const QVariantList& a) {
    const QString company = a[0].toString().trimmed();
    ctx.requireCompany(company);
    struct Sum {
        int count = 0;
        int canceled = 0;
        Decimal amount;
    };
    // Keyed by cashier and bill type. The map's ordering is also the row order of the report,
    // which is why the query needs no ORDER BY.
    std::map<std::pair<QString, int>, Sum> sums;
    for (const QVariantList& r :
         rows(ctx,
              QStringLiteral("SELECT ChargeUser, BillType, SumTotail, Canceled FROM V_TM_BillDetailAll "
                             "WHERE CompCode = :c AND ChargeDate >= :b AND ChargeDate < :e"),
              p({{"c", company}, {"b", dayStart(a[1])}, {"e", dayStart(a[2]).addDays(1)}}))) {
        // The cashier code is trimmed first, so padded and unpadded forms share one entry. The
        // entry is created with zero counts on first sight, so a cashier with nothing but
        // cancelled bills still gets a row.
        Sum& s = sums[{trimmed(r[0]), r[1].toInt()}];
        // A cancelled bill raises its own counter and nothing else. Bills of 10, 20 and a
        // cancelled 5 give a count of 2, an amount of 30 and 1 cancelled.
        if (flag(r[3])) {
            ++s.canceled;
            continue;
        }
        ++s.count;
        s.amount += money(r[2]);
    }
    ResultBuilder out({{QStringLiteral("收费员"), FieldType::String, 20},
                       {QStringLiteral("票据类型"), FieldType::String, 20},
                       {QStringLiteral("张数"), FieldType::Integer},
                       {QStringLiteral("金额"), FieldType::Decimal},
                       {QStringLiteral("作废张数"), FieldType::Integer}});
    for (const auto& [key, s] : sums)
        out.add({key.first, bills::kindName(key.second), s.count, QVariant::fromValue(s.amount), s.canceled});
    return out.result();
}

// RP_CustList(company, book prefix ('' all)): the customers outside the
// recycle bin with their advance balance.
CallResult custList(ProcContext& ctx, const QVariantList& a) {
    const QString company = a[0].toString().trimmed();
    ctx.requireCompany(company);
    // A null DelFlag is treated as not deleted.
    QString sql = QStringLiteral("SELECT CustID, CustName, Address, Phone, AreaBook, Advance, Enabled FROM CM_Files "
                                 "WHERE CompCode = :c AND COALESCE(DelFlag, 0) = 0");
    QVariantMap params = p({{"c", company}});
    const QString book = a[1].toString().trimmed();
    if (!book.isEmpty()) {
        // Comparing the leading characters, instead of using LIKE, keeps % and _ in the entered
        // text literal. With "01" the length is 2, so book "0101" matches and "1001" does not.
        sql += QStringLiteral(" AND SUBSTR(AreaBook, 1, :len) = :book");
        params.insert(QStringLiteral("len"), int(book.size()));
        params.insert(QStringLiteral("book"), book);
    }
    sql += QStringLiteral(" ORDER BY CustID");
    ResultBuilder out({{QStringLiteral("户号"), FieldType::String, 18},
                       {QStringLiteral("户名"), FieldType::String, 100},
                       {QStringLiteral("地址"), FieldType::String, 100},
                       {QStringLiteral("电话"), FieldType::String, 50},
                       {QStringLiteral("表册"), FieldType::String, 10},
                       {QStringLiteral("预存余额"), FieldType::Decimal},
                       {QStringLiteral("在用"), FieldType::Boolean}});
    for (const QVariantList& r : rows(ctx, sql, params))
        out.add({trimmed(r[0]), r[1].toString(), r[2].toString(), r[3].toString(), trimmed(r[4]), moneyValue(r[5]),
                 flag(r[6])});
    return out.result();
}

// RP_MeterCaliberCount(company): the meters of the company's customers by caliber.
CallResult meterCaliberCount(ProcContext& ctx, const QVariantList& a) {
    const QString company = a[0].toString().trimmed();
    ctx.requireCompany(company);
    // Caliber code to its name and number of meters; the map also puts the rows in code order.
    std::map<QString, std::pair<QString, int>> counts;
    // The inner join drops meters without a customer row. The left join keeps meters whose code is
    // not in CM_Caliber, so they are still counted, with an empty name. Meters with ReMove set are
    // left out, and a null there counts as not set.
    for (const QVariantList& r :
         rows(ctx,
              QStringLiteral("SELECT m.CaliberCode, c.CaliberName FROM CM_Meters m "
                             "JOIN CM_Files f ON f.CustID = m.CustID "
                             "LEFT JOIN CM_Caliber c ON c.CaliberCode = m.CaliberCode "
                             "WHERE f.CompCode = :c AND COALESCE(f.DelFlag, 0) = 0 AND COALESCE(m.ReMove, 0) = 0"),
              p({{"c", company}}))) {
        // Meters with a null code are gathered under the empty code.
        auto& e = counts[trimmed(r[0])];
        e.first = r[1].toString();
        ++e.second;
    }
    ResultBuilder out({{QStringLiteral("口径代码"), FieldType::String, 20},
                       {QStringLiteral("口径名称"), FieldType::String, 50},
                       {QStringLiteral("水表数"), FieldType::Integer}});
    for (const auto& [code, e] : counts)
        out.add({code, e.first, e.second});
    return out.result();
}

// RP_CompanyCustCount(): for each company the session works in, its
// customers outside the recycle bin and their advance balances.
CallResult companyCustCount(ProcContext& ctx, const QVariantList&) {
    // Totals are gathered for every company code in one pass; the loop over SY_Company then
    // decides which of them are shown.
    std::map<QString, std::pair<int, Decimal>> sums;
    for (const QVariantList& r :
         rows(ctx, QStringLiteral("SELECT CompCode, Advance FROM CM_Files WHERE COALESCE(DelFlag, 0) = 0"))) {
        // Keys are lowercased here and again at the lookup, so customers stored under "a01" count
        // for the company "A01".
        auto& s = sums[trimmed(r[0]).toLower()];
        ++s.first;
        s.second += money(r[1]);
    }
    ResultBuilder out({{QStringLiteral("公司代码"), FieldType::String, 10},
                       {QStringLiteral("公司名称"), FieldType::String, 50},
                       {QStringLiteral("用户数"), FieldType::Integer},
                       {QStringLiteral("预存余额"), FieldType::Decimal}});
    for (const QVariantList& c : rows(ctx, QStringLiteral("SELECT coCompanyCode, coCompanyName FROM SY_Company "
                                                          "WHERE COALESCE(coDel, 0) = 0 ORDER BY coCompanyCode"))) {
        const QString code = trimmed(c[0]);
        // A company outside the session's reach is skipped quietly. The other reports call
        // requireCompany instead, because there the company was asked for by name.
        if (!ctx.companyAllowed(code))
            continue;
        // The lookup creates a zero entry when nothing was gathered, so a company without
        // customers is listed with 0 customers and a zero balance.
        const auto s = sums[code.toLower()];
        out.add({code, c[1].toString(), s.first, QVariant::fromValue(s.second)});
    }
    return out.result();
}

const QHash<QString, ReportProcedure>& reportProcedures() {
    // Built once, on the first call, and only read afterwards.
    static const QHash<QString, ReportProcedure> list = [] {
        QHash<QString, ReportProcedure> h;
        auto add = [&h](const char* name, QList<ArgKind> args, Body body) {
            // Keys are stored in normalized form, and runReport normalizes the defined name the
            // same way before its lookup.
            h.insert(Registry::normalizedName(QString::fromLatin1(name)), {std::move(args), std::move(body)});
        };
        using K = ArgKind;
        // The kinds stand in the order of the body's a[0], a[1] and so on. Changing a body's
        // arguments means changing its entry here too, or its value reads will not match what
        // convert produced.
        add("RP_BillList", {K::Text, K::Date, K::Date, K::Number, K::Text, K::Bool}, billList);
        add("RP_BillSummary", {K::Text, K::Date, K::Date}, billSummary);
        add("RP_CustList", {K::Text, K::Text}, custList);
        add("RP_MeterCaliberCount", {K::Text}, meterCaliberCount);
        add("RP_CompanyCustCount", {}, companyCustCount);
        return h;
    }();
    return list;
}

// ---- RP_RunReport ----

struct Definition {
    // Holds either the name of a report procedure or a whole SELECT or WITH text; isStatement
    // tells them apart.
    QString procedure;
    // The right the session must hold, both to run the report and to read its pick lists.
    int funCode = 0;
};

Definition reportDefinition(ProcContext& ctx, const QString& name) {
    const QList<QVariantList> r = rows(
        ctx, QStringLiteral("SELECT rptRunProcName, rptFunCode FROM RP_Reports WHERE rptName = :n"), p({{"n", name}}));
    if (r.isEmpty())
        throw Error(err::kProc, QStringLiteral("该报表不存在！"));
    return {r.first()[0].toString().trimmed(), r.first()[1].toInt()};
}

// Leading blanks and letter case are ignored, and the word must end there: "select" followed by a
// space matches, "SelectedBills" does not. This only chooses the path and says nothing about the
// rest of the text.
bool isStatement(const QString& text) {
    static const QRegularExpression start(QStringLiteral("^\\s*(select|with)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return start.match(text).hasMatch();
}

ArgKind kindOf(const QString& type) {
    if (type == QStringLiteral("日期型"))
        return ArgKind::Date;
    if (type == QStringLiteral("数值型"))
        return ArgKind::Number;
    if (type == QStringLiteral("布尔型"))
        return ArgKind::Bool;
    // An unknown or empty type is taken as text, which convert accepts in any form.
    return ArgKind::Text;
}

// A parameter that names a company: its value must be one the session works in.
bool isCompanyParam(const QString& name, const QString& title) {
    // The name has to match as a whole, ignoring case, whereas a title needs only to contain the
    // word. A parameter with another name is therefore still checked as a company when its title
    // says so.
    return name.compare(QLatin1String("compcode"), Qt::CaseInsensitive) == 0 || title.contains(QStringLiteral("公司"));
}

// A report over a stored statement: its parameters (RP_Params, in order)
// are bound by name from the runner's values, each converted to its type;
// :usercode and :username are the session's.
CallResult runStatementReport(ProcContext& ctx, const QString& name, const QString& sql, const QVariantList& values) {
    const QList<QVariantList> params =
        rows(ctx,
             QStringLiteral("SELECT rpParamsName, pParamType, rpParamTitle FROM V_RP_Params WHERE rptName = :n "
                            "ORDER BY rpParamSeq"),
             p({{"n", name}}));
    // Values arrive without names and are paired with the definitions by position, so a count
    // mismatch has to stop the run before any value is indexed.
    if (values.size() != params.size())
        throw Error(err::kArgs, QStringLiteral("报表“%1”需要 %2 个参数,收到 %3 个").arg(name).arg(params.size()).arg(values.size()));
    QVariantMap bound;
    // Becomes true once a company value that passed requireCompany is bound, and is handed to
    // runStored with the statement.
    bool bindsCompany = false;
    for (int i = 0; i < params.size(); ++i) {
        const QString param = params[i][0].toString().trimmed();
        QVariant v = convert(values[i], kindOf(params[i][1].toString().trimmed()), i);
        if (v.typeId() == QMetaType::Bool)
            v = v.toBool() ? 1 : 0; // Booleans are 0 and 1 in the tables
        if (isCompanyParam(param, params[i][2].toString())) {
            ctx.requireCompany(v.toString());
            bindsCompany = true;
        }
        bound.insert(param, v);
    }
    // This pass follows the names as the statement spells them. The session's user code and name
    // are set last, so they replace any value the runner sent under the same name. Other names are
    // matched ignoring case: a parameter defined as "CompCode" is bound a second time as
    // "compcode" if the statement says :compcode.
    for (const QString& used : statements::placeholderNames(sql)) {
        if (used.compare(QLatin1String("usercode"), Qt::CaseInsensitive) == 0)
            bound.insert(used, ctx.operatorCode());
        else if (used.compare(QLatin1String("username"), Qt::CaseInsensitive) == 0)
            bound.insert(used, ctx.scalar(QStringLiteral("SELECT suUserName FROM SY_Users WHERE suUserCode = :u"),
                                          p({{"u", ctx.operatorCode()}}))
                                   .toString());
        else if (!bound.contains(used))
            for (auto it = bound.cbegin(); it != bound.cend(); ++it)
                if (it.key().compare(used, Qt::CaseInsensitive) == 0) {
                    bound.insert(used, it.value());
                    // The first match is enough, and the map being walked has just been changed,
                    // so the loop ends here.
                    break;
                }
    }
    CallResult r;
    r.data = ctx.runStored(sql, bound, bindsCompany, true);
    r.returnValue = 0;
    return r;
}

// RP_RunReport(report name, values of its parameters in order).
CallResult runReport(ProcContext& ctx, const QVariantList& args) {
    const QString name = argText(args, 0).trimmed();
    const Definition def = reportDefinition(ctx, name);
    // The right comes from the definition, so it can be checked only after the lookup, and it is
    // checked before either kind of report runs.
    ctx.requireRight(def.funCode);
    if (isStatement(def.procedure))
        return runStatementReport(ctx, name, def.procedure, args.mid(1));
    const auto& procs = reportProcedures();
    const auto it = procs.constFind(Registry::normalizedName(def.procedure));
    // The stored name is looked up only in the table of report procedures, so a definition cannot
    // start any other server procedure. An empty command ends here as well.
    if (def.procedure.isEmpty() || it == procs.cend())
        throw Error(err::kProc, QStringLiteral("报表“%1”的执行命令“%2”不是服务器登记的报表过程,无法执行!")
                                    .arg(name, def.procedure.left(100)));
    const ReportProcedure& proc = it.value();
    const QVariantList values = args.mid(1);
    // After this check each index the body uses is present. RP_BillSummary, for example, needs
    // exactly three values after the report name: a company and two dates.
    if (values.size() != proc.args.size())
        throw Error(err::kArgs, QStringLiteral("报表过程 %1 需要 %2 个参数,收到 %3 个")
                                    .arg(def.procedure)
                                    .arg(proc.args.size())
                                    .arg(values.size()));
    QVariantList typed;
    for (int i = 0; i < values.size(); ++i)
        typed << convert(values[i], proc.args[i], i);
    return proc.body(ctx, typed);
}

// ---- RP_GetParamList ----

// RP_GetParamList(report name, parameter name, company, year-month): the
// entries of the parameter's drop-down list, rows (value, text).
CallResult paramList(ProcContext& ctx, const QVariantList& args) {
    const QString report = argText(args, 0).trimmed();
    const QString param = argText(args, 1).trimmed();
    const QString company = argText(args, 2).trimmed();
    const int yearMonth = argInt(args, 3);
    const Definition def = reportDefinition(ctx, report);
    // A pick list can reveal stored data, so reading it takes the same right as running its
    // report.
    ctx.requireRight(def.funCode);
    const QList<QVariantList> found =
        rows(ctx,
             QStringLiteral("SELECT pParamFormula FROM V_RP_Params WHERE rptName = :r AND rpParamsName = :n"),
             p({{"r", report}, {"n", param}}));
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("报表“%1”没有参数“%2”!").arg(report, param));
    // The formula has three forms: empty gives a list without entries, text with a semicolon is a
    // fixed list, and anything else is run as a statement.
    const QString formula = found.first().value(0).toString().trimmed();
    ResultBuilder out({{QStringLiteral("Value"), FieldType::String, 100}, {QStringLiteral("Text"), FieldType::String, 100}});
    if (formula.isEmpty())
        return out.result();
    // This test comes before the statement path, so a stored statement must not contain a
    // semicolon, not even at its end; it would be split into entries. Pieces are kept as written,
    // empty ones included: "A;B;" gives A, B and an empty entry.
    if (formula.contains(u';')) {
        for (const QString& piece : formula.split(u';'))
            out.add({piece, piece});
        return out.result();
    }
    QVariantMap params;
    bool bindsCompany = false;
    // Values are bound under the spelling used in the formula, while the comparison ignores case.
    // The company argument is checked only when the formula uses it, so lists that do not depend
    // on a company work without one.
    for (const QString& name : statements::placeholderNames(formula)) {
        const QString n = name.toLower();
        if (n == QLatin1String("compcode")) {
            ctx.requireCompany(company);
            params.insert(name, company);
            bindsCompany = true;
        } else if (n == QLatin1String("yearmonth")) {
            params.insert(name, yearMonth);
        } else if (n == QLatin1String("usercode")) {
            params.insert(name, ctx.operatorCode());
        } else if (n == QLatin1String("username")) {
            params.insert(name, ctx.scalar(QStringLiteral("SELECT suUserName FROM SY_Users WHERE suUserCode = :u"),
                                           p({{"u", ctx.operatorCode()}}))
                                    .toString());
        } else {
            params.insert(name, QVariant()); // names the runner does not know stay unbound (null)
        }
    }
    const DataPacket list = ctx.runStored(formula, params, bindsCompany, false);
    for (const Row& r : list.rows) {
        if (r.isEmpty())
            continue;
        const QString value = r[0].toString().trimmed();
        // A one-column query uses its value as the text too. Columns after the second are ignored.
        out.add({value, r.size() > 1 ? r[1].toString().trimmed() : value});
    }
    return out.result();
}

// ---- RP_DelReport ----

constexpr int kDeleteReport = 9902003; // 删除报表

// RP_DelReport(report name): the definition and its parameters, together.
CallResult delReport(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kDeleteReport);
    const QString name = argText(args, 0).trimmed();
    const QVariantMap n = p({{"n", name}});
    // Without this check an unknown name would delete nothing and still be reported as done.
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM RP_Reports WHERE rptName = :n"), n).toInt() == 0)
        throw Error(err::kProc, QStringLiteral("该报表不存在！"));
    // Parameters go first, so at no point does a parameter row refer to a definition already
    // removed. The report's name is rpReportName in this table and rptName in RP_Reports.
    ctx.exec(QStringLiteral("DELETE FROM RP_Params WHERE rpReportName = :n"), n);
    ctx.exec(QStringLiteral("DELETE FROM RP_Reports WHERE rptName = :n"), n);
    return done();
}

} // namespace reports_cpp
} // namespace

void registerReports(Registry& r) {
    using namespace reports_cpp;
    // The number of values depends on the report, so the count is registered as -1 and compared
    // inside runReport or runStatementReport. RP_DelReport changes tables and is therefore not
    // registered as a read procedure.
    r.addReadProcedure(QStringLiteral("RP_RunReport"), -1, runReport);
    r.addReadProcedure(QStringLiteral("RP_GetParamList"), 4, paramList);
    r.addProcedure(QStringLiteral("RP_DelReport"), 1, delReport);
}

} // namespace aq::server
