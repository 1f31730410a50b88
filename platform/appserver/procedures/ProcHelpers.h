#pragma once
// Small helpers shared by the procedure bodies. Internal to procedures/.

#include "platform/appserver/procedures/Registry.h"

#include <QSqlRecord>
#include <initializer_list>
#include <utility>

namespace aq::server::proc {

/// Statement parameters from name/value pairs.
inline QVariantMap p(std::initializer_list<std::pair<const char*, QVariant>> values) {
    QVariantMap m;
    for (const auto& [k, v] : values)
        m.insert(QString::fromLatin1(k), v);
    return m;
}

/// Codes compare without surrounding blanks and case.
inline bool sameCode(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}
inline bool sameCode(const QString& a, const char* b) { return sameCode(a, QString::fromLatin1(b)); }

/// The answer of a procedure that succeeded without a result set.
inline CallResult done() {
    CallResult r;
    r.returnValue = 0;
    return r;
}

// All rows of a select, read to the end before the next statement runs (the
// PostgreSQL driver streams rows and loses them when another statement starts).
inline QList<QVariantList> rows(ProcContext& ctx, const QString& sql, const QVariantMap& params = {}) {
    QSqlQuery q = ctx.exec(sql, params);
    QList<QVariantList> out;
    const int n = q.record().count();
    while (q.next()) {
        QVariantList r;
        r.reserve(n);
        for (int i = 0; i < n; ++i)
            r << q.value(i);
        out << r;
    }
    return out;
}

} // namespace aq::server::proc
