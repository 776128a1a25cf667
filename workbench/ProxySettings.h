#pragma once

#include <QString>

#include <optional>

class HttpClientBase;
class IniFile;
class QObject;
class SecretBox;

// The proxy settings of "kvn.ini", section "Proxy". The password is stored protected by SecretBox;
// a stored value without its mark is an older clear password and is read as it stands.
struct ProxySettings
{
    bool on = false;
    QString host;
    QString port;
    QString userName;
    QString password; // clear, in memory only

    // A key that cannot be read keeps the value already in *this; a protected password that cannot
    // be opened reads as empty.
    void Load(const IniFile &ini, const SecretBox &box);
    // Writes "ProxyHost", "ProxyPassword" (protected), "ProxyPort", "ProxyUserName", "KeyProxy", in
    // that order; a failing write throws the INI layer's error.
    void Save(IniFile &ini, const SecretBox &box) const;
    // Host, port, user name and password into the client's proxy properties.
    void ApplyTo(HttpClientBase &client) const;
    // The values standing on the main window's proxy panel (its controls found by object name) when
    // its proxy option is on; the other windows copy them into their clients as they are created.
    static std::optional<ProxySettings> OnPanel(const QObject *mainWindow);

    static inline const QString kSection = QStringLiteral("Proxy");
};
