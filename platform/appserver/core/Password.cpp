#include "platform/appserver/core/Password.h"

#include "platform/appserver/ServerError.h"

#include <sodium.h>

namespace aq::server {
namespace {

void ensureSodium() {
    static const int rc = sodium_init();
    if (rc < 0)
        throw Error(err::kInternal, QStringLiteral("libsodium could not be initialised"));
}

} // namespace

QString hashPassword(const QString& password, bool minimal) {
    ensureSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const auto ops = minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const auto mem = minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), ops, mem) != 0)
        throw Error(err::kInternal, QStringLiteral("password hashing ran out of memory"));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& password, const QString& storedHash) {
    ensureSodium();
    if (storedHash.isEmpty())
        return false;
    const QByteArray pw = password.toUtf8();
    const QByteArray hash = storedHash.toLatin1();
    return crypto_pwhash_str_verify(hash.constData(), pw.constData(), quint64(pw.size())) == 0;
}

QString randomToken() {
    ensureSodium();
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

} // namespace aq::server
