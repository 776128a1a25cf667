// The proxy panel on the "Step1 Site Info" page.
#include "workbench/ui/MainWindow.h"

#include "platform/ui/Dialogs.h"
#include "platform/HttpClientBase.h"
#include "platform/IniFile.h"
#include "platform/SecretBox.h"
#include "platform/StHttpCli.h"
#include "workbench/ProxySettings.h"
#include "platform/ui/WidgetNames.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>

namespace {

// Shared upper bound for the port validator and for the check in Button1Click.
const int kHighestPort = 65535;

} // namespace

QWidget *TTallix::buildProxyPanel(QWidget *parent)
{
    // Proxy use is off by default. The two radio buttons share a parent, so checking one clears
    // the other.
    auto *panel = named(new QWidget(parent), "Panel22");
    auto *form = new QFormLayout(panel);
    RadioButton2 =
        named(new QRadioButton(QStringLiteral("I am behind a firewall or proxy"), panel), "RadioButton2");
    RadioButton3 =
        named(new QRadioButton(QStringLiteral("I am not behind a firewall or proxy"), panel), "RadioButton3");
    RadioButton3->setChecked(true);
    form->addRow(RadioButton2);
    form->addRow(RadioButton3);
    HttpProxy = named(new QLineEdit(panel), "HttpProxy");
    HttpPass = named(new QLineEdit(panel), "HttpPass");
    HttpPass->setEchoMode(QLineEdit::Password);
    HttpPort = named(new QLineEdit(panel), "HttpPort");
    HttpUsername = named(new QLineEdit(panel), "HttpUsername");
    form->addRow(QStringLiteral("Proxy:"), HttpProxy);
    form->addRow(QStringLiteral("Password:"), HttpPass);
    form->addRow(QStringLiteral("Port:"), HttpPort);
    form->addRow(QStringLiteral("Username:"), HttpUsername);
    // The validator still lets through partial input such as an empty edit, so Button1Click checks
    // the port again.
    HttpPort->setValidator(new QIntValidator(1, kHighestPort, HttpPort));
    HttpPort->setToolTip(QStringLiteral("A port number from 1 to 65535"));
    Button1 = namedButton(panel, "Button1", QStringLiteral("Apply"));
    Button2 = namedButton(panel, "Button2", QStringLiteral("Close"));
    // Two buttons of one size, side by side.
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {Button1, Button2}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        buttons->addWidget(b);
    }
    // Both buttons are fixed to the wider of the two size hints, so they match in width.
    const int width = std::max(Button1->sizeHint().width(), Button2->sizeHint().width());
    Button1->setFixedWidth(width);
    Button2->setFixedWidth(width);
    buttons->addStretch();
    form->addRow(buttons);
    return panel;
}

void TTallix::ProxySetClick()
{
    Panel22->show();
    // ProxySetClick and Button2Click toggle between the proxy panel and PageControl1, showing one
    // and hiding the other.
    PageControl1->hide();
}

void TTallix::Button2Click()
{
    Panel22->hide();
    PageControl1->show();
}

void TTallix::Button1Click()
{
    // Without a proxy an empty port is harmless; any port given must be one a proxy can listen on.
    const QString port = HttpPort->text().trimmed();
    bool isNumber = false;
    const int number = port.toInt(&isNumber);
    // For example, with the proxy off and an empty port the settings save; with the proxy off and
    // port "0", or with the proxy on and an empty port, the warning appears.
    const bool portNeeded = RadioButton2->isChecked() || !port.isEmpty();
    if (portNeeded && (!isNumber || number < 1 || number > kHighestPort)) {
        Dialogs::Warn(this, QStringLiteral("Invalid Port"),
                      QStringLiteral("The proxy port must be a whole number from 1 to 65535."));
        HttpPort->setFocus();
        return;
    }
    ProxySettings settings;
    settings.on = RadioButton2->isChecked();
    settings.host = HttpProxy->text();
    settings.port = HttpPort->text();
    settings.userName = HttpUsername->text();
    settings.password = HttpPass->text();
    // Saving only writes the ini file and leaves the HTTP clients alone; LoadProxySettings is what
    // applies the settings to them.
    IniFile ini(DataPath(QStringLiteral("\\kvn.ini")));
    settings.Save(ini, SecretBox());
}

void TTallix::LoadProxySettings()
{
    // A key that cannot be read leaves its edit as it was.
    ProxySettings settings;
    // Starting from the edits' current texts is what lets any key Load cannot read keep its value.
    settings.host = HttpProxy->text();
    settings.port = HttpPort->text();
    settings.userName = HttpUsername->text();
    settings.password = HttpPass->text();
    const IniFile ini(DataPath(QStringLiteral("\\kvn.ini")));
    settings.Load(ini, SecretBox());
    HttpProxy->setText(settings.host);
    HttpPort->setText(settings.port);
    HttpPass->setText(settings.password);
    HttpUsername->setText(settings.userName);
    if (settings.on)
        RadioButton2->setChecked(true);
    else
        RadioButton3->setChecked(true);
    // With the proxy off the clients are left untouched, including any proxy applied to them
    // earlier.
    if (!RadioButton2->isChecked())
        return;
    // Only clients found by these object names among the window's children get the settings; a
    // name with no match is skipped.
    for (const char *name : {"HTTP2", "HttpMap", "HTTP9", "HttpCli1", "HttpCli2"})
        if (auto *client = findChild<HttpClientBase *>(QString::fromLatin1(name)))
            settings.ApplyTo(*client);
}
