/*
 * Checks password hashing and the encryption of short texts under a key kept in a file. The hash
 * tests need no setup, while the box tests get a new temporary directory each, so they start
 * without a key file. A text or key that the box refuses is expected to give an empty result and
 * an error text, not an exception.
 */
#include "platform/common/Secrets.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace aq;
using namespace Qt::StringLiterals;

TEST(PasswordHash, VerifiesTheRightPasswordOnly) {
    const QString stored = PasswordHash::hash(u"秘密pw1", PasswordHash::Cost::Minimum);
    ASSERT_TRUE(stored.startsWith(u"$argon2id$"));
    EXPECT_LT(stored.size(), 128);
    EXPECT_TRUE(PasswordHash::verify(stored, u"秘密pw1"));
    // Near misses: another digit, no text, other letter case and a trailing space. They fail as
    // long as the password is neither trimmed nor case-folded.
    for (const QString& wrong : {u"秘密pw2"_s, u""_s, u"秘密PW1"_s, u"秘密pw1 "_s}) {
        SCOPED_TRACE(wrong.toStdString());
        EXPECT_FALSE(PasswordHash::verify(stored, wrong));
    }
    // Salted: the same password never gives the same stored form.
    EXPECT_NE(PasswordHash::hash(u"秘密pw1", PasswordHash::Cost::Minimum), stored);
}

TEST(PasswordHash, RefusesDamagedAndForeignStoredForms) {
    QString stored = PasswordHash::hash(u"abc", PasswordHash::Cost::Minimum);
    QString flipped = stored;
    // Swapping the third character from the end keeps the length and the prefix intact, so just
    // the encoded hash is wrong.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == u'A' ? u'B' : u'A';
    for (const QString& bad : {QString(), u"abc"_s, flipped, stored.left(20), u"$argon2id$中"_s, QString(300, u'x')}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(PasswordHash::verify(bad, u"abc"));
        EXPECT_TRUE(PasswordHash::needsRehash(bad));
    }
    // needsRehash compares with a requested cost: the Minimum hash is too weak for Interactive,
    // while a hash made at the default cost passes the default check.
    EXPECT_TRUE(PasswordHash::needsRehash(stored, PasswordHash::Cost::Interactive));
    const QString real = PasswordHash::hash(u"abc");
    EXPECT_TRUE(PasswordHash::verify(real, u"abc"));
    EXPECT_FALSE(PasswordHash::needsRehash(real));
}

class SecretBoxTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The two parent directories are not made here, so the first encrypt has to create them along
    // with the key.
    QString keyFile() const { return dir.filePath(u"cfg/aquabill/login.key"_s); }
};

TEST_F(SecretBoxTest, RoundTripsTextWithAPrivateKeyFile) {
    SecretBox box(keyFile());
    for (const QString& text : {u"密码123"_s, u"a"_s, u"p@ss=;word with spaces"_s, QString(200, u'长')}) {
        SCOPED_TRACE(text.toStdString());
        const QString stored = box.encrypt(text);
        ASSERT_TRUE(stored.startsWith(u"AQ1:")) << box.errorString().toStdString();
        for (QChar c : stored)
            ASSERT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'=' && c != u';');
        // A second box on the same path has to read the key from disk, which proves that it was
        // saved.
        EXPECT_EQ(SecretBox(keyFile()).decrypt(stored), text);
        EXPECT_NE(box.encrypt(text), stored); // fresh nonce every time
    }
    EXPECT_EQ(box.encrypt(u""), u"");
    EXPECT_EQ(box.decrypt(u""), u"");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

TEST_F(SecretBoxTest, RefusesTamperedForeignAndOtherKeyTexts) {
    SecretBox box(keyFile());
    const QString stored = box.encrypt(u"密码123");
    QString flipped = stored;
    // Index 10 lies behind the four-character AQ1: prefix, so the damage hits the encoded data and
    // not the format check.
    flipped[10] = flipped[10] == u'A' ? u'B' : u'A';
    const QString otherKey = SecretBox(dir.filePath(u"other.key"_s)).encrypt(u"密码123");
    for (const QString& bad : {flipped, stored.left(stored.size() - 1), stored.left(20), u"AQ1:"_s, u"AQ1:!!!"_s,
                               u"AQ1:中文"_s, u"0A1B2C3D"_s, otherKey, stored + u"AAAA"_s}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(box.decrypt(bad), u"");
        EXPECT_FALSE(box.errorString().isEmpty());
    }
}

TEST_F(SecretBoxTest, MissingOrDamagedKeyFileIsAnErrorNotANewKey) {
    SecretBox box(keyFile());
    const QString stored = box.encrypt(u"x");
    QFile::remove(keyFile());
    EXPECT_EQ(box.decrypt(stored), u"");
    EXPECT_FALSE(QFileInfo::exists(keyFile())); // decrypting never makes a key
    {
        QFile f(keyFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("short");
    }
    EXPECT_EQ(box.encrypt(u"x"), u"");
    EXPECT_TRUE(box.errorString().contains(u"damaged"));
}

TEST_F(SecretBoxTest, EncrypKeyUsesTheConfiguredKeyFileAndOnlyMode0) {
    setSecretKeyFile(keyFile());
    QString error;
    const QString stored = EncrypKey(u"记住的密码", 0, &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(UncrypKey(stored, 0, &error), u"记住的密码");
    EXPECT_EQ(UncrypKey(u"garbage", 0, &error), u"");
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(EncrypKey(u"x", 1, &error), u"");
    EXPECT_FALSE(error.isEmpty());
    // The key path is shared beyond this test and its directory is about to be deleted, so it is
    // cleared.
    setSecretKeyFile({});
}
