/*
 * Tests the proxy settings panel of the main window. SetUp points TALLIX_SECRET_KEY_FILE at a
 * private temporary folder, so password protection in these tests uses a key that goes away with
 * that folder. Each test copies the program folder and calls start(), then drives widgets by
 * object name through child(). The tests then check kvn.ini, the widgets after a restart, and what
 * the HTTP clients and a loopback server receive. start() must run before win() or child() is
 * called, and TearDown destroys the program before it restores the variable.
 */
#include "platform/ui/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/SecretBox.h"
#include "platform/HttpCli.h"
#include "platform/StHttpCli.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ui/Program.h"
#include "workbench/ProxySettings.h"

#include "platform/TextLines.h"
#include "workbench/ByteScrambler.h"
#include "workbench/EngineRecord.h"
#include "workbench/SubmissionRun.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The password key lives in a private folder for each test, never in the user's configuration.
class ProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one, and
        // TearDown treats empty as unset.
        m_savedKey = qgetenv("TALLIX_SECRET_KEY_FILE");
        qputenv("TALLIX_SECRET_KEY_FILE", keyDir.filePath(QStringLiteral("secret.key")).toLocal8Bit());
        // Clears the record of message boxes so ShownBoxes() checks in a test see only that test's
        // boxes.
        Dialogs::ClearShown();
    }
    void TearDown() override
    {
        // The program is destroyed while the variable still names the test key, so it never runs
        // with the user's setting.
        program.reset();
        if (m_savedKey.isEmpty())
            qunsetenv("TALLIX_SECRET_KEY_FILE");
        else
            qputenv("TALLIX_SECRET_KEY_FILE", m_savedKey);
    }
    void start()
    {
        // A started program leaves its reports folder current; every start begins in the program folder.
        QDir::setCurrent(folder.Path());
        // Each call makes a new program over the same folder and key, which is what lets a restart
        // read back what Apply wrote.
        program = StartTestProgram();
    }
    // Dereferences program, so this is only valid between start() and the next reset.
    TTallix &win() { return *program->Tallix; }
    template <typename T> T *child(const char *name)
    {
        // Looks the widget up by object name; the result is null if no such child exists, and
        // callers use it directly.
        return win().findChild<T *>(QString::fromLatin1(name));
    }

    QTemporaryDir keyDir;
    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;

private:
    QByteArray m_savedKey;
};

} // namespace

// The password holds a space and an '=' so the test can tell that the file never holds it in clear
// and that the round trip keeps it whole.
TEST_F(ProxyTest, ApplyStoresThePasswordProtectedAndTheNextStartReadsItBack)
{
    start();
    // RadioButton2 turns the proxy option on and Button1 is Apply.
    child<QRadioButton>("RadioButton2")->setChecked(true);
    child<QLineEdit>("HttpProxy")->setText(QStringLiteral("proxy.example.invalid"));
    child<QLineEdit>("HttpPort")->setText(QStringLiteral("3128"));
    child<QLineEdit>("HttpUsername")->setText(QStringLiteral("agent"));
    child<QLineEdit>("HttpPass")->setText(QStringLiteral("pa ss=word"));
    child<QPushButton>("Button1")->click();
    // A successful Apply shows no message box.
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());

    const QByteArray file = folder.Read(QStringLiteral("kvn.ini"));
    EXPECT_FALSE(file.contains("pa ss=word"));
    const IniFile ini(folder.File(QStringLiteral("kvn.ini")));
    // The copied kvn.ini already holds these keys; the fresh-file test below expects a different
    // order for keys that Apply writes new.
    EXPECT_EQ(
        ini.ReadSection(QStringLiteral("Proxy")),
        (QStringList{QStringLiteral("KeyProxy"), QStringLiteral("ProxyHost"), QStringLiteral("ProxyPort"),
                     QStringLiteral("ProxyUserName"), QStringLiteral("ProxyPassword")}))
        << "keys already in the file keep their places";
    EXPECT_TRUE(ini.ReadString(QStringLiteral("Proxy"), QStringLiteral("ProxyPassword"), QString())
                    .startsWith(QLatin1String(SecretBox::kMark)));
    // The option is stored as "1" when on; a later test expects "0" when it is off.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Proxy"), QStringLiteral("KeyProxy"), QString()),
              QStringLiteral("1"));
    EXPECT_EQ(win().HttpCli1->Proxy(), QString()) << "clients change only at the next start";

    // Restarts with the same folder and key file, so the new program can open the protected
    // password.
    program.reset();
    start();
    EXPECT_TRUE(child<QRadioButton>("RadioButton2")->isChecked());
    EXPECT_EQ(child<QLineEdit>("HttpProxy")->text(), QStringLiteral("proxy.example.invalid"));
    EXPECT_EQ(child<QLineEdit>("HttpPort")->text(), QStringLiteral("3128"));
    EXPECT_EQ(child<QLineEdit>("HttpUsername")->text(), QStringLiteral("agent"));
    EXPECT_EQ(child<QLineEdit>("HttpPass")->text(), QStringLiteral("pa ss=word"));
    // The password comes back in clear in text() but is masked on screen.
    EXPECT_EQ(child<QLineEdit>("HttpPass")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>("HttpPass")->displayText().contains(QStringLiteral("pa")), false);
    EXPECT_EQ(win().HttpCli1->Proxy(), QStringLiteral("proxy.example.invalid"));
    EXPECT_EQ(win().HttpCli1->ProxyPort(), QStringLiteral("3128"));
    EXPECT_EQ(win().HttpCli1->ProxyUsername(), QStringLiteral("agent"));
    EXPECT_EQ(win().HttpCli1->ProxyPassword(), QStringLiteral("pa ss=word"));
}

// The rows cover a non-"1" number, a non-numeric value, and a missing file; only the shown
// outcomes are pinned: "2" reads as on and "yes" reads as off.
TEST_F(ProxyTest, TheOptionAndAClearPasswordAreReadAsTheFileHoldsThem)
{
    struct Row
    {
        const char *name;
        QByteArray file;
        bool on;
        const char *password;
    };
    const Row rows[] = {
        {"KeyProxy 2 is on, clear password kept",
         "[Proxy]\r\nKeyProxy=2\r\nProxyHost=h.invalid\r\nProxyPassword=old\r\n", true, "old"},
        {"KeyProxy yes is off", "[Proxy]\r\nKeyProxy=yes\r\nProxyHost=h.invalid\r\n", false, ""},
        {"no file reads empty and off", QByteArray(), false, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A default QByteArray is null and means no file; an empty literal would instead write an
        // empty file.
        if (row.file.isNull())
            folder.Remove(QStringLiteral("kvn.ini"));
        else
            folder.Write(QStringLiteral("kvn.ini"), row.file);
        start();
        EXPECT_EQ(child<QRadioButton>("RadioButton2")->isChecked(), row.on);
        EXPECT_EQ(child<QRadioButton>("RadioButton3")->isChecked(), !row.on);
        EXPECT_EQ(child<QLineEdit>("HttpPass")->text(), QString::fromLatin1(row.password));
        // When the option is off, the client gets no proxy host even though the file names one.
        EXPECT_EQ(win().HttpCli1->Proxy(), row.on ? QStringLiteral("h.invalid") : QString());
        if (row.file.isNull()) {
            EXPECT_TRUE(child<QLineEdit>("HttpPort")->text().isEmpty());
        }
        // Resetting inside the loop gives each row a fresh program, and TearDown's reset is then a
        // no-op on the null pointer.
        program.reset();
    }
}

// The file has a clear password, no KeyProxy, and another section; Apply must protect the
// password, keep the other section, and write the option as off.
TEST_F(ProxyTest, AClearPasswordIsStoredProtectedByTheNextApply)
{
    folder.Write(QStringLiteral("kvn.ini"), "[Proxy]\r\nProxyPassword=plain\r\n[Other]\r\nx=1\r\n");
    start();
    child<QPushButton>("Button1")->click();
    const IniFile ini(folder.File(QStringLiteral("kvn.ini")));
    const QString stored =
        ini.ReadString(QStringLiteral("Proxy"), QStringLiteral("ProxyPassword"), QString());
    EXPECT_TRUE(SecretBox::isProtected(stored));
    // A default SecretBox opens the stored value, so the protected form depends on the key file
    // named in the environment.
    EXPECT_EQ(SecretBox().unprotect(stored), QStringLiteral("plain"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("x"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Proxy"), QStringLiteral("KeyProxy"), QString()),
              QStringLiteral("0"));
}

// Button2 closes the panel, and the pages come back.
TEST_F(ProxyTest, TheProxyPanelTakesThePlaceOfTheSessionPages)
{
    start();
    auto *panel = child<QWidget>("Panel22");
    auto *pages = child<QTabWidget>("PageControl1");
    // Shows the tab that holds the panel and the pages; Qt's isVisible is false for anything on a
    // hidden tab, so without this every check would read false.
    win().TabbedNotebook1->setCurrentIndex(1);
    EXPECT_FALSE(panel->isVisible());
    child<QPushButton>("ProxySet")->click();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(pages->isVisible());
    child<QPushButton>("Button1")->click();
    EXPECT_TRUE(panel->isVisible()) << "Apply leaves the panel open";
    child<QPushButton>("Button2")->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(pages->isVisible());
}

// With no file, Apply writes the keys in a fixed order with KeyProxy last.
TEST_F(ProxyTest, ApplyOnAFreshFileWritesTheKeysInTheirOrder)
{
    folder.Remove(QStringLiteral("kvn.ini"));
    start();
    child<QLineEdit>("HttpPass")->setText(QStringLiteral("x"));
    child<QPushButton>("Button1")->click();
    const IniFile ini(folder.File(QStringLiteral("kvn.ini")));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Proxy")),
              (QStringList{QStringLiteral("ProxyHost"), QStringLiteral("ProxyPassword"),
                           QStringLiteral("ProxyPort"), QStringLiteral("ProxyUserName"),
                           QStringLiteral("KeyProxy")}));
}

// A password protected with another key file cannot be opened here; it must read as empty while
// the host still applies.
TEST_F(ProxyTest, AProtectedPasswordThatCannotBeOpenedReadsAsEmpty)
{
    QTemporaryDir otherKeys;
    const SecretBox other(otherKeys.filePath(QStringLiteral("other.key")));
    const QString foreign = other.protect(QStringLiteral("hidden"));
    // The protected form is appended as Latin-1 text.
    folder.Write(QStringLiteral("kvn.ini"), "[Proxy]\r\nKeyProxy=1\r\nProxyHost=h.invalid\r\nProxyPassword=" +
                                                foreign.toLatin1() + "\r\n");
    start();
    EXPECT_TRUE(child<QLineEdit>("HttpPass")->text().isEmpty()) << "the stored form is never shown";
    EXPECT_TRUE(win().HttpCli1->ProxyPassword().isEmpty());
    EXPECT_EQ(win().HttpCli1->Proxy(), QStringLiteral("h.invalid"));
}

// With the option on, the request line carries the absolute URL and a Basic Proxy-Authorization
// header; with it off, only the path is sent and no such header.
TEST_F(ProxyTest, TheRunLooksAtTheOptionForEveryRequest)
{
    // The loopback server plays both the proxy and the engine.
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setDefaultReply(LoopbackHttpServer::Reply::text(200, "OK", ""));
    // Every field starts empty; only the URL, title and method are set for the single engine "e".
    QStringList fields(EngineRecord::kFieldCount);
    fields[EngineRecord::cgi_url] = server.url(QStringLiteral("/add"));
    fields[EngineRecord::Title_Name] = QStringLiteral("t");
    fields[EngineRecord::Method] = QStringLiteral("POST");
    // The engine list is stored scrambled, one BuildLine per engine joined into lines.
    folder.Write(QStringLiteral("data/data.vqc"),
                 ByteScrambler::Encode(TextLines::Join({EngineRecord::BuildLine(QStringLiteral("e"), fields)})));
    folder.Write(QStringLiteral("data/exclude.tmp"), "");
    folder.Write(QStringLiteral("data/session/shop.vqr"), "[shop]\r\ntitle=Shop\r\n");
    folder.Write(QStringLiteral("kvn.ini"), "[Proxy]\r\nKeyProxy=1\r\nProxyHost=127.0.0.1\r\nProxyPort=" +
                                                QByteArray::number(server.port()) +
                                                "\r\nProxyUserName=agent\r\nProxyPassword=pw\r\n");
    start();
    // Batch and report generation are switched off so a run touches only this setup.
    win().Batch->setChecked(false);
    win().GenReport->setChecked(false);
    // Adds the session again for each run; qWaitFor gives up after 30 seconds and returns false,
    // so a hung run fails the ASSERT instead of blocking.
    const auto run = [&] {
        win().SubList->addItem(QStringLiteral("shop"));
        child<QPushButton>("SubStart")->click();
        return QTest::qWaitFor([&] { return win().Run->state() == SubmissionRun::State::Idle; }, 30000);
    };

    ASSERT_TRUE(run());
    // The option is changed between runs without Apply, so only a run that reads the option per
    // request can send the second request directly.
    child<QRadioButton>("RadioButton3")->setChecked(true);
    ASSERT_TRUE(run());
    ASSERT_EQ(server.requestCount(), 2);
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].requestLine, "POST " + server.url(QStringLiteral("/add")).toLatin1() + " HTTP/1.0");
    // The expected value is built from "agent:pw" here, matching the user name and password
    // written to kvn.ini above.
    EXPECT_EQ(requests[0].header("Proxy-Authorization"), "Basic " + QByteArray("agent:pw").toBase64());
    EXPECT_EQ(requests[1].requestLine, "POST /add HTTP/1.0") << "the option off sends without the proxy";
    EXPECT_FALSE(requests[1].hasHeader("Proxy-Authorization"));
    // The batch client still holds the host from start-up, even though the second run went direct.
    EXPECT_EQ(win().HTTP2->Proxy(), QStringLiteral("127.0.0.1")) << "the batch client got it at start-up";
}
