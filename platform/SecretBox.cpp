/*
 * Seals short strings with libsodium's secret box under a key kept in a file, and opens them
 * again. protect loads the key, or creates it on first use, seals the UTF-8 text under a fresh
 * random nonce, and returns kMark followed by base64 of the nonce and the sealed data. unprotect
 * reverses this but only reads the key, so a missing key file is reported instead of replaced. Key
 * and plaintext buffers are wiped with sodium_memzero after use, and sodiumReady runs sodium_init
 * before any cipher call.
 */
#include "platform/SecretBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

namespace {

constexpr qsizetype kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr qsizetype kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr qsizetype kMacBytes = crypto_secretbox_MACBYTES;

bool sodiumReady()
{
    // The function-local static runs sodium_init once and caches the result; a return of 1
    // (already initialized) also counts as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

unsigned char *bytes(QByteArray &data) { return reinterpret_cast<unsigned char *>(data.data()); }

// Reads the key; an absent file gives an empty key and no error.
bool readKey(const QString &path, QByteArray *key, QString *error)
{
    QFile file(path);
    if (!file.exists()) {
        key->clear();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read key file %1").arg(path);
        return false;
    }
    *key = file.read(kKeyBytes + 1);
    if (key->size() != kKeyBytes) {
        sodium_memzero(key->data(), static_cast<size_t>(key->size()));
        key->clear();
        *error = QStringLiteral("Key file %1 is damaged").arg(path);
        return false;
    }
    return true;
}

QByteArray loadOrCreateKey(const QString &path)
{
    QByteArray key;
    QString error;
    if (!readKey(path, &key, &error))
        throw SecretBoxError(error.toStdString());
    if (!key.isEmpty())
        return key;

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw SecretBoxError(QStringLiteral("Cannot create folder %1").arg(folder).toStdString());
    // Restricts the key's folder to its owner.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    key.resize(kKeyBytes);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    QFile file(path);
    // Created with owner-only rights from the start; NewOnly loses no race with another writer.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const bool written = file.write(key) == key.size() && file.flush();
        file.close();
        if (written)
            return key;
        // A partly written key would later read as damaged, so it is removed.
        file.remove();
        throw SecretBoxError(QStringLiteral("Cannot write key file %1").arg(path).toStdString());
    }
    // Someone else made it meanwhile: use theirs.
    if (readKey(path, &key, &error) && !key.isEmpty())
        return key;
    throw SecretBoxError(QStringLiteral("Cannot create key file %1").arg(path).toStdString());
}

} // namespace

SecretBox::SecretBox() : m_keyFilePath(defaultKeyFilePath()) {}

SecretBox::SecretBox(const QString &keyFilePath) : m_keyFilePath(keyFilePath) {}

QString SecretBox::defaultKeyFilePath()
{
    const QString fromEnvironment = qEnvironmentVariable("TALLIX_SECRET_KEY_FILE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/secret.key");
}

bool SecretBox::isProtected(const QString &stored) { return stored.startsWith(QLatin1String(kMark)); }

QString SecretBox::protect(const QString &clear) const
{
    if (clear.isEmpty())
        return QString();
    if (!sodiumReady())
        throw SecretBoxError("Cannot start the cipher library");
    QByteArray key = loadOrCreateKey(m_keyFilePath);
    QByteArray plain = clear.toUtf8();
    // Layout is nonce, MAC, then ciphertext as long as the plaintext; an 8-byte secret gives 24 +
    // 16 + 8 = 48 bytes, or 64 base64 characters.
    QByteArray sealed(kNonceBytes + kMacBytes + plain.size(), Qt::Uninitialized);
    // A new nonce on each call, so sealing the same secret twice gives different text.
    randombytes_buf(sealed.data(), kNonceBytes);
    crypto_secretbox_easy(bytes(sealed) + kNonceBytes, bytes(plain),
                          static_cast<unsigned long long>(plain.size()), bytes(sealed), bytes(key));
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return QLatin1String(kMark) + QString::fromLatin1(sealed.toBase64());
}

QString SecretBox::unprotect(const QString &stored, bool *ok, QString *error) const
{
    auto fail = [&](const QString &why) {
        if (ok)
            *ok = false;
        if (error)
            *error = why;
        return QString();
    };
    if (ok)
        *ok = true;
    if (error)
        error->clear();
    if (!isProtected(stored))
        return stored;
    if (!sodiumReady())
        return fail(QStringLiteral("Cannot start the cipher library"));

    // AbortOnBase64DecodingErrors turns stray characters into an error instead of skipping them.
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(qsizetype(qstrlen(kMark))).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Anything shorter than nonce plus MAC cannot hold even an empty secret.
    if (!decoded || decoded.decoded.size() < kNonceBytes + kMacBytes)
        return fail(QStringLiteral("Protected value is damaged"));
    QByteArray key;
    QString keyError;
    // No key is created here, because a new key could never open an earlier value.
    if (!readKey(m_keyFilePath, &key, &keyError))
        return fail(keyError);
    if (key.isEmpty())
        return fail(QStringLiteral("Key file %1 is missing").arg(m_keyFilePath));

    const QByteArray &sealed = decoded.decoded;
    QByteArray plain(sealed.size() - kNonceBytes - kMacBytes, Qt::Uninitialized);
    // The length covers MAC and ciphertext; a changed byte or the wrong key makes the check fail,
    // and plain is not used then.
    const int opened = crypto_secretbox_open_easy(
        bytes(plain), bytes(sealed) + kNonceBytes,
        static_cast<unsigned long long>(sealed.size() - kNonceBytes), bytes(sealed), bytes(key));
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    if (opened != 0)
        return fail(QStringLiteral("Protected value cannot be opened with this key"));
    const QString clear = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return clear;
}
