#include "platform/appserver/db/DbConfig.h"

#include <QRegularExpression>

namespace aq::server {

std::optional<DbConfig> DbConfig::parse(const QString& spec, QString* error) {
    DbConfig c;
    if (spec.startsWith(QStringLiteral("postgres:"))) {
        c.backend = Backend::Postgres;
        c.target = spec.mid(9).trimmed();
    } else if (spec.startsWith(QStringLiteral("sqlite:"))) {
        c.target = spec.mid(7).trimmed();
    } else if (!spec.contains(u':') || spec.startsWith(u'/') || spec.startsWith(u'.')) {
        c.target = spec.trimmed();
    } else {
        if (error)
            *error = QStringLiteral("unknown database kind in \"%1\" (use sqlite:FILE or postgres:CONNINFO)").arg(spec);
        return std::nullopt;
    }
    if (c.target.isEmpty()) {
        if (error)
            *error = QStringLiteral("empty database target in \"%1\"").arg(spec);
        return std::nullopt;
    }
    return c;
}

QString DbConfig::spec() const {
    return (isPostgres() ? QStringLiteral("postgres:") : QStringLiteral("sqlite:")) + target;
}

QString DbConfig::displaySpec() const {
    QString s = spec();
    static const QRegularExpression password(QStringLiteral(R"((password\s*=\s*)('(?:[^'\\]|\\.)*'|\S+))"),
                                             QRegularExpression::CaseInsensitiveOption);
    s.replace(password, QStringLiteral("\\1***"));
    return s;
}

} // namespace aq::server
