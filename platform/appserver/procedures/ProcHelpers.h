#pragma once
// Small helpers shared by the procedure bodies. Internal to procedures/.

#include "platform/appserver/ServerError.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/money/Exact.h"

#include <QDate>
#include <QDateTime>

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

/// An amount as the database returned it (the exact type, or its text),
/// at the stored scale; a value that is not a number is a database fault.
inline Decimal storedMoney(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return Decimal();
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    auto e = Exact::parse(v.toString().trimmed());
    if (!e)
        throw Error(err::kDb, QStringLiteral("stored amount \"%1\" is not a number").arg(v.toString().left(40)));
    return money::roundDecimal(*e, Decimal::kScale);
}

/// A date argument: a date, a timestamp or "yyyy-mm-dd" text; else refused
/// naming `what`.
inline QDate isoDateArg(const QVariantList& args, int index, const char* what) {
    const QVariant v = args.value(index);
    QDate d;
    if (v.metaType() == QMetaType::fromType<QDate>())
        d = v.toDate();
    else if (v.metaType() == QMetaType::fromType<QDateTime>())
        d = v.toDateTime().date();
    else
        d = QDate::fromString(v.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw Error(err::kArgs, QStringLiteral("%1[%2]不是有效的日期(yyyy-mm-dd)").arg(QString::fromUtf8(what),
                                                                                     v.toString().left(30)));
    return d;
}

/// The day after an ISO date ("yyyy-mm-dd"), as the same text. A search of
/// the days from `f` to `t` compares the column itself, `col >= f AND col <
/// dayAfter(t)` (a date or a time of the day, on both backends), so that
/// an index of the column answers it; a function of the column would not.
inline QString dayAfter(const QString& isoDate) {
    return QDate::fromString(isoDate.left(10), Qt::ISODate).addDays(1).toString(Qt::ISODate);
}

/// A code argument, trimmed, refused when longer than `width`.
inline QString codeArg(const QVariantList& args, int index, int width, const char* what) {
    const QString s = argText(args, index).trimmed();
    if (s.size() > width)
        throw Error(err::kArgs, QStringLiteral("%1[%2]过长").arg(QString::fromUtf8(what), s.left(40)));
    return s;
}

/// Codes compare without surrounding blanks and case.
inline bool sameCode(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}
inline bool sameCode(const QString& a, const char* b) { return sameCode(a, QString::fromLatin1(b)); }

/// A stored flag as the backends answer it (1/0, true/false, or text).
inline bool flagOn(const QVariant& v) {
    const QString s = v.toString().trimmed();
    return !s.isEmpty() && s != QStringLiteral("0") && s.compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
}

/// Throws Error(auth) unless the session's operator holds one of the codes
/// (a step several windows reach, each with a right of its own).
inline void requireAnyRight(ProcContext& ctx, const QList<int>& codes) {
    for (int c : codes)
        if (ctx.hasRight(ctx.operatorCode(), c))
            return;
    throw Error(err::kAuth, QStringLiteral("当前操作员没有此权限,请与管理员联系!"));
}

/// Refuses the call: the procedure fails with `text` for the operator.
[[noreturn]] inline void refuse(const QString& text) { throw Error(err::kProc, text); }

/// An amount as a statement parameter or a result value.
inline QVariant dec(Decimal d) { return QVariant::fromValue(d); }

/// The answer of a posting: a one-row packet with its `ChargeID`.
inline CallResult chargeAnswer(const QString& chargeId) {
    CallResult out;
    DataPacket packet;
    packet.fields << FieldDef{QStringLiteral("ChargeID"), FieldType::String, 20, false, false, false};
    packet.rows << Row{chargeId};
    out.data = packet;
    out.returnValue = 0;
    return out;
}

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

/// A read's body behind the rights of the windows that use it: the session's
/// operator must hold one of them before anything else is looked at
/// (registered as `needsRight({5010}, body)` beside the name).
inline Procedure needsRight(std::initializer_list<int> rights, Procedure body) {
    return [codes = QList<int>(rights), body = std::move(body)](ProcContext& ctx, const QVariantList& args) {
        requireAnyRight(ctx, codes);
        return body(ctx, args);
    };
}
inline ScalarFunction needsRight(std::initializer_list<int> rights, ScalarFunction body) {
    return [codes = QList<int>(rights), body = std::move(body)](ProcContext& ctx, const QVariantList& args) {
        requireAnyRight(ctx, codes);
        return body(ctx, args);
    };
}

} // namespace aq::server::proc
