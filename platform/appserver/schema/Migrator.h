#pragma once
// Applies the versioned migrations (table schema_version) and creates the
// administrator operator. Used by `aquabill-server --init`, by every server
// start (upgrade) and by the test support library.

#include "platform/appserver/ServerSettings.h"
#include "platform/appserver/db/Dialect.h"

#include <QSqlDatabase>
#include <QVariantMap>

namespace aq::server {

class MigrationContext {
public:
    MigrationContext(QSqlDatabase db, const Dialect& dialect) : m_db(db), m_dialect(dialect) {}
    /// Runs one statement with `:name` parameters; throws Error(db).
    void exec(const QString& sql, const QVariantMap& params = {});
    QSqlDatabase db() const { return m_db; }
    const Dialect& dialect() const { return m_dialect; }

private:
    QSqlDatabase m_db;
    const Dialect& m_dialect;
};

/// The schema version of the database, 0 when it holds no schema yet.
int schemaVersion(QSqlDatabase db, const Dialect& dialect);
/// Brings the database to currentSchemaVersion() (or only to `upTo`: the
/// database an earlier build left, for tests of the steps after it); each
/// step is one transaction. Throws Error when the database is newer than
/// this build.
void migrate(QSqlDatabase db, const Dialect& dialect, int upTo = currentSchemaVersion());

/// How expensive password hashes are: Interactive for real operators, Minimal
/// for test databases only.
enum class HashStrength { Interactive, Minimal };

/// Creates the administrator operator (code "admin", group "admin") with the
/// given password unless it exists. Returns false when it existed already.
bool ensureAdministrator(QSqlDatabase db, const Dialect& dialect, const QString& password,
                         HashStrength strength = HashStrength::Interactive);

} // namespace aq::server
