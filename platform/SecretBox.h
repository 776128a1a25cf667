#pragma once

#include <QString>

#include <stdexcept>

// Raised when a value cannot be protected (no key file can be made); the message names the file.
class SecretBoxError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Protects short secrets (the proxy password) for storage in the settings file.
// A protected value is "enc1:" + base64(nonce | ciphertext) of an XSalsa20-Poly1305 secret box under a
// random key kept in a file that only the user may read (mode 0600, in the user's configuration
// folder, never beside the program). A stored value without the mark is a clear value from an older
// file and is read as it stands. Secrets are never logged.
class SecretBox
{
public:
    // Key file: $TALLIX_SECRET_KEY_FILE when set, else "secret.key" in the application's
    // configuration folder.
    SecretBox();
    explicit SecretBox(const QString &keyFilePath);

    static QString defaultKeyFilePath();
    static bool isProtected(const QString &stored);

    QString keyFilePath() const { return m_keyFilePath; }

    // Makes the key file when there is none. An empty secret stays empty.
    QString protect(const QString &clear) const;
    // Clear values come back unchanged. A marked value that cannot be opened (no key, wrong key,
    // altered text) gives an empty password, *ok false and *error saying why.
    QString unprotect(const QString &stored, bool *ok = nullptr, QString *error = nullptr) const;

    static constexpr const char *kMark = "enc1:";

private:
    QString m_keyFilePath;
};
