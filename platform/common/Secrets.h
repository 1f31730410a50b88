#pragma once
// Password hashing for the server and the remembered login password of the
// client, both on libsodium.
//
// Operators' passwords are stored only as Argon2id hashes (`PasswordHash`);
// the server alone hashes and verifies them, the client never compares
// stored forms. The one password the client keeps — the remembered login
// password in the settings file — is encrypted with a random per-user key
// that lives in its own file outside the settings file, so copying
// Aquabill.ini to another account or machine does not carry the password.

#include <QString>
#include <QStringView>

namespace aq {

/// The longest password an operator may have: the dialogs admit this many
/// characters and the server refuses more.
inline constexpr int kMaxPasswordLength = 20;

/** Argon2id password hashes in libsodium's self-describing text form
 *  ("$argon2id$v=19$m=...,t=...,p=1$salt$hash", plain ASCII, at most 127
 *  characters): each hash carries its own random salt and cost, so equal
 *  passwords give different texts and a check must go through verify(). */
class PasswordHash {
public:
    /// Work factors. Interactive is the one for stored passwords; Minimum
    /// exists so that tests creating many operators stay fast.
    enum class Cost { Interactive, Moderate, Minimum };

    /** @param[in] password the password as typed (hashed as UTF-8)
     *  @return the stored form; empty only when the memory for the hash
     *  could not be had (the caller must refuse to store it). */
    static QString hash(QStringView password, Cost cost = Cost::Interactive);
    /** @return true when password matches the stored form; false for a
     *  wrong password, an empty or damaged stored form, or a foreign one. */
    static bool verify(QStringView stored, QStringView password);
    /** @return true when stored was made with another cost (or is no hash of
     *  ours): the server re-hashes after the next successful login. */
    static bool needsRehash(QStringView stored, Cost cost = Cost::Interactive);
};

/** Encryption of the remembered login password with a key kept in a key file.
 *
 *  Stored form: "AQ1:" followed by unpadded base64 of a random 24-byte nonce
 *  and the XChaCha20-Poly1305 secretbox of the UTF-8 text; plain ASCII
 *  without "=" or ";" that fits one line of the settings file. Each call
 *  uses a new nonce, so equal texts give different stored forms.
 *
 *  The key file holds 32 random bytes; it is created with mode 0600 (its
 *  folder 0700) on first use, written to a temporary file and linked into
 *  place so two processes starting together agree on one key. */
class SecretBox {
public:
    explicit SecretBox(QString keyFile);
    const QString& keyFile() const { return m_keyFile; }

    /** @return the stored form of text; empty text gives empty text. Empty
     *  with errorString() set when the key file cannot be read or created. */
    QString encrypt(QStringView text);
    /** @return the text; empty text gives empty text. Empty with errorString()
     *  set when stored is damaged, foreign, or was made with another key. */
    QString decrypt(QStringView stored);
    /** @return why the last call failed; empty after a success. */
    QString errorString() const { return m_error; }

private:
    bool loadKey(unsigned char* key, bool create);

    QString m_keyFile;
    QString m_error;
};

/** The key file used by EncrypKey/UncrypKey: the path set by
 *  setSecretKeyFile(); else the environment variable AQ_SECRET_KEY_FILE;
 *  else "aquabill/login.key" in the per-user config folder
 *  (~/.config/aquabill/login.key). */
QString secretKeyFile();
/** Sets the key file for this process (tests, a portable install); an empty
 *  path returns to the default. */
void setSecretKeyFile(const QString& path);

/** The stored form of the remembered login password (SecretBox over
 *  secretKeyFile()).
 *  @param[in]  mode  only 0 is defined; any other mode fails
 *  @param[out] error why it failed, may be null
 *  @return the stored form; empty text gives empty text; empty on failure. */
QString EncrypKey(QStringView text, int mode = 0, QString* error = nullptr);
/** Gives back the text that EncrypKey turned into stored. Damaged or foreign
 *  text (a settings file from elsewhere, an edited value) gives empty text and
 *  an error, never a crash.
 *  @param[out] error why it failed, may be null */
QString UncrypKey(QStringView stored, int mode = 0, QString* error = nullptr);

} // namespace aq
