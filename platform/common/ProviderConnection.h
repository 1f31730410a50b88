#pragma once
// The one road from the client to the application server. The socket
// connection and the in-process (port 0) connection both implement it; the
// client's datasets and the data module's wrappers see nothing else.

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

    /// Runs a select (or a procedure that returns rows) through the named
    /// provider with `:name` parameters bound from `params`. packetRecords < 0
    /// fetches everything; otherwise at most that many rows, and the packet's
    /// cursor fetches the rest.
    virtual DataPacket open(const QString& provider, const QString& sql, const QVariantMap& params,
                            int packetRecords = -1) = 0;
    virtual DataPacket fetchMore(qint64 cursor, int packetRecords) = 0;
    virtual void closeCursor(qint64 cursor) = 0;

    /// Runs a statement that returns no rows; answers the rows affected.
    virtual qint64 execute(const QString& provider, const QString& sql, const QVariantMap& params) = 0;

    /// Writes a dataset's change log back to its base table (and its details
    /// to theirs) in one transaction. When more than maxErrors rows are
    /// refused (maxErrors < 0: no limit), the transaction is rolled back and
    /// nothing is written; otherwise the accepted rows are committed together
    /// and the refused ones come back as reconcile errors. maxErrors 0 is
    /// therefore all or nothing. A detail row is never written without its
    /// master row.
    virtual ApplyResult applyUpdates(const QString& provider, const Delta& delta, int maxErrors) = 0;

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

} // namespace aq
