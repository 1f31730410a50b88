#pragma once
// Which database a server or an in-process connection works on:
//   sqlite:/path/to/file.db
//   postgres:host=... port=... dbname=... user=... [password=...]

#include <QString>
#include <optional>

namespace aq::server {

struct DbConfig {
    enum class Backend { Sqlite, Postgres };
    Backend backend = Backend::Sqlite;
    QString target; ///< file path (SQLite) or libpq conninfo (PostgreSQL)

    /// Parses "sqlite:FILE" or "postgres:CONNINFO"; a bare path means SQLite.
    static std::optional<DbConfig> parse(const QString& location, QString* error);
    QString location() const;
    /// location() with any password masked, for messages and logs.
    QString displaySpec() const;
    bool isPostgres() const { return backend == Backend::Postgres; }
};

} // namespace aq::server
