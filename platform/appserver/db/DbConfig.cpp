/*
 * Splits a database location into backend and target, and puts the two together again, with or
 * without the password.
 */
#include "platform/appserver/db/DbConfig.h"

#include <QRegularExpression>

namespace aq::server {

std::optional<DbConfig> DbConfig::parse(const QString& location, QString* error) {
    DbConfig c;
    if (location.startsWith(QStringLiteral("postgres:"))) {
        c.backend = Backend::Postgres;
        c.target = location.mid(9).trimmed();
    } else if (location.startsWith(QStringLiteral("sqlite:"))) {
        c.target = location.mid(7).trimmed();
    } else if (!location.contains(u':') || location.startsWith(u'/') || location.startsWith(u'.')) {
        // No prefix leaves the default backend, SQLite. A path with a colon passes only when it
        // starts with a slash or a dot.
        c.target = location.trimmed();
    } else {
        if (error)
            *error = QStringLiteral("unknown database kind in \"%1\" (use sqlite:FILE or postgres:CONNINFO)").arg(location);
        return std::nullopt;
    }
    if (c.target.isEmpty()) {
        if (error)
            *error = QStringLiteral("empty database target in \"%1\"").arg(location);
        return std::nullopt;
    }
    return c;
}

QString DbConfig::location() const {
    return (isPostgres() ? QStringLiteral("postgres:") : QStringLiteral("sqlite:")) + target;
}

QString DbConfig::displaySpec() const {
    QString s = location();
    // Takes quoted values with spaces and escapes whole: password='a b' user=x becomes
    // password=*** user=x.
    static const QRegularExpression password(QStringLiteral(R"((password\s*=\s*)('(?:[^'\\]|\\.)*'|\S+))"),
                                             QRegularExpression::CaseInsensitiveOption);
    s.replace(password, QStringLiteral("\\1***"));
    return s;
}

} // namespace aq::server
