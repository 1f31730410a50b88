// The field crews' procedures over the three field-work order kinds (meter
// removal CM_MeReMove, meter change CM_MeChange, re-installation
// CM_MeReSetup):
//   spCM_GetAuditDetail(start, end, kind 0..3, company): the unaudited orders
//     created in the days, of one kind or all, for the batch audit;
//   spCM_GetWriteDetail(start, end, kind 0..2, company): the unaudited
//     removal and change orders, with the readings, cost, date, worker and
//     notes the crews bring back;
//   spCM_SetWriteDetail(RecNo, sType, ...): writes those values into one
//     unaudited order. The audit of the kind (its own procedure) carries the
//     readings into the meter and the reading data; nothing here writes a
//     reading row or money.
// A kind whose table is not in the schema is left out of the lists, and a
// write-back to it is refused. Rows are keyed by kind and number: the
// numbers of the three tables are independent.

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/appserver/schema/Schema.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <optional>
#include <algorithm>

namespace aq::server {
namespace {
namespace cust_tasks_cpp {

using namespace proc;

constexpr int kWriteBack = 2019; // 回录底度

struct FieldKind {
    int position;          ///< in the kind choice (1..3)
    int code;              ///< the kind's function code
    const char16_t* type;  ///< sType
    const char* table;
    const char* total;     ///< the cost column (拆装费)
    const char* date;      ///< the date of the work
    const char* worker;    ///< the worker's code
    const char* note;      ///< the notes
};

// Positions as in the audit list's choice "全部", "拆表", "换表", "复装"; the
// write-back's choice has the first three.
const FieldKind kKinds[] = {
    {1, 2015, u"拆表", "CM_MeReMove", "RemovTotail", "RemoveDate", "RemoveUser", "rmDesc"},
    {2, 2017, u"换表", "CM_MeChange", "ChangeTotail", "ChangeDate", "ChangeUser", "mcDesc"},
    {3, 2016, u"复装", "CM_MeReSetup", "SetupTotail", "SetupDate", "SetupUser", "mcDesc"},
};

FieldDef field(const char* name, FieldType type, int size = 0) {
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    return f;
}

QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

const TableDef* kindTable(const FieldKind& k) {
    const TableDef* t = Catalog::current().table(QString::fromLatin1(k.table));
    return t && !t->isView ? t : nullptr;
}

// A column of the kind's table in a select, or null when the table has no
// such column (the list still has the field).
QString column(const TableDef& t, const char* name, const char* as = nullptr) {
    const QString alias = QString::fromLatin1(as ? as : name);
    if (!name || !t.column(QString::fromLatin1(name)))
        return QStringLiteral("NULL AS ") + alias;
    return QStringLiteral("o.") + QString::fromLatin1(name) + QStringLiteral(" AS ") + alias;
}

QDate dateArg(const QVariantList& args, int index) {
    const QString s = argText(args, index).trimmed().left(10);
    for (const char* f : {"yyyy-MM-dd", "yyyy.MM.dd", "yyyy/MM/dd"}) {
        const QDate d = QDate::fromString(s, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    throw Error(err::kArgs, QStringLiteral("日期[%1]无效").arg(s));
}

struct ListArgs {
    QDate start;
    QDate end;
    int kind;
    QString company;
};

ListArgs listArgs(ProcContext& ctx, const QVariantList& args, int maxKind) {
    ListArgs a{dateArg(args, 0), dateArg(args, 1), argInt(args, 2), argText(args, 3).trimmed()};
    if (a.kind < 0 || a.kind > maxKind)
        throw Error(err::kArgs, QStringLiteral("类型 %1 无效").arg(a.kind));
    ctx.requireCompany(a.company);
    return a;
}

const QStringList& listColumns() {
    static const QStringList c = {QStringLiteral("CustID"),      QStringLiteral("MeterNo"),
                                  QStringLiteral("CustName"),    QStringLiteral("CustAddr"),
                                  QStringLiteral("CustPhone"),   QStringLiteral("CaliberCode"),
                                  QStringLiteral("ProductNo"),   QStringLiteral("Supplier"),
                                  QStringLiteral("Location")};
    return c;
}

QList<FieldDef> listFields() {
    return {field("RecNo", FieldType::Integer),        field("sType", FieldType::String, 10),
            field("CreateDate", FieldType::DateTime),  field("CustID", FieldType::String, 18),
            field("MeterNo", FieldType::String, 18),   field("CustName", FieldType::String, 100),
            field("CustAddr", FieldType::String, 100), field("CustPhone", FieldType::String, 50),
            field("CaliberCode", FieldType::String, 20), field("ProductNo", FieldType::String, 50),
            field("Supplier", FieldType::String, 20),  field("Location", FieldType::String, 100)};
}

// The unaudited orders of the kind in the days (both included), of the company.
QList<QVariantList> pending(ProcContext& ctx, const FieldKind& k, const TableDef& t, const ListArgs& a,
                            const QStringList& extra) {
    QStringList cols{QStringLiteral("o.RecNo"), QStringLiteral("o.CreateDate")};
    for (const QString& c : listColumns())
        cols << column(t, qPrintable(c));
    cols << extra;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 o WHERE o.Audited = 0 AND o.CompCode = :c "
                                       "AND o.CreateDate >= :b AND o.CreateDate < :e ORDER BY o.CreateDate, o.RecNo")
                            .arg(cols.join(QStringLiteral(", ")), t.name);
    Q_UNUSED(k);
    return rows(ctx, sql,
                p({{"c", a.company}, {"b", a.start.startOfDay()}, {"e", a.end.addDays(1).startOfDay()}}));
}

Row listRow(const FieldKind& k, const QVariantList& o) {
    Row r{o[0].toInt(), QString::fromUtf16(k.type), Dialect::fromDb(o[1], FieldType::DateTime)};
    for (int i = 0; i < listColumns().size(); ++i)
        r << text(o[2 + i]);
    return r;
}

void sortByDate(DataPacket& d) {
    std::stable_sort(d.rows.begin(), d.rows.end(),
                     [](const Row& a, const Row& b) { return a[2].toDateTime() < b[2].toDateTime(); });
}

CallResult getAuditDetail(ProcContext& ctx, const QVariantList& args) {
    const ListArgs a = listArgs(ctx, args, 3);
    DataPacket d;
    d.fields = listFields();
    for (const FieldKind& k : kKinds) {
        const TableDef* t = kindTable(k);
        if (!t || (a.kind != 0 && a.kind != k.position))
            continue;
        for (const QVariantList& o : pending(ctx, k, *t, a, {}))
            d.rows.append(listRow(k, o));
    }
    sortByDate(d);
    CallResult r;
    r.data = std::move(d);
    return r;
}

// The readings and values of the write-back, as the list names them.
struct Value {
    const char* field;
    const char16_t* caption;
};
const Value kReadings[] = {{"aLastTon", u"上期(+)"},      {"aThisTon", u"底度(+)"},      {"aAddTon", u"追补水量"},
                           {"aMinusLastTon", u"上期(-)"}, {"aMinusThisTon", u"底度(-)"}, {"IniTon", u"初始值(+)"},
                           {"IniTon2", u"初始值(-)"}};

CallResult getWriteDetail(ProcContext& ctx, const QVariantList& args) {
    const ListArgs a = listArgs(ctx, args, 2);
    DataPacket d;
    d.fields = listFields();
    for (const Value& v : kReadings)
        d.fields << field(v.field, FieldType::Integer);
    d.fields << field("Totail", FieldType::Decimal) << field("sDate", FieldType::Date)
             << field("UserCode", FieldType::String, 20) << field("sDesc", FieldType::String, 200);
    for (const FieldKind& k : kKinds) {
        const TableDef* t = kindTable(k);
        if (!t || k.position > 2 || (a.kind != 0 && a.kind != k.position))
            continue;
        QStringList extra;
        for (const Value& v : kReadings)
            extra << column(*t, v.field);
        extra << column(*t, k.total, "Totail") << column(*t, k.date, "sDate") << column(*t, k.worker, "UserCode")
              << column(*t, k.note, "sDesc");
        const int first = 2 + int(listColumns().size());
        for (const QVariantList& o : pending(ctx, k, *t, a, extra)) {
            Row r = listRow(k, o);
            for (int i = 0; i < int(std::size(kReadings)); ++i)
                r << (o[first + i].isNull() ? QVariant() : QVariant(o[first + i].toLongLong()));
            const int rest = first + int(std::size(kReadings));
            r << Dialect::fromDb(o[rest], FieldType::Decimal) << Dialect::fromDb(o[rest + 1], FieldType::Date)
              << text(o[rest + 2]) << text(o[rest + 3]);
            d.rows.append(r);
        }
    }
    sortByDate(d);
    CallResult res;
    res.data = std::move(d);
    return res;
}

// A whole number as the crews write it. Empty is "not given": refused for a
// required value with its caption (an empty cell must not become a reading
// of 0), else the order keeps what it holds.
std::optional<qint64> wholeNumber(const QVariant& v, const char16_t* caption, bool required) {
    const QString s = v.isNull() ? QString() : v.toString().trimmed();
    if (s.isEmpty()) {
        if (required)
            refuse(QStringLiteral("%1不能为空,请输入!").arg(QString::fromUtf16(caption)));
        return std::nullopt;
    }
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,12}(\\.0*)?$"));
    if (!whole.match(s).hasMatch())
        refuse(QStringLiteral("%1[%2]不是整数!").arg(QString::fromUtf16(caption), s.left(20)));
    return s.section(u'.', 0, 0).toLongLong();
}

// The cost: a plain decimal of at most two places; empty is "not given".
std::optional<QString> cost(const QVariant& v) {
    const QString s = v.isNull() ? QString() : v.toString().trimmed();
    if (s.isEmpty())
        return std::nullopt;
    static const QRegularExpression money(QStringLiteral("^[+-]?[0-9]{1,14}(\\.[0-9]{0,2})?$"));
    if (!money.match(s).hasMatch())
        refuse(QStringLiteral("拆装费[%1]无效!").arg(s.left(20)));
    return s;
}

// spCM_SetWriteDetail(RecNo, sType, aThisTon, aMinusThisTon, aAddTon, IniTon,
// IniTon2, Totail, sDate, UserCode, sDesc)
CallResult setWriteDetail(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kWriteBack);
    const int recNo = argInt(args, 0);
    const QString type = argText(args, 1).trimmed();
    const FieldKind* kind = nullptr;
    for (const FieldKind& k : kKinds)
        if (k.position <= 2 && type == QString::fromUtf16(k.type))
            kind = &k;
    if (!kind)
        throw Error(err::kArgs, QStringLiteral("类型[%1]不能回录底度").arg(type.left(10)));
    // Argument order of the call: aThisTon, aMinusThisTon, aAddTon, IniTon, IniTon2.
    const std::pair<const char*, const char16_t*> numbers[] = {{"aThisTon", u"底度(+)"},
                                                               {"aMinusThisTon", u"底度(-)"},
                                                               {"aAddTon", u"追补水量"},
                                                               {"IniTon", u"初始值(+)"},
                                                               {"IniTon2", u"初始值(-)"}};
    // Every value is checked before anything is read; a broken number is
    // refused with its caption. The final reading is what the crew must
    // bring; an empty other value leaves the order's as it is.
    std::optional<qint64> parsed[5];
    for (int i = 0; i < 5; ++i)
        parsed[i] = wholeNumber(args.value(2 + i), numbers[i].second, i == 0);
    const std::optional<QString> total = cost(args.value(7));
    std::optional<QDateTime> day;
    if (!argText(args, 8).trimmed().isEmpty())
        day = dateArg(args, 8).startOfDay();
    const QString worker = argText(args, 9).trimmed();
    const QString note = argText(args, 10).trimmed();

    const TableDef* t = kindTable(*kind);
    if (!t)
        refuse(QStringLiteral("%1单据的功能尚未建立,不能回录底度!").arg(QString::fromUtf16(kind->type)));

    const auto order = rows(ctx, QStringLiteral("SELECT CompCode, Audited FROM %1 WHERE RecNo = :r").arg(t->name),
                            p({{"r", recNo}}));
    if (order.isEmpty())
        refuse(QStringLiteral("没有找到%1单据[%2]!").arg(QString::fromUtf16(kind->type)).arg(recNo));
    ctx.requireCompany(text(order[0][0]));
    if (order[0][1].toInt() != 0)
        refuse(QStringLiteral("该单据已经审核,不能修改或删除!"));

    QStringList sets;
    QVariantMap params = p({{"r", recNo}});
    for (int i = 0; i < 5; ++i) {
        if (parsed[i] && t->column(QString::fromLatin1(numbers[i].first))) {
            sets << QStringLiteral("%1 = :n%2").arg(QString::fromLatin1(numbers[i].first)).arg(i);
            params.insert(QStringLiteral("n%1").arg(i), *parsed[i]);
        }
    }
    if (total && t->column(QString::fromLatin1(kind->total))) {
        sets << QStringLiteral("%1 = :t").arg(QString::fromLatin1(kind->total));
        params.insert(QStringLiteral("t"), *total);
    }
    if (day && t->column(QString::fromLatin1(kind->date))) {
        sets << QStringLiteral("%1 = :d").arg(QString::fromLatin1(kind->date));
        params.insert(QStringLiteral("d"), *day);
    }
    // Texts are bound as typed, cut to their columns' widths.
    if (const ColumnDef* c = t->column(QString::fromLatin1(kind->worker))) {
        if (!worker.isEmpty() &&
            rows(ctx, QStringLiteral("SELECT 1 FROM SY_Users WHERE suUserCode = :u"), p({{"u", worker}})).isEmpty())
            refuse(QStringLiteral("折换人[%1]不存在!").arg(worker.left(20)));
        sets << QStringLiteral("%1 = :w").arg(c->name);
        params.insert(QStringLiteral("w"), c->size > 0 ? worker.left(c->size) : worker);
    }
    if (const ColumnDef* c = t->column(QString::fromLatin1(kind->note))) {
        sets << QStringLiteral("%1 = :m").arg(c->name);
        params.insert(QStringLiteral("m"), c->size > 0 ? note.left(c->size) : note);
    }
    if (sets.isEmpty())
        return done();
    // Guarded by the state: an order audited meanwhile is not changed.
    QSqlQuery q = ctx.exec(QStringLiteral("UPDATE %1 SET %2 WHERE RecNo = :r AND Audited = 0")
                               .arg(t->name, sets.join(QStringLiteral(", "))),
                           params);
    if (q.numRowsAffected() != 1)
        refuse(QStringLiteral("该单据已经审核,不能修改或删除!"));
    return done();
}

// CM_GetTaskList(kind 1..3, start, end, company, state 0..2): the work
// sheet list of a kind: every column of its orders created in the days (both
// included) of the company; state 1 the orders not done (unaudited), 2 the
// done ones. Needs the kind's list right (kind * 1000 + 6). Answers 1 (and no
// rows) while the kind's table is not in the schema.
CallResult getTaskList(ProcContext& ctx, const QVariantList& args) {
    const int position = argInt(args, 0);
    const FieldKind* kind = nullptr;
    for (const FieldKind& k : kKinds)
        if (k.position == position)
            kind = &k;
    if (!kind)
        throw Error(err::kArgs, QStringLiteral("类型 %1 无效").arg(position));
    ctx.requireRight(kind->code * 1000 + 6);
    const QDate start = dateArg(args, 1);
    const QDate end = dateArg(args, 2);
    const QString company = argText(args, 3).trimmed();
    ctx.requireCompany(company);
    const int state = argInt(args, 4);
    if (state < 0 || state > 2)
        throw Error(err::kArgs, QStringLiteral("状态 %1 无效").arg(state));
    CallResult r;
    const TableDef* t = kindTable(*kind);
    if (!t) {
        r.returnValue = 1;
        return r;
    }
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE CreateDate >= :b AND CreateDate < :e AND CompCode = :c")
                      .arg(t->name);
    QVariantMap params = p({{"b", start.startOfDay()}, {"e", end.addDays(1).startOfDay()}, {"c", company}});
    if (state > 0) {
        sql += QStringLiteral(" AND Audited = :a");
        params.insert(QStringLiteral("a"), state - 1);
    }
    sql += QStringLiteral(" ORDER BY RecNo");
    r.returnValue = 0;
    r.data = ctx.select(sql, params);
    return r;
}

// The history pages of the customer enquiry, by page: the table, whether
// only audited orders count, whether the customer may be the receiving one.
struct HistoryPage {
    int page;
    const char* table;
    bool auditedOnly;
    bool receiverToo;
};
const HistoryPage kHistory[] = {{1, "CM_EditInfo", false, false},   {2, "CM_MeChange", false, false},
                                {3, "CM_MeCancel", true, false},    {4, "CM_MeReMove", true, false},
                                {5, "CM_MeReSetup", true, false},   {6, "CM_Transfers", true, true},
                                {7, "CM_KindChanges", true, false}, {8, "CM_BillChanges", true, false},
                                {9, "BK_BanksEdit", true, false}};

constexpr int kEnquiry = 2009; // 用户综合查询

// CM_CustHistory(page, customer): the orders of the customer on that page of
// the enquiry, by RecNo. Answers 1 (and no rows) while the page's table is
// not in the schema, so the window can say so instead of showing "none".
CallResult custHistory(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kEnquiry);
    const int page = argInt(args, 0);
    const QString cust = argText(args, 1).trimmed();
    const HistoryPage* h = nullptr;
    for (const HistoryPage& x : kHistory)
        if (x.page == page)
            h = &x;
    if (!h)
        throw Error(err::kArgs, QStringLiteral("页 %1 无效").arg(page));
    const auto owner =
        rows(ctx, QStringLiteral("SELECT CompCode FROM CM_Files WHERE CustID = :c"), p({{"c", cust}}));
    if (owner.isEmpty())
        refuse(QStringLiteral("没有找到用户[%1]!").arg(cust.left(20)));
    ctx.requireCompany(text(owner[0][0]));
    CallResult r;
    const TableDef* t = Catalog::current().table(QString::fromLatin1(h->table));
    if (!t || t->isView || !t->column(QStringLiteral("CustID"))) {
        r.returnValue = 1;
        return r;
    }
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE (CustID = :c").arg(t->name);
    if (h->receiverToo && t->column(QStringLiteral("NewCustID")))
        sql += QStringLiteral(" OR NewCustID = :c");
    sql += u')';
    if (h->auditedOnly && t->column(QStringLiteral("Audited")))
        sql += QStringLiteral(" AND Audited = 1");
    if (t->column(QStringLiteral("RecNo")))
        sql += QStringLiteral(" ORDER BY RecNo");
    DataPacket d = ctx.select(sql, p({{"c", cust}}));
    // An order of another company (a transfer across companies) only for a
    // session that works in it.
    int company = -1;
    for (int i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].name.compare(QLatin1String("CompCode"), Qt::CaseInsensitive) == 0)
            company = i;
    if (company >= 0)
        d.rows.erase(std::remove_if(d.rows.begin(), d.rows.end(),
                                    [&](const Row& row) { return !ctx.companyAllowed(text(row.value(company))); }),
                     d.rows.end());
    r.returnValue = 0;
    r.data = std::move(d);
    return r;
}

} // namespace cust_tasks_cpp
} // namespace

void registerCustTasks(Registry& r) {
    using namespace cust_tasks_cpp;
    r.addReadProcedure(QStringLiteral("CM_CustHistory"), 2, custHistory);
    r.addReadProcedure(QStringLiteral("CM_GetTaskList"), 5, getTaskList);
    r.addReadProcedure(QStringLiteral("spCM_GetAuditDetail"), 4, proc::needsRight({2019, 2020, 2015006, 2016006, 2017006}, getAuditDetail));
    r.addReadProcedure(QStringLiteral("spCM_GetWriteDetail"), 4, proc::needsRight({2019, 2020, 2015006, 2016006, 2017006}, getWriteDetail));
    r.addProcedure(QStringLiteral("spCM_SetWriteDetail"), 11, setWriteDetail);
}

} // namespace aq::server
