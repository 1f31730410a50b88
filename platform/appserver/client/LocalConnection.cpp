/*
 * Serves provider calls from a service object in the same process, on a database connection opened
 * here under a unique name. The constructor opens and migrates the database, then builds the
 * service on it; the destructor takes both down in the opposite order. Calls pass through
 * guarded(), which turns the server's Error into the exceptions a client expects. callMethod()
 * notices a successful login, and that flag decides how guarded() reports a later session refusal.
 */
#include "platform/appserver/client/LocalConnection.h"

#include "platform/appserver/core/ProviderService.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/protocol/Codec.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq {

using namespace aq::server;

LocalConnection::LocalConnection(const QString& dbLocation, ServerSettings settings)
    : m_connectionName(uniqueConnectionName(QStringLiteral("aq-local"))) {
    protocol::cacheLocalTimeZone();
    QString error;
    const auto config = DbConfig::parse(dbLocation, &error);
    if (!config)
        throw ServerError(error, QString::fromLatin1(err::kDb));
    try {
        QSqlDatabase db = openDatabase(*config, settings, m_connectionName);
        const Dialect& dialect = Dialect::forBackend(config->backend);
        // Version 0 is refused before migrate() runs, so a mistyped path ends in an error and is
        // not filled with a new schema. The throw lands in the handler below.
        if (schemaVersion(db, dialect) == 0)
            throw Error(err::kDb, QStringLiteral("数据库 %1 尚未初始化 (aquabill-server --init)").arg(config->displaySpec()));
        migrate(db, dialect);
        m_service = std::make_unique<ProviderService>(db, dialect, settings, Registry::standard(),
                                                      PeerInfo{QString(), QStringLiteral("in-process")});
    } catch (const Error& e) {
        // A constructor that throws gets no destructor call, so the named connection is closed
        // here, after the service that uses it is gone.
        m_service.reset();
        closeDatabase(m_connectionName);
        throw ServerError(e.message(), e.code());
    }
}

LocalConnection::~LocalConnection() {
    // Left to the member's own destruction, the service would outlive closeDatabase(), so it is
    // dropped first.
    m_service.reset();
    closeDatabase(m_connectionName);
}

template <typename F>
auto LocalConnection::guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Error& e) {
        // The flag is cleared before the throw: after a login the first session refusal is a
        // ConnectionLost, and a second one without a new login is a plain ServerError.
        if (e.code() == QStringLiteral("session") && m_loggedIn) {
            m_loggedIn = false;
            throw ConnectionLost(e.message());
        }
        throw ServerError(e.message(), e.code());
    }
}

DataPacket LocalConnection::open(const QString& statement, const QVariantMap& params, int packetRecords,
                                 const RowQuery& query) {
    DataPacket p = guarded([&] { return m_service->open(statement, params, packetRecords, query); });
    return packetRecords < 0 ? fetchRest(*this, std::move(p)) : p;
}

DataPacket LocalConnection::fetchMore(qint64 cursor, int packetRecords) {
    return guarded([&] { return m_service->fetchMore(cursor, packetRecords); });
}

void LocalConnection::closeCursor(qint64 cursor) {
    guarded([&] { m_service->closeCursor(cursor); });
}

qint64 LocalConnection::execute(const QString& statement, const QVariantMap& params) {
    return guarded([&] { return m_service->execute(statement, params); });
}

ApplyResult LocalConnection::applyUpdates(const QString& statement, const Delta& delta, int maxErrors) {
    return guarded([&] { return m_service->applyUpdates(statement, delta, maxErrors); });
}

CallResult LocalConnection::callProcedure(const QString& name, const QVariantList& args) {
    return guarded([&] { return m_service->callProcedure(name, args); });
}

QVariant LocalConnection::callFunction(const QString& name, const QVariantList& args) {
    return guarded([&] { return m_service->callFunction(name, args); });
}

QVariant LocalConnection::callMethod(const QString& name, const QVariantList& args, QVariantList* outputs) {
    const QVariant v = guarded([&] { return m_service->callMethod(name, args, outputs); });
    // Answers other than "0" leave the flag as it was; a call that throws does not get here.
    if (name.compare(QStringLiteral("UserLoginCheck"), Qt::CaseInsensitive) == 0 && v.toString() == QStringLiteral("0"))
        m_loggedIn = true;
    return v;
}

} // namespace aq
