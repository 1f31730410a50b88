// SY_RunPage: a batch window's page of rows in one call and one transaction.
// The batch windows (the download and carry-forward wizards, the late-fee
// and book operations, batch charging, the return file) used to call one
// procedure and one log method per row, each its own round trip and
// transaction. A page sends the rows of a book (or part of one): each row is
// the calls the window would have made for it, run in order under a
// savepoint of its own, with the log entry the window would have written.
// A row refused rolls back to its savepoint, whole (a customer's posting
// and its bills, say), is logged as a failure when the window logs one, and
// the page goes on with the next row; the answer tells per row what
// happened. Every call keeps its own checks (rights, company, period,
// guards) and money rules: it is the same procedure body as a direct call.

#include "platform/appserver/db/Database.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"

namespace aq::server {
namespace {
namespace pages_cpp {

constexpr int kMaxPageRows = 5000;
constexpr int kMaxRowCalls = 8;

// A row's call: {p: procedure, a: arguments} or {f: function, a: arguments};
// an argument {answerOf: k} stands for the answer of the row's call k.
// The success log is a text, or a list of texts and {answerOf: k} joined
// (a posting's log names the charge it made).
struct Call {
    QString name;
    bool function = false;
    QVariantList args;
};

struct PageRow {
    QList<Call> calls;
    QString log;     ///< written (kind 0) when the row succeeds
    QVariantList logParts; ///< instead of log: texts and answers joined
    QString failLog; ///< written (kind 1) with the reason when it is refused
};

QList<PageRow> pageRows(const QVariantList& a) {
    const QVariantList rows = a.value(1).toList();
    if (rows.size() > kMaxPageRows)
        throw Error(err::kArgs, QStringLiteral("一页最多%1行").arg(kMaxPageRows));
    QList<PageRow> out;
    for (const QVariant& v : rows) {
        const QVariantMap m = v.toMap();
        PageRow r;
        const QVariant log = m.value(QStringLiteral("l"));
        if (log.metaType() == QMetaType::fromType<QVariantList>())
            r.logParts = log.toList();
        else
            r.log = log.toString();
        r.failLog = m.value(QStringLiteral("f")).toString();
        const QVariantList calls = m.value(QStringLiteral("c")).toList();
        if (calls.isEmpty() || calls.size() > kMaxRowCalls)
            throw Error(err::kArgs, QStringLiteral("each row of a page makes 1 to %1 calls").arg(kMaxRowCalls));
        for (const QVariant& c : calls) {
            const QVariantMap cm = c.toMap();
            Call call;
            call.function = cm.contains(QStringLiteral("f"));
            call.name = cm.value(call.function ? QStringLiteral("f") : QStringLiteral("p")).toString();
            call.args = cm.value(QStringLiteral("a")).toList();
            r.calls << call;
        }
        out << r;
    }
    return out;
}

// The answer a later call of the row may use: a function's value, else the
// first value of the procedure's rows, else its return value.
QVariant answerOf(const CallResult& r) {
    if (!r.data.rows.isEmpty() && !r.data.rows.first().isEmpty())
        return r.data.rows.first().first();
    return r.returnValue;
}

QVariantList resolved(const QVariantList& args, const QList<QVariant>& answers) {
    QVariantList out;
    for (const QVariant& v : args) {
        if (v.metaType() == QMetaType::fromType<QVariantMap>() && v.toMap().contains(QStringLiteral("answerOf"))) {
            const int k = v.toMap().value(QStringLiteral("answerOf")).toInt();
            if (k < 0 || k >= answers.size())
                throw Error(err::kArgs, QStringLiteral("answerOf %1 names no earlier call").arg(k));
            out << answers[k];
        } else {
            out << v;
        }
    }
    return out;
}

// SY_RunPage(function code, rows): answers a packet Row, OK, Message, Value
// (the row's first answer) per row, in order.
CallResult runPage(ProcContext& ctx, const QVariantList& a) {
    const int funCode = argInt(a, 0);
    const QList<PageRow> rows = pageRows(a);
    const Registry& registry = Registry::standard();
    // Every call must be one a batch window may make in a page: a write
    // procedure without work before its transaction, or a function.
    for (const PageRow& r : rows)
        for (const Call& c : r.calls) {
            const bool known = c.function ? registry.function(c.name, int(c.args.size())) != nullptr
                                          : registry.procedure(c.name, int(c.args.size())) != nullptr;
            if (!known || Registry::normalizedName(c.name) == QLatin1String("sy_runpage") ||
                (!c.function && (registry.isReadProcedure(c.name, int(c.args.size())) ||
                                 registry.beforeTransaction(c.name, int(c.args.size())))))
                throw Error(err::kArgs, QStringLiteral("%1 cannot run in a page").arg(c.name.left(40)));
        }
    CallResult out;
    out.data.fields = {FieldDef{QStringLiteral("Row"), FieldType::Integer}, FieldDef{QStringLiteral("OK"), FieldType::Boolean},
                       FieldDef{QStringLiteral("Message"), FieldType::String, 400},
                       FieldDef{QStringLiteral("Value"), FieldType::String, 100}};
    int n = 0;
    QString lastCall;
    for (const PageRow& r : rows) {
        Savepoint row(ctx.db(), QStringLiteral("aq_page_row"));
        QList<QVariant> answers;
        try {
            for (const Call& c : r.calls) {
                const QVariantList args = resolved(c.args, answers);
                // What a procedure remembered holds while the page calls it
                // again; another one might change it.
                const QString name = (c.function ? QStringLiteral("f:") : QStringLiteral("p:")) +
                                     Registry::normalizedName(c.name);
                if (name != lastCall)
                    ctx.forgetRemembered();
                lastCall = name;
                if (c.function)
                    answers << (*registry.function(c.name, int(args.size())))(ctx, args);
                else
                    answers << answerOf((*registry.procedure(c.name, int(args.size())))(ctx, args));
            }
            QString log = r.log;
            for (const QVariant& part : resolved(r.logParts, answers))
                log += part.toString();
            if (!log.isEmpty())
                ctx.log(0, funCode, log);
            row.release();
            out.data.rows << Row{n, true, QString(), answers.value(0).toString()};
        } catch (const DbConflict&) {
            throw; // lost to another transaction: the whole page runs again
        } catch (const std::exception& e) {
            row.rollback();
            ctx.forgetRemembered(); // the locks the row took are gone
            if (!r.failLog.isEmpty())
                ctx.log(1, funCode, r.failLog);
            const auto* error = dynamic_cast<const Error*>(&e);
            out.data.rows << Row{n, false, error ? error->message() : QString::fromUtf8(e.what()), QString()};
        }
        ++n;
    }
    out.returnValue = 0;
    return out;
}

} // namespace pages_cpp
} // namespace

void registerPages(Registry& r) {
    using namespace pages_cpp;
    r.addProcedure(QStringLiteral("SY_RunPage"), 2, runPage);
}

} // namespace aq::server
