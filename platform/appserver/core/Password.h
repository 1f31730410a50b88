#pragma once
// Password hashes (libsodium Argon2id). Stored hashes never leave the server.

#include <QString>

namespace aq::server {

/// The storable hash of a password. `minimal` uses the smallest cost
/// libsodium allows: for test databases only.
QString hashPassword(const QString& password, bool minimal = false);
/// True when the password matches the stored hash; a null or empty stored
/// hash matches nothing.
bool verifyPassword(const QString& password, const QString& storedHash);
/// A random token of 32 hexadecimal characters.
QString randomToken();

} // namespace aq::server
