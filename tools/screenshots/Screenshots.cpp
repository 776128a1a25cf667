// Pictures of the program for the README: starts the program on a private copy of the shipped
// program folder, walks every window and notebook page and writes one PNG per view, then runs one
// submission against a loopback server it starts itself and pictures the run and its report.
// Usage: tallix_screenshots <output folder>. Exits non-zero when a window fails to open, a help
// view shows an empty page or a picture cannot be written, and names every caption that does not fit.
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureGuard.h"
#include "platform/ui/HtmlView.h"
#include "platform/TextLines.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WindowTour.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ByteScrambler.h"
#include "workbench/EngineRecord.h"
#include "workbench/ui/Program.h"
#include "workbench/SubmissionRun.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

void wait(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// Engines on the loopback server: quick and slow answers, a refusal and a missing page, so the
// run shows requests in flight and the report shows both outcomes.
void writeEngines(ProgramFolderCopy &folder, LoopbackHttpServer &server)
{
    struct Row
    {
        const char *name;
        int status;
        const char *reason;
        int delayMs;
    };
    const Row rows[] = {
        {"Classified_Corner", 200, "OK", 300}, {"Business_Links", 302, "Found", 600},
        {"Free_Links_Page", 200, "OK", 4000},  {"Link_Exchange_Hub", 404, "Not Found", 4500},
        {"Market_Board", 200, "OK", 5000},     {"Promo_Directory", 500, "Server Error", 5500},
        {"Site_Announce", 302, "Found", 6000}, {"Web_Classifieds", 200, "OK", 6500},
    };
    QStringList lines;
    int n = 0;
    for (const Row &row : rows) {
        const QString path = QStringLiteral("/submit%1").arg(++n);
        QStringList f(EngineRecord::kFieldCount);
        f[EngineRecord::Site_Url] = server.url(QStringLiteral("/"));
        f[EngineRecord::cgi_url] = server.url(path);
        f[EngineRecord::Title_Name] = QStringLiteral("title");
        f[EngineRecord::Url_Name] = QStringLiteral("url");
        f[EngineRecord::Email_Name] = QStringLiteral("email");
        f[EngineRecord::Method] = QStringLiteral("POST");
        f[EngineRecord::Cat_Type] = QStringLiteral("Cat1");
        f[EngineRecord::Catagory_Name] = QStringLiteral("category");
        lines.append(EngineRecord::BuildLine(QString::fromLatin1(row.name), f));
        LoopbackHttpServer::Reply reply =
            LoopbackHttpServer::Reply::text(row.status, row.reason, "<html><body>Thank you</body></html>");
        reply.headerDelayMs = row.delayMs;
        server.setReply(path.toLatin1(), reply);
    }
    folder.Write(QStringLiteral("data/data.vqc"), ByteScrambler::Encode(TextLines::Join(lines)));
}

void writeSession(ProgramFolderCopy &folder)
{
    folder.Write(QStringLiteral("data/session/session.vqr"),
                 "[List]\r\n0=mysite\r\n[Session]\r\nCount=0\r\n");
    folder.Write(QStringLiteral("data/session/mysite.vqr"),
                 "[mysite]\r\nurl=http://www.mysite.example/\r\ntitle=My Site\r\nemail=me@mysite.example\r\n"
                 "description=Hand-made furniture\r\ncatagory=Business\r\nname=Ann\r\nlast=Smith\r\n"
                 "key1=furniture\r\nkey2=tables\r\n");
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir keyDir;
    if (qEnvironmentVariableIsEmpty("TALLIX_SECRET_KEY_FILE"))
        qputenv("TALLIX_SECRET_KEY_FILE", keyDir.filePath(QStringLiteral("secret.key")).toLocal8Bit());
    TallixApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Dialogs::SetTestMode(true);
    if (argc < 2) {
        err() << "usage: tallix_screenshots <output folder>\n";
        return 2;
    }
    const QDir out(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
    if (!QDir().mkpath(out.path())) {
        err() << "cannot make " << out.path() << "\n";
        return 1;
    }

    LoopbackHttpServer server;
    if (!server.listen()) {
        err() << "cannot start the loopback server\n";
        return 1;
    }
    ProgramFolderCopy folder;
    writeEngines(folder, server);
    writeSession(folder);

    int failures = 0;
    auto program = StartProgram();
    for (const Dialogs::Shown &box : Dialogs::ShownBoxes()) {
        err() << "start-up: " << box.caption << ": " << box.text << "\n";
        ++failures;
    }
    const auto save = [&](QWidget *window, const QString &view) {
        const QPixmap picture = window->grab();
        const QString file = out.filePath(view + QStringLiteral(".png"));
        if (!window->isVisible() || picture.isNull() || !picture.save(file)) {
            err() << view << ": the window did not open or its picture was not written\n";
            ++failures;
            return;
        }
        for (const WindowTour::Offence &offence : WindowTour::CheckFit(window))
            err() << view << ": " << offence.objectName << ": " << offence.what << "\n";
        // A help picture of a blank page says the window was not opened as the user opens it.
        for (const HtmlView *help : window->findChildren<HtmlView *>(QStringLiteral("Help1"))) {
            if (help->isVisible() && help->toPlainText().trimmed().isEmpty()) {
                err() << view << ": the help view shows an empty page\n";
                ++failures;
            }
        }
        QTextStream(stdout) << file << " " << window->width() << "x" << window->height() << "\n";
    };
    WindowTour::Run(*program, save);

    // One submission, pictured while requests are in flight and again as a report.
    TTallix &main = *program->Tallix;
    main.Batch->setChecked(false);
    main.SubList->clear();
    main.SubList->addItem(QStringLiteral("mysite"));
    main.TabbedNotebook1->setCurrentIndex(3);
    if (auto *start = main.findChild<QPushButton *>(QStringLiteral("SubStart")))
        start->click();
    if (!server.waitForRequests(6, 5000)) {
        err() << "the run sent no requests\n";
        ++failures;
    }
    wait(1500);
    save(&main, QStringLiteral("Tallix-Step3_Submit-running"));
    QDeadlineTimer deadline(30000);
    while (main.Run->state() != SubmissionRun::State::Idle && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    wait(300);
    save(&main, QStringLiteral("Tallix-Step3_Submit-finished"));
    main.TabbedNotebook1->setCurrentIndex(4);
    if (auto *next = main.findChild<QPushButton *>(QStringLiteral("FarwardButton")))
        next->click();
    wait(300);
    save(&main, QStringLiteral("Tallix-Submit_Results-report"));

    for (const Dialogs::Shown &box : Dialogs::ShownBoxes())
        err() << "box shown: " << box.caption << ": " << box.text << "\n";
    program.reset();
    return failures == 0 ? 0 : 1;
}
