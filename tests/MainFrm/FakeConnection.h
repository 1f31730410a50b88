/*
 * Answers a client's server calls from handlers that the test installs, so code written against
 * ProviderConnection runs without a server. An open, execute, procedure, function or method call
 * is first appended to the shared log and then passed to its handler. A procedure, function or
 * method without a handler throws ServerError, while open falls back to an empty packet and
 * execute to 1. Fetching more rows, closing a cursor and applying updates do nothing and leave no
 * log entry. The column helper builds small packets for an open handler to return.
 */
#pragma once
// A scripted server connection for the main program's tests that need no
// database: it records every call and answers from per-name handlers.

#include "platform/common/ProviderConnection.h"

#include <QHash>
#include <QList>
#include <functional>
#include <memory>

namespace aq::test {

// The calls below fill this by position, so the order of the fields must not change. Parts that do
// not apply to a kind of call stay empty.
struct RecordedCall {
    QString kind;    ///< "open", "execute", "procedure", "function", "method"
    QString name;    ///< the statement for open/execute, else the called name
    RowQuery query;  ///< open's condition and order
    QVariantMap params;
    QVariantList args;
};

class FakeConnection : public ProviderConnection {
public:
    using Handler = std::function<QVariant(const QVariantList& args)>;
    using OpenHandler =
        std::function<DataPacket(const QString& statement, const QVariantMap& params, const RowQuery& query)>;

    // Not owned. Left null, nothing is recorded; otherwise the list must outlive the connection.
    QList<RecordedCall>* log = nullptr; ///< shared with the test (survives the connection)
    QHash<QString, Handler> methods;
    QHash<QString, Handler> functions;
    QHash<QString, std::function<CallResult(const QVariantList&)>> procedures;
    OpenHandler onOpen;
    std::function<qint64(const QString&, const QVariantMap&)> onExecute;

    DataPacket open(const QString& statement, const QVariantMap& params, int, const RowQuery& query) override
    {
        // Recorded before the handler runs, so a call whose handler throws still shows up in the
        // log.
        record({QStringLiteral("open"), statement, query, params, {}});
        return onOpen ? onOpen(statement, params, query) : DataPacket{};
    }
    DataPacket fetchMore(qint64, int) override { return {}; }
    void closeCursor(qint64) override {}
    qint64 execute(const QString& statement, const QVariantMap& params) override
    {
        record({QStringLiteral("execute"), statement, {}, params, {}});
        return onExecute ? onExecute(statement, params) : 1;
    }
    ApplyResult applyUpdates(const QString&, const Delta&, int) override { return {}; }
    CallResult callProcedure(const QString& name, const QVariantList& args) override
    {
        record({QStringLiteral("procedure"), name, {}, {}, args});
        // Only a missing name throws here; a handler may also throw an error of its own, which
        // passes through to the caller.
        auto it = procedures.find(name);
        if (it == procedures.end())
            throw ServerError(QStringLiteral("procedure %1 does not exist").arg(name), QStringLiteral("proc"));
        return (*it)(args);
    }
    QVariant callFunction(const QString& name, const QVariantList& args) override
    {
        record({QStringLiteral("function"), name, {}, {}, args});
        auto it = functions.find(name);
        if (it == functions.end())
            throw ServerError(QStringLiteral("function %1 does not exist").arg(name), QStringLiteral("proc"));
        return (*it)(args);
    }
    // The unnamed last parameter is ignored, so a caller that passes a list for output gets it
    // back unchanged.
    QVariant callMethod(const QString& name, const QVariantList& args, QVariantList*) override
    {
        record({QStringLiteral("method"), name, {}, {}, args});
        auto it = methods.find(name);
        if (it == methods.end())
            throw ServerError(QStringLiteral("method %1 does not exist").arg(name), QStringLiteral("proc"));
        return (*it)(args);
    }

private:
    void record(RecordedCall c)
    {
        if (log)
            log->append(std::move(c));
    }
};

/// A packet of one text column per value.
inline DataPacket column(const QString& name, FieldType type, const QVariantList& values)
{
    DataPacket p;
    // A string field gets a size of 50, other types get 0. Three values give three rows of one
    // value each; an empty list gives a packet that still has its field but no rows.
    p.fields = {FieldDef{name, type, type == FieldType::String ? 50 : 0}};
    for (const auto& v : values)
        p.rows.append(Row{v});
    return p;
}

} // namespace aq::test
