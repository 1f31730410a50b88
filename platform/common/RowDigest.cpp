/*
 * Feeds a SHA-256 with an unambiguous byte form of the rows, so equal digests mean equal values in
 * equal order. Each value goes through canonical(), and rowsDigest() frames the values of a row
 * with their count and brackets.
 */
#include "platform/common/RowDigest.h"

#include "platform/common/Decimal.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace aq {

namespace {
namespace row_digest_cpp {

QByteArray canonical(const QVariant& v) {
    // Null has no length part, so it differs from an empty text, which becomes "s0:".
    if (!v.isValid() || v.isNull())
        return QByteArrayLiteral("n");
    QByteArray kind;
    QString text;
    switch (v.typeId()) {
    case QMetaType::Bool:
        kind = "i";
        text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        kind = "i";
        text = QString::number(v.toLongLong());
        break;
    case QMetaType::QDate:
        kind = "d";
        text = v.toDate().toString(Qt::ISODate);
        break;
    case QMetaType::QDateTime:
        kind = "t";
        text = v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        break;
    default:
        if (v.metaType() == QMetaType::fromType<Decimal>()) {
            kind = "m";
            text = v.value<Decimal>().toString();
        } else {
            kind = "s";
            text = v.toString();
        }
    }
    const QByteArray bytes = text.toUtf8();
    // The length counts UTF-8 bytes, not characters: the integer 42 becomes "i2:42" and the text
    // "42" becomes "s2:42", so the kind keeps them apart.
    return kind + QByteArray::number(bytes.size()) + ':' + bytes;
}

} // namespace row_digest_cpp
} // namespace

QString rowsDigest(const QList<QVariantList>& rows) {
    using namespace row_digest_cpp;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QVariantList& row : rows) {
        // A row holding 1 and null is hashed as "2[i1:1n]"; the count and brackets keep values
        // from sliding into a neighbouring row.
        hash.addData(QByteArray::number(row.size()) + '[');
        for (const QVariant& v : row)
            hash.addData(canonical(v));
        hash.addData("]");
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace aq
