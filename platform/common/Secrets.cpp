/*
 * Hashes passwords with libsodium's password hashing and encrypts one remembered text with a key
 * read from a file. PasswordHash keeps no state of its own; SecretBox holds the key file's path
 * and the last error, and reads the key anew for each encryption or decryption. EncrypKey() and
 * UncrypKey() build a short-lived SecretBox on the path that secretKeyFile() picks. Plain texts
 * and keys held in local buffers are overwritten after use.
 */
#include "platform/common/Secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aq {

namespace {

constexpr QLatin1StringView kPrefix("AQ1:");
constexpr size_t kKeyBytes = crypto_secretbox_xchacha20poly1305_KEYBYTES;
constexpr size_t kNonceBytes = crypto_secretbox_xchacha20poly1305_NONCEBYTES;
constexpr size_t kMacBytes = crypto_secretbox_xchacha20poly1305_MACBYTES;

// The static runs sodium_init() once, even with several threads arriving together. It answers 1
// when the library was already started, so everything from 0 up counts as success.
bool sodiumReady() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

void costOf(PasswordHash::Cost cost, unsigned long long& ops, size_t& mem) {
    switch (cost) {
    case PasswordHash::Cost::Interactive:
        ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
        mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
        return;
    case PasswordHash::Cost::Moderate:
        ops = crypto_pwhash_OPSLIMIT_MODERATE;
        mem = crypto_pwhash_MEMLIMIT_MODERATE;
        return;
    case PasswordHash::Cost::Minimum:
        ops = crypto_pwhash_OPSLIMIT_MIN;
        mem = crypto_pwhash_MEMLIMIT_MIN;
        return;
    }
    // Reached only by a value outside the enumeration; the outputs are set on this path too.
    ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

// The stored form as a zero-terminated buffer, or false when it cannot be one
// of ours (too long, not ASCII).
bool storedToBuffer(QStringView stored, char (&buf)[crypto_pwhash_STRBYTES]) {
    // The limit is exclusive because the terminating zero needs the last place of the buffer.
    if (stored.isEmpty() || stored.size() >= qsizetype(crypto_pwhash_STRBYTES))
        return false;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const char16_t c = stored[i].unicode();
        // A zero inside the text would end the C string early, so that only its front part would
        // be checked.
        if (c == 0 || c > 0x7e)
            return false;
        buf[i] = char(c);
    }
    buf[stored.size()] = '\0';
    return true;
}

QMutex g_keyFileMutex;
QString g_keyFile;

} // namespace

QString PasswordHash::hash(QStringView password, Cost cost) {
    if (!sodiumReady())
        return {};
    unsigned long long ops = 0;
    size_t mem = 0;
    costOf(cost, ops, mem);
    QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, utf8.constData(), size_t(utf8.size()), ops, mem);
    // The UTF-8 copy of the password is overwritten before the result is looked at, so the failure
    // path leaves none behind either.
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    if (rc != 0)
        return {};
    return QString::fromLatin1(out);
}

bool PasswordHash::verify(QStringView stored, QStringView password) {
    if (!sodiumReady())
        return false;
    char buf[crypto_pwhash_STRBYTES];
    // A stored form that does not fit the buffer fails like a wrong password; the caller cannot
    // tell the two apart.
    if (!storedToBuffer(stored, buf))
        return false;
    QByteArray utf8 = password.toUtf8();
    const int rc = crypto_pwhash_str_verify(buf, utf8.constData(), size_t(utf8.size()));
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return rc == 0;
}

// Compares the cost written inside the stored form with the one asked for, without needing the
// password. Whatever cannot be read as a hash answers true.
bool PasswordHash::needsRehash(QStringView stored, Cost cost) {
    if (!sodiumReady())
        return true;
    char buf[crypto_pwhash_STRBYTES];
    if (!storedToBuffer(stored, buf))
        return true;
    unsigned long long ops = 0;
    size_t mem = 0;
    costOf(cost, ops, mem);
    return crypto_pwhash_str_needs_rehash(buf, ops, mem) != 0;
}

SecretBox::SecretBox(QString keyFile) : m_keyFile(std::move(keyFile)) {}

// Fills key, which must have room for kKeyBytes, from the key file. With create a missing file is
// made first. On false m_error says why; on true the caller has to wipe the key after use.
bool SecretBox::loadKey(unsigned char* key, bool create) {
    if (m_keyFile.isEmpty()) {
        m_error = QStringLiteral("no key file is set");
        return false;
    }
    const QByteArray path = QFile::encodeName(m_keyFile);
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // Only a file that does not exist is created. One that exists but cannot be opened is reported
    // instead, since a new key would make the earlier stored forms unreadable.
    if (fd < 0 && errno == ENOENT && create) {
        const QString dir = QFileInfo(m_keyFile).absolutePath();
        if (!QFileInfo::exists(dir)) {
            if (!QDir().mkpath(dir)) {
                m_error = QStringLiteral("cannot create the key folder %1").arg(dir);
                return false;
            }
            ::chmod(QFile::encodeName(dir).constData(), 0700);
        }
        // Write the new key beside its final name, then link it into place:
        // a second process racing us either wins (we read its key) or loses.
        QByteArray tmpl = path + ".XXXXXX";
        // The template is the final path plus a suffix, so the temporary file lies in the same
        // folder: a hard link cannot cross file systems.
        const int tfd = ::mkstemp(tmpl.data()); // mode 0600
        if (tfd < 0) {
            m_error = QStringLiteral("cannot create the key file %1: %2").arg(m_keyFile, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        unsigned char fresh[kKeyBytes];
        randombytes_buf(fresh, sizeof fresh);
        // The key must be written in full and flushed to disk before it gets its final name;
        // otherwise a crash could leave a short key file there.
        const bool written = ::write(tfd, fresh, sizeof fresh) == ssize_t(sizeof fresh) && ::fsync(tfd) == 0;
        sodium_memzero(fresh, sizeof fresh);
        ::close(tfd);
        // link() refuses to replace an existing name. EEXIST therefore means another process was
        // first, and its key is the one to use.
        const bool linked = written && (::link(tmpl.constData(), path.constData()) == 0 || errno == EEXIST);
        // Kept now because unlink() may overwrite errno before the message is built.
        const int linkErr = errno;
        ::unlink(tmpl.constData());
        if (!linked) {
            m_error = QStringLiteral("cannot create the key file %1: %2").arg(m_keyFile, QString::fromLocal8Bit(std::strerror(linkErr)));
            return false;
        }
        // Opened by the final name, not from the fresh bytes, so that the loser of the race gets
        // the winner's key.
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        m_error = errno == ENOENT ? QStringLiteral("the key file %1 does not exist").arg(m_keyFile)
                                  : QStringLiteral("cannot read the key file %1: %2").arg(m_keyFile, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    unsigned char extra;
    const ssize_t n = ::read(fd, key, kKeyBytes);
    // One more byte is asked for to notice a file longer than a key; a file of 33 bytes is refused
    // just as one of 31 is.
    const ssize_t more = n == ssize_t(kKeyBytes) ? ::read(fd, &extra, 1) : 0;
    ::close(fd);
    if (n != ssize_t(kKeyBytes) || more != 0) {
        sodium_memzero(key, kKeyBytes);
        m_error = QStringLiteral("the key file %1 is damaged").arg(m_keyFile);
        return false;
    }
    return true;
}

QString SecretBox::encrypt(QStringView text) {
    m_error.clear();
    if (text.isEmpty())
        return {};
    if (!sodiumReady()) {
        m_error = QStringLiteral("the crypto library cannot start");
        return {};
    }
    unsigned char key[kKeyBytes];
    // Encrypting may create the key file, as there is nothing yet that depends on an older key.
    if (!loadKey(key, true))
        return {};
    QByteArray plain = text.toUtf8();
    // The buffer holds nonce, authentication tag and cipher text in one run. A password of 8 bytes
    // gives 24 + 16 + 8 = 48 bytes, which is 64 base64 characters after the prefix.
    QByteArray box(qsizetype(kNonceBytes + kMacBytes) + plain.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(nonce, kNonceBytes);
    crypto_secretbox_xchacha20poly1305_easy(nonce + kNonceBytes, reinterpret_cast<const unsigned char*>(plain.constData()),
                                            size_t(plain.size()), nonce, key);
    sodium_memzero(key, sizeof key);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return kPrefix + QString::fromLatin1(box.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

QString SecretBox::decrypt(QStringView stored) {
    m_error.clear();
    if (stored.isEmpty())
        return {};
    if (!stored.startsWith(kPrefix)) {
        m_error = QStringLiteral("the stored password is not in a known form");
        return {};
    }
    const QStringView body = stored.mid(kPrefix.size());
    QByteArray ascii;
    ascii.reserve(body.size());
    for (QChar c : body) {
        // Checked before narrowing to char, where a character such as U+0141 would turn into a
        // plain "A".
        if (c.unicode() > 0x7e) {
            m_error = QStringLiteral("the stored password is damaged");
            return {};
        }
        ascii.append(char(c.unicode()));
    }
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Anything shorter than nonce and tag cannot be a box, and the size subtractions below would
    // wrap around.
    if (!decoded || decoded.decoded.size() < qsizetype(kNonceBytes + kMacBytes)) {
        m_error = QStringLiteral("the stored password is damaged");
        return {};
    }
    if (!sodiumReady()) {
        m_error = QStringLiteral("the crypto library cannot start");
        return {};
    }
    unsigned char key[kKeyBytes];
    // No key is created here: a fresh one could not open a box made earlier, and the missing file
    // is the more useful message.
    if (!loadKey(key, false))
        return {};
    const QByteArray& box = decoded.decoded;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    const size_t cipherLen = size_t(box.size()) - kNonceBytes;
    QByteArray plain(qsizetype(cipherLen - kMacBytes), Qt::Uninitialized);
    const int rc = crypto_secretbox_xchacha20poly1305_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + kNonceBytes,
                                                                cipherLen, nonce, key);
    sodium_memzero(key, sizeof key);
    // The tag covers the whole cipher text, so a changed byte and a wrong key end here alike and
    // cannot be told apart.
    if (rc != 0) {
        m_error = QStringLiteral("the stored password was damaged or made with another key");
        return {};
    }
    QString text = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return text;
}

QString secretKeyFile() {
    {
        // The lock guards just the look at the path set by the process; the environment and the
        // default folder are read without it.
        QMutexLocker lock(&g_keyFileMutex);
        if (!g_keyFile.isEmpty())
            return g_keyFile;
    }
    const QString env = qEnvironmentVariable("AQ_SECRET_KEY_FILE");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/aquabill/login.key");
}

void setSecretKeyFile(const QString& path) {
    QMutexLocker lock(&g_keyFileMutex);
    g_keyFile = path;
}

// The path is looked up at each call, so a change through setSecretKeyFile() takes effect with the
// next one.
QString EncrypKey(QStringView text, int mode, QString* error) {
    if (mode != 0) {
        if (error)
            *error = QStringLiteral("unknown mode %1").arg(mode);
        return {};
    }
    SecretBox box(secretKeyFile());
    QString out = box.encrypt(text);
    // Written after a success too, where it is empty, so an old message in the caller's variable
    // does not survive.
    if (error)
        *error = box.errorString();
    return out;
}

QString UncrypKey(QStringView stored, int mode, QString* error) {
    if (mode != 0) {
        if (error)
            *error = QStringLiteral("unknown mode %1").arg(mode);
        return {};
    }
    SecretBox box(secretKeyFile());
    QString out = box.decrypt(stored);
    if (error)
        *error = box.errorString();
    return out;
}

} // namespace aq
