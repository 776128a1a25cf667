/*
 * Moves proxy settings between the INI section "Proxy", the main window's panel and an HTTP
 * client. Load and Save pass the password through SecretBox, while ApplyTo and OnPanel handle it
 * as clear text.
 */
#include "workbench/ProxySettings.h"

#include "platform/HttpClientBase.h"
#include "platform/IniFile.h"
#include "platform/SecretBox.h"

#include <QObject>
#include <QVariant>

#include <exception>

namespace {

// Only std::exception is caught here; any other throw still leaves Load.
template <typename Fn> void readKey(Fn &&fn)
{
    // One unreadable key must not keep the others from loading.
    try {
        fn();
    } catch (const std::exception &) {
    }
}

} // namespace

void ProxySettings::Load(const IniFile &ini, const SecretBox &box)
{
    readKey([&] { host = ini.ReadString(kSection, QStringLiteral("ProxyHost"), QString()); });
    readKey([&] { port = ini.ReadString(kSection, QStringLiteral("ProxyPort"), QString()); });
    readKey([&] {
        const QString stored = ini.ReadString(kSection, QStringLiteral("ProxyPassword"), QString());
        bool ok = true;
        const QString clear = box.unprotect(stored, &ok);
        // A password that fails to open is cleared, unlike a key that fails to read, which keeps
        // its earlier value.
        password = ok ? clear : QString();
    });
    readKey([&] { userName = ini.ReadString(kSection, QStringLiteral("ProxyUserName"), QString()); });
    // Any non-zero integer reads as on.
    readKey([&] { on = ini.ReadInteger(kSection, QStringLiteral("KeyProxy"), 0) != 0; });
}

void ProxySettings::Save(IniFile &ini, const SecretBox &box) const
{
    ini.WriteString(kSection, QStringLiteral("ProxyHost"), host);
    ini.WriteString(kSection, QStringLiteral("ProxyPassword"), box.protect(password));
    ini.WriteString(kSection, QStringLiteral("ProxyPort"), port);
    ini.WriteString(kSection, QStringLiteral("ProxyUserName"), userName);
    // Stored as the text "1" or "0", which Load reads back through ReadInteger.
    ini.WriteString(kSection, QStringLiteral("KeyProxy"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

void ProxySettings::ApplyTo(HttpClientBase &client) const
{
    // The on flag is not looked at here; the four values are applied as they stand.
    client.SetProxy(host);
    client.SetProxyPort(port);
    client.SetProxyUsername(userName);
    client.SetProxyPassword(password);
}

std::optional<ProxySettings> ProxySettings::OnPanel(const QObject *mainWindow)
{
    if (!mainWindow)
        return std::nullopt;
    // A missing radio button or an unchecked one yields no settings, so the edits are read only
    // when it is checked.
    const auto *proxyOn = mainWindow->findChild<const QObject *>(QStringLiteral("RadioButton2"));
    if (!proxyOn || !proxyOn->property("checked").toBool())
        return std::nullopt;
    // A missing edit reads as an empty string, so a panel that lacks some edits still yields
    // settings.
    const auto text = [mainWindow](const char *name) {
        const auto *edit = mainWindow->findChild<const QObject *>(QString::fromLatin1(name));
        return edit ? edit->property("text").toString() : QString();
    };
    ProxySettings settings;
    // Reaching this line means the radio button was checked.
    settings.on = true;
    settings.host = text("HttpProxy");
    settings.port = text("HttpPort");
    settings.userName = text("HttpUsername");
    settings.password = text("HttpPass");
    return settings;
}
