/*
 * Checks SecretBox, which turns a secret into a stored string marked by an "enc1:" prefix and back
 * again, using a key file it creates on the first protect. Each test starts with a fresh temporary
 * folder, so the key path starts out absent. The tests cover the round trip, the key file's size
 * and permissions, and values that lack the prefix. They also cover damaged values, foreign keys
 * and lost keys, the environment override of the key location, and a key folder that cannot be
 * made.
 */
#include "platform/SecretBox.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test its own empty temporary folder, so no key file exists when a test begins; SetUp
// stops the test if the folder could not be made.
class SecretBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // A new temporary folder has no config subfolder, so a protect that leaves a key here has also
    // created that folder.
    QString keyPath() const { return dir.filePath(QStringLiteral("config/secret.key")); }

    QTemporaryDir dir;
};

TEST_F(SecretBoxTest, ProtectedValueRoundTripsAndHidesTheSecret)
{
    const SecretBox box(keyPath());
    const QStringList secrets = {QStringLiteral("s3cret"), QStringLiteral("p\u00e4ss w\u00f6rd=&+"),
                                 QString(300, u'x')};
    for (const QString &secret : secrets) {
        SCOPED_TRACE(secret.toStdString());
        const QString stored = box.protect(secret);
        EXPECT_TRUE(stored.startsWith(QStringLiteral("enc1:")));
        EXPECT_FALSE(stored.contains(secret));
        EXPECT_TRUE(SecretBox::isProtected(stored));
        bool ok = false;
        EXPECT_EQ(box.unprotect(stored, &ok), secret);
        EXPECT_TRUE(ok);
    }
    EXPECT_NE(box.protect(QStringLiteral("same")), box.protect(QStringLiteral("same")))
        << "fresh nonce each time";
}

TEST_F(SecretBoxTest, KeyFileIsPrivateToTheUser)
{
    const SecretBox box(keyPath());
    box.protect(QStringLiteral("pw"));
    const QFileInfo info(keyPath());
    ASSERT_TRUE(info.exists());
    EXPECT_EQ(info.size(), 32);
    // Masking off the current user's bits, which match the owner's when the test owns the file,
    // must leave exactly owner read and write, with no execute bit.
    EXPECT_EQ(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(info.permissions() & others, QFileDevice::Permissions());
}

TEST_F(SecretBoxTest, ClearValuesFromOlderFilesAreReadAsTheyStand)
{
    const SecretBox box(keyPath());
    for (const QString &clear :
         {QStringLiteral("hunter2"), QString(), QStringLiteral("enc2:abc"), QStringLiteral("ENC1:upper")}) {
        SCOPED_TRACE(clear.toStdString());
        bool ok = false;
        EXPECT_EQ(box.unprotect(clear, &ok), clear);
        EXPECT_TRUE(ok);
    }
    EXPECT_FALSE(QFileInfo::exists(keyPath())) << "reading makes no key";
}

TEST_F(SecretBoxTest, DamagedOrForeignValuesGiveAnEmptyPasswordAndAnError)
{
    const SecretBox box(keyPath());
    const QString stored = box.protect(QStringLiteral("s3cret"));
    QString flipped = stored;
    const qsizetype at = 5 + 40; // inside the ciphertext, clear of base64 padding bits
    // Swapping between A and B keeps the character valid base64 while changing the bytes it stands
    // for.
    flipped[at] = flipped[at] == u'A' ? u'B' : u'A';

    // A second box with its own key file in another folder; its one protect creates that key.
    const SecretBox otherKey(dir.filePath(QStringLiteral("other/secret.key")));
    otherKey.protect(QStringLiteral("make a key"));

    struct Row
    {
        const char *name;
        const SecretBox *box;
        QString stored;
    };
    const QList<Row> rows = {
        {"altered ciphertext", &box, flipped},
        {"cut short", &box, QStringLiteral("enc1:AAAA")},
        {"not base64", &box, QStringLiteral("enc1:***")},
        {"other key", &otherKey, stored},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // ok starts true so the test sees unprotect set it to false.
        bool ok = true;
        QString error;
        EXPECT_TRUE(row.box->unprotect(row.stored, &ok, &error).isEmpty());
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.isEmpty());
        // The error text must never carry the plain secret.
        EXPECT_FALSE(error.contains(QStringLiteral("s3cret")));
    }

    // With its key file removed, the first box can no longer read a value it stored earlier.
    ASSERT_TRUE(QFile::remove(keyPath()));
    bool ok = true;
    EXPECT_TRUE(box.unprotect(stored, &ok).isEmpty()) << "lost key";
    EXPECT_FALSE(ok);
}

TEST_F(SecretBoxTest, EmptySecretStaysEmptyAndMakesNoKey)
{
    const SecretBox box(keyPath());
    EXPECT_TRUE(box.protect(QString()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(keyPath()));
}

TEST_F(SecretBoxTest, KeyFileLocationFollowsTheEnvironment)
{
    const QByteArray saved = qgetenv("TALLIX_SECRET_KEY_FILE");
    // Points the variable at the fixture's key path; the earlier value is restored at the end, and
    // the variable stays unset if there was none.
    qputenv("TALLIX_SECRET_KEY_FILE", keyPath().toLocal8Bit());
    EXPECT_EQ(SecretBox::defaultKeyFilePath(), keyPath());
    EXPECT_EQ(SecretBox().keyFilePath(), keyPath());
    qunsetenv("TALLIX_SECRET_KEY_FILE");
    EXPECT_TRUE(SecretBox::defaultKeyFilePath().endsWith(QStringLiteral("/secret.key")));
    EXPECT_NE(SecretBox::defaultKeyFilePath(), keyPath());
    if (!saved.isNull())
        qputenv("TALLIX_SECRET_KEY_FILE", saved);
}

TEST_F(SecretBoxTest, UnwritableKeyFolderIsReportedNotWrittenInClear)
{
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const SecretBox box(dir.filePath(QStringLiteral("blocked/secret.key")));
    // A plain file named blocked sits where the key's folder must go, so the key cannot be written
    // and protect must throw rather than return any value.
    EXPECT_THROW(box.protect(QStringLiteral("pw")), SecretBoxError);
}

} // namespace
