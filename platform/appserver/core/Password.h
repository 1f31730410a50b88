#pragma once
// Password hashes (libsodium Argon2id). Stored hashes never leave the server.
//
// Each hash takes 64 MiB and tens of milliseconds: at most
// maxConcurrentHashes() are computed at once in the process, the others wait
// their turn, so a storm of guesses bounds both memory and CPU. Callers hash
// outside any database transaction.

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

/// Sets how many hashes the process computes at once (at least 1). Takes
/// effect for hashes that start afterwards.
void setMaxConcurrentHashes(int count);
int maxConcurrentHashes();
/// The most hashes that ran at once since the last reset (tests, benchmarks).
int peakConcurrentHashes();
void resetPeakConcurrentHashes();

} // namespace aq::server
