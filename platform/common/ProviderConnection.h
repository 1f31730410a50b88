#pragma once
// The one road from the client to the application server. The socket
// connection and the in-process (port 0) connection both implement it; the
// client's datasets and the data module's wrappers see nothing else.

#include "platform/common/Condition.h"
#include "platform/common/DataPacket.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <stdexcept>

namespace aq {

/// The server answered with an error: a database message, a refused call, a
/// procedure's own error text. The connection is still usable.
class ServerError : public std::runtime_error {
public:
    ServerError(const QString& message, const QString& code = QString())
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code) {}
    const QString& message() const { return m_message; }
    /// A short machine-readable family ("db", "auth", "session", "args", "proc").
    const QString& code() const { return m_code; }

private:
    QString m_message;
    QString m_code;
};

/// The connection itself is gone (server down, socket closed, session dropped
/// by the server). The main window ends the program on it.
class ConnectionLost : public std::runtime_error {
public:
    explicit ConnectionLost(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class ProviderConnection {
public:
    virtual ~ProviderConnection() = default;

    /// Runs the declared select `statement` (see platform/catalog) with its
    /// parameters bound from `params`, narrowed by `query` (a condition and
    /// an order on its result columns). packetRecords < 0 fetches every row
    /// (in packets, one call each); otherwise at most that many rows, and the
    /// packet's cursor fetches the rest.
    virtual DataPacket open(const QString& statement, const QVariantMap& params, int packetRecords = -1,
                            const RowQuery& query = {}) = 0;
    virtual DataPacket fetchMore(qint64 cursor, int packetRecords) = 0;
    virtual void closeCursor(qint64 cursor) = 0;

    /// Runs the declared command `statement`; answers the rows it changed.
    virtual qint64 execute(const QString& statement, const QVariantMap& params) = 0;

    /// Writes a dataset's change log to the tables the select `statement`
    /// declares (its details to theirs) in one transaction. When more than
    /// maxErrors rows are refused (maxErrors < 0: no limit), the transaction
    /// is rolled back and nothing is written; otherwise the accepted rows are
    /// committed together and the refused ones come back as reconcile
    /// errors. maxErrors 0 is therefore all or nothing. A detail row is never
    /// written without its master row.
    virtual ApplyResult applyUpdates(const QString& statement, const Delta& delta, int maxErrors) = 0;

    /// A stored procedure by name with its arguments bound in order.
    virtual CallResult callProcedure(const QString& name, const QVariantList& args) = 0;
    /// A scalar database function (the `Dbo.` functions) by name.
    virtual QVariant callFunction(const QString& name, const QVariantList& args) = 0;
    /// A method of the server object: UserLoginCheck, CheckOnlines,
    /// AddSysLogs, EnabledUser, CheckUser, SynchOAUsers, GetCustDatas.
    /// `outputs`, when given, receives the method's output values.
    virtual QVariant callMethod(const QString& name, const QVariantList& args,
                                QVariantList* outputs = nullptr) = 0;
};

/// Completes a packet asked for whole: the server sends rows in packets of
/// limited size, so the rest is fetched here, one call per packet.
inline DataPacket fetchRest(ProviderConnection& connection, DataPacket packet) {
    while (packet.cursor != 0) {
        DataPacket more = connection.fetchMore(packet.cursor, -1);
        packet.rows.append(std::move(more.rows));
        packet.cursor = more.cursor;
    }
    return packet;
}

} // namespace aq
