/*
 * Builds the SQL and the map of bound values for a declared statement from what a client sent. A
 * request looks its statement up by name and kind, and bindDeclared converts its parameters into a
 * fresh map. resultColumns supplies the columns that client field names are checked against.
 * composeSelect then wraps the statement as a derived table, appends condition and order, and adds
 * the condition's values to the caller's map, so the declared parameters belong in that map first.
 * The described columns are shared by the whole process in a cache behind a mutex.
 */
#include "platform/appserver/core/StatementRunner.h"

#include "platform/appserver/ServerError.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/Schema.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/FieldValue.h"

#include <QMutex>
#include <QRegularExpression>

namespace aq::server {

using statements::Kind;
using statements::ParamType;
using statements::Statement;

namespace {
namespace statement_runner_cpp {

// The outermost condition has depth 0, so depth 16 still passes and 17 throws. This bounds the
// recursion of condition().
constexpr int kMaxConditionDepth = 16;
// Counts groups as well as comparisons, plus each value of an In list: a lone In with 999 values
// makes 1000 and passes, one with 1000 values makes 1001 and throws.
constexpr int kMaxConditionTerms = 1000;

FieldType fieldTypeOf(ParamType t) {
    switch (t) {
    case ParamType::Int:
        return FieldType::LargeInt;
    case ParamType::Decimal:
        return FieldType::Decimal;
    case ParamType::Date:
        return FieldType::Date;
    case ParamType::DateTime:
        return FieldType::DateTime;
    case ParamType::Bool:
        return FieldType::Boolean;
    case ParamType::Float:
        return FieldType::Float;
    case ParamType::Blob:
        return FieldType::Blob;
    case ParamType::Text:
    case ParamType::Company:
        break;
    }
    return FieldType::Memo;
}

bool isIdentifier(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

// As a derived table, the statement's aliases and computed columns can be filtered and sorted by
// name, whatever clauses it has itself. Column references outside it carry the prefix aq_q.
QString wrapped(const Statement& s) { return QStringLiteral("SELECT * FROM (") + s.sql + QStringLiteral(") aq_q"); }

// Use one instance per composed statement: the numbering of bound names and the term count run
// across the whole condition tree. It keeps references to the caller's objects, so it must not
// outlive them.
class Composer {
public:
    Composer(const Dialect& dialect, const QList<FieldDef>& columns, QVariantMap& bound,
             const QList<statements::TextIndex>& textIndexes, const Dialect::KeyLookup& lookup)
        : m_dialect(dialect), m_columns(columns), m_bound(bound), m_textIndexes(textIndexes), m_lookup(lookup) {}

    QString condition(const Condition& c, int depth) {
        if (depth > kMaxConditionDepth)
            throw Error(err::kArgs, QStringLiteral("查询条件嵌套太深"));
        if (++m_terms > kMaxConditionTerms)
            throw Error(err::kArgs, QStringLiteral("查询条件太多"));
        // Operators without a field are settled here; the others go on to the column lookup below.
        switch (c.op) {
        case CondOp::And:
        case CondOp::Or: {
            // An empty group gives its neutral value: And over nothing is true, Or over nothing is
            // false.
            if (c.children.isEmpty())
                return c.op == CondOp::And ? QStringLiteral("1=1") : QStringLiteral("1=0");
            QStringList parts;
            // The parentheses preserve the tree against SQL precedence. And[a=1, Or[b=2, c=3]]
            // becomes (aq_q.a = :aq_w0) AND ((aq_q.b = :aq_w1) OR (aq_q.c = :aq_w2)).
            for (const Condition& child : c.children)
                parts << u'(' + condition(child, depth + 1) + u')';
            return parts.join(c.op == CondOp::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
        }
        case CondOp::Not:
            if (c.children.size() != 1)
                throw Error(err::kArgs, QStringLiteral("NOT takes one condition"));
            return QStringLiteral("NOT (") + condition(c.children.first(), depth + 1) + u')';
        case CondOp::None:
            return QStringLiteral("1=0");
        default:
            break;
        }
        // From here on the SQL uses the spelling of the column list, not the client's.
        const FieldDef& f = column(c.field);
        const QString col = QStringLiteral("aq_q.") + f.name;
        auto value = [&](int i) {
            if (i >= c.values.size())
                throw Error(err::kArgs, QStringLiteral("condition on %1 lacks a value").arg(c.field));
            return c.values[i];
        };
        switch (c.op) {
        case CondOp::Eq:
        case CondOp::Ne: {
            const QVariant v = value(0);
            // In SQL a comparison with NULL is not true for any row, so a null value turns into a
            // null test and binds nothing.
            if (v.isNull())
                return col + (c.op == CondOp::Eq ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
            return col + (c.op == CondOp::Eq ? QStringLiteral(" = ") : QStringLiteral(" <> ")) + bind(v, f);
        }
        case CondOp::Lt:
            return col + QStringLiteral(" < ") + bind(value(0), f);
        case CondOp::Le:
            return col + QStringLiteral(" <= ") + bind(value(0), f);
        case CondOp::Gt:
            return col + QStringLiteral(" > ") + bind(value(0), f);
        case CondOp::Ge:
            return col + QStringLiteral(" >= ") + bind(value(0), f);
        case CondOp::Like:
        case CondOp::NotLike: {
            // The client's own % and _ stay wildcards here, and the pattern is bound as text
            // whatever the column's type.
            const QString like = m_dialect.likeSql(col, bindText(value(0).toString()), false);
            return c.op == CondOp::Like ? like : QStringLiteral("NOT (") + like + u')';
        }
        case CondOp::Contains:
        case CondOp::StartsWith:
        case CondOp::EndsWith: {
            QString text = value(0).toString();
            // The index gets the text before escaping. An empty answer means it cannot serve this
            // search, and the LIKE below takes over.
            if (c.op == CondOp::Contains) {
                const QString indexed = textMatch(f.name, text);
                if (!indexed.isEmpty())
                    return indexed;
            }
            // Backslashes must be doubled first, or those added for % and _ would be doubled too.
            // StartsWith "50%" ends up as 50\%% and EndsWith "50%" as %50\%.
            text.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
            if (c.op != CondOp::StartsWith)
                text.prepend(u'%');
            if (c.op != CondOp::EndsWith)
                text.append(u'%');
            return m_dialect.likeSql(col, bindText(text), true);
        }
        case CondOp::IsNull:
            return col + QStringLiteral(" IS NULL");
        case CondOp::NotNull:
            return col + QStringLiteral(" IS NOT NULL");
        case CondOp::In: {
            if (c.values.isEmpty())
                return QStringLiteral("1=0");
            // The node itself is already counted. Checking before the loop refuses an overlong
            // list before its values are converted and bound.
            m_terms += int(c.values.size());
            if (m_terms > kMaxConditionTerms)
                throw Error(err::kArgs, QStringLiteral("查询条件太多"));
            QStringList names;
            for (const QVariant& v : c.values)
                names << bind(v, f);
            return col + QStringLiteral(" IN (") + names.join(QStringLiteral(", ")) + u')';
        }
        case CondOp::Between:
            return col + QStringLiteral(" BETWEEN ") + bind(value(0), f) + QStringLiteral(" AND ") + bind(value(1), f);
        default:
            throw Error(err::kArgs, QStringLiteral("unknown condition operator %1").arg(int(c.op)));
        }
    }

    // Serves conditions, sort fields and text index keys alike. A server-owned column is refused
    // with the same message as an unknown one. The result refers into the caller's column list.
    const FieldDef& column(const QString& name) {
        if (isIdentifier(name) && !statements::isServerOwned(QString(), name))
            for (const FieldDef& f : m_columns)
                if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                    return f;
        throw Error(err::kArgs, QStringLiteral("查询结果中没有字段 \"%1\"").arg(name));
    }

private:
    /// A match anywhere answered from the text index that the statement
    /// declares for the column, or empty.
    QString textMatch(const QString& column, const QString& text) {
        for (const statements::TextIndex& ti : m_textIndexes) {
            if (!ti.columns.contains(column, Qt::CaseInsensitive))
                continue;
            // The index key is read as a column of aq_q, so the statement must return it;
            // otherwise column() throws.
            const FieldDef& key = this->column(ti.key);
            return m_dialect.textMatchSql(ti.table, key.name, column, QStringLiteral("aq_q.") + key.name, text,
                                          [this](const QVariant& v) { return add(v); }, m_lookup);
        }
        return {};
    }
    // Converts to the column's type first, so a value that does not fit is reported under the
    // column's name and not left to the database.
    QString bind(const QVariant& v, const FieldDef& f) {
        return add(convertValue(v, f.type, f.name));
    }
    QString bindText(const QString& text) { return add(text); }
    // The map key has no colon, the returned placeholder does: key aq_w0, text :aq_w0. Declared
    // parameters must keep clear of such names, as insert replaces an existing entry.
    QString add(const QVariant& v) {
        const QString name = QStringLiteral("aq_w%1").arg(m_next++);
        m_bound.insert(name, v);
        return u':' + name;
    }

    const Dialect& m_dialect;
    const QList<FieldDef>& m_columns;
    QVariantMap& m_bound;
    const QList<statements::TextIndex>& m_textIndexes;
    const Dialect::KeyLookup& m_lookup;
    int m_next = 0;
    int m_terms = 0;
};

} // namespace statement_runner_cpp
} // namespace

QString companyColumnOf(const QString& table) {
    const TableDef* t = Catalog::current().table(table);
    if (!t)
        return QString();
    // The order matters: a table with several of these columns is represented by the first one
    // found. The name comes back in the schema's spelling.
    for (const char* name : {"CompCode", "CompanyCode", "suComanyCode"})
        if (const ColumnDef* c = t->column(QString::fromLatin1(name)))
            return c->name;
    return QString();
}

void checkCatalogueCompanyRules() {
    // Initialising a function static makes concurrent first callers wait for one check. If the
    // check throws, the static stays uninitialised and the next call checks again.
    static const bool checked = [] {
        statements::Catalogue::instance().checkCompanyRules(companyColumnOf);
        return true;
    }();
    (void)checked;
}

const Statement& declaredStatement(const QString& name, Kind kind) {
    const Statement* s = statements::Catalogue::instance().find(name);
    // A statement of another kind is reported just like an unknown one.
    if (!s || s->kind != kind)
        throw Error(err::kArgs, QStringLiteral("unknown statement \"%1\"").arg(name.left(100)));
    return *s;
}

QVariant convertValue(const QVariant& value, FieldType type, const QString& what) {
    try {
        QVariant v = fieldvalue::coerce(type, 0, value, what);
        // An empty text is a value: a null QString would be bound as NULL.
        if (v.typeId() == QMetaType::QString && v.toString().isNull() && value.isValid() && !value.isNull())
            v = QStringLiteral("");
        return v;
    } catch (const DataSetError& e) {
        // Rethrown as an argument error, so callers deal with one exception type for bad client
        // input.
        throw Error(err::kArgs, e.message());
    }
}

QVariantMap bindDeclared(const Statement& s, const QVariantMap& values,
                         const std::function<bool(const QString&)>& companyAllowed) {
    using namespace statement_runner_cpp;
    // Undeclared names are refused before any value is converted.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!s.param(it.key()))
            throw Error(err::kArgs, QStringLiteral("statement %1 has no parameter :%2").arg(s.name, it.key().left(50)));
    QVariantMap bound;
    for (const statements::Param& p : s.params) {
        // An exact name wins. Otherwise the last match in key order that differs just in case is
        // taken: for parameter Comp with keys COMP and comp, that is comp. The result is stored
        // under the declared spelling.
        auto it = values.constFind(p.name);
        if (it == values.cend())
            for (auto j = values.cbegin(); j != values.cend(); ++j)
                if (j.key().compare(p.name, Qt::CaseInsensitive) == 0)
                    it = j;
        if (it == values.cend())
            throw Error(err::kArgs, QStringLiteral("parameter :%1 has no value").arg(p.name));
        QVariant v = convertValue(it.value(), fieldTypeOf(p.type), p.name);
        if (p.type == ParamType::Company && !v.isNull()) {
            // Trimmed before the check, so the text that was checked is the very text that gets
            // bound.
            v = v.toString().trimmed();
            if (!companyAllowed(v.toString()))
                throw Error(err::kAuth, QStringLiteral("当前操作员不能管理公司 %1").arg(v.toString().left(20)));
        }
        bound.insert(p.name, v);
    }
    return bound;
}

// An entry stays for the life of the process, so a change to a statement's columns shows after a
// restart.
QList<FieldDef> resultColumns(QSqlDatabase db, const Dialect& dialect, const Statement& s) {
    using namespace statement_runner_cpp;
    static QMutex mutex;
    static QHash<QString, QList<FieldDef>> cache;
    const QString key = dialect.name() + u'/' + s.name;
    {
        // The lock is released before the database is asked, so a slow describe does not block
        // other statements. Two threads may describe the same statement at once; the later insert
        // replaces the earlier.
        QMutexLocker lock(&mutex);
        auto it = cache.constFind(key);
        if (it != cache.cend())
            return it.value();
    }
    // Each placeholder needs a value for the statement to run, but WHERE 1=0 returns no rows, so
    // nulls will do.
    QVariantMap nulls;
    for (const statements::Param& p : s.params)
        nulls.insert(p.name, QVariant());
    QSqlQuery q = runStatement(db, dialect, wrapped(s) + QStringLiteral(" WHERE 1=0"), nulls);
    const QList<FieldDef> fields = dialect.describe(q, Catalog::current());
    q.finish();
    QMutexLocker lock(&mutex);
    cache.insert(key, fields);
    return fields;
}

QString composeSelect(const Dialect& dialect, const Statement& s, const RowQuery& query,
                      const QList<FieldDef>& columns, QVariantMap& bound, const Dialect::KeyLookup& lookup) {
    using namespace statement_runner_cpp;
    // A client's order replaces the declared one entirely; the two are not merged.
    QList<OrderBy> order = query.order;
    if (order.isEmpty()) {
        // "A; B DESC" gives A ascending and B descending. Anything but DESC as the second word, or
        // no second word, means ascending.
        for (const QString& part : s.order.split(u';', Qt::SkipEmptyParts)) {
            const QStringList words = part.trimmed().split(u' ', Qt::SkipEmptyParts);
            order << OrderBy{words[0], words.size() > 1 && words[1].compare(QStringLiteral("DESC"), Qt::CaseInsensitive) == 0};
        }
    }
    // With nothing to add, the statement runs as written, without the wrapper.
    if (query.where.isEmpty() && order.isEmpty())
        return s.sql;
    if (order.size() > 32)
        throw Error(err::kArgs, QStringLiteral("排序字段太多"));
    Composer composer(dialect, columns, bound, s.textIndexes, lookup);
    QString sql = wrapped(s);
    if (!query.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + composer.condition(query.where, 0);
    if (!order.isEmpty()) {
        QStringList parts;
        // Declared sort fields pass through column() too, so they must be result columns that are
        // not server-owned.
        for (const OrderBy& o : order)
            parts << QStringLiteral("aq_q.") + composer.column(o.field).name + (o.descending ? QStringLiteral(" DESC") : QString());
        sql += QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
    }
    return sql;
}

} // namespace aq::server
