// Window driver of the page-reading benchmark: the crawler window, opened from the main window as a user
// opens it and shown offscreen, crawls one page that a loopback server in a child process serves.
//   pages_window [--late-extractor] <file> [dump]
//                         prints wall ms and CPU ms of this process from the page's first byte until the
//                         page is done and its end painted, then a digest of what the window shows at
//                         the end (queue, counters, saved list, form rows, the form bar, status texts,
//                         records; the page's address written as ORIGIN), then the link bar's value and
//                         maximum, which follow how the page happened to arrive; with dump, the texts
//                         of the digest are also written to that file, one a line; with
//                         --late-extractor, the link extractor is off until half the page has arrived
//                         and then ticked, so that the page kept so far is scanned at once
#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "platform/HttpCli.h"
#include "platform/ui/ListItems.h"
#include "workbench/EngineDatabase.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ui/Program.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kDayMs = 24 * 3600 * 1000;

qint64 cpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The server's own process, so that its sending is not counted: serves the page at /page.htm and
// writes its port to the pipe.
[[noreturn]] void serve(const QByteArray &page, int portPipe, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LoopbackHttpServer server;
    if (!server.listen())
        _exit(1);
    server.setReply("/page.htm", LoopbackHttpServer::Reply::text(200, "OK", page));
    const QByteArray port = QByteArray::number(server.port()) + '\n';
    if (write(portPipe, port.constData(), size_t(port.size())) != port.size())
        _exit(1);
    close(portPipe);
    app.exec();
    _exit(0);
}

// dump: when open, each text hashed is written to it as well, one a line.
QByteArray shownDigest(TFFA_Crawler &w, const QString &origin, QFile &dump)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const auto add = [&](QString text) {
        text.replace(origin, QStringLiteral("ORIGIN"));
        hash.addData(text.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
        if (dump.isOpen())
            dump.write(text.toUtf8() + '\n');
    };
    for (const QString &line : ListTexts(w.FoundUrls))
        add(line);
    for (const QString &line : ListTexts(w.Richedit1))
        add(line);
    for (const QString &line : ListTexts(w.KeyList))
        add(line);
    add(w.KeyList->currentItem() ? w.KeyList->currentItem()->text() : QString());
    for (int row = 0; row < w.ListView1->topLevelItemCount(); ++row)
        add(w.RowValue(row));
    for (const QLabel *panel : {w.Bcount, w.Panel5, w.Panel11, w.Panel12})
        add(panel->text());
    add(QString::number(w.Parsing->value()) + u'/' + QString::number(w.Parsing->maximum()));
    add(w.Memo2->toPlainText());
    add(w.UrlAddr->text());
    add(w.StatusBar1Text->text());
    add(w.StatusBar2Text->text());
    for (const QString &line : w.Engines().Lines())
        add(line);
    return hash.result().toHex();
}

} // namespace

int main(int argc, char **argv)
{
    const bool late = argc > 1 && std::strcmp(argv[1], "--late-extractor") == 0;
    const int first = late ? 2 : 1;
    if (argc != first + 1 && argc != first + 2) {
        std::fprintf(stderr,
                     "usage: pages_window [--late-extractor] <file> [file the shown texts are written to]\n");
        return 2;
    }
    const char *dumpName = argc == first + 2 ? argv[first + 1] : nullptr;
    QByteArray page;
    {
        QFile file(QString::fromLocal8Bit(argv[first]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[first]);
            return 1;
        }
        page = file.readAll();
    }
    int ports[2];
    if (pipe(ports) != 0)
        return 1;
    const pid_t server = fork();
    if (server < 0)
        return 1;
    if (server == 0) {
        close(ports[0]);
        serve(page, ports[1], argc, argv);
    }
    close(ports[1]);
    char portText[16] = {};
    const ssize_t got = read(ports[0], portText, sizeof portText - 1);
    close(ports[0]);
    const int port = got > 0 ? std::atoi(portText) : 0;
    if (port <= 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        return 1;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int status = 1;
    {
        QApplication app(argc, argv);
        const ProgramFolderCopy folder;
        std::unique_ptr<Program> program = StartProgram();
        program->Tallix->BitBtn2Click();
        TFFA_Crawler &w = *program->FFA_Crawler;
        w.EngContact->setChecked(false);
        // The size limit, the hang guard and the client's own cap and time-out stay out of the way:
        // every page is read whole, however long it takes.
        program->CustomQ->Ckb->setText(QStringLiteral("100000"));
        w.Timer1->setInterval(kDayMs);
        w.Http1->SetMaxBodyBytes(qMax(w.Http1->MaxBodyBytes(), qint64(page.size()) + 1));
        w.Http1->SetTimeoutMs(kDayMs);
        // The user starts from a window that is already painted.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();

        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
        qint64 cpuStart = -1;
        QElapsedTimer wall;
        bool done = false;
        QObject::connect(w.Http1, &THttpCli::OnDocBegin, &w, [&] {
            cpuStart = cpuNanoseconds();
            wall.start();
        });
        // Connected after the window's own handler, so this runs once the page is handled.
        QObject::connect(w.Http1, &THttpCli::OnRequestDone, &w, [&] { done = true; });
        if (late) {
            // The window keeps the page while the extractor is off and scans it all with the next
            // piece once the box is ticked.
            w.ExOn_Off->setChecked(false);
            QObject::connect(w.Http1, &THttpCli::OnDocData, &w, [&] {
                if (!w.ExOn_Off->isChecked() && 2 * w.Http1->ReceivedBytes() >= page.size())
                    w.ExOn_Off->setChecked(true);
            });
        }
        w.FoundUrls->addItem(origin + QStringLiteral("/page.htm"));
        w.ResumeCrawl();
        w.SubStopClick(); // nothing further is fetched; the page in flight is still handled
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // What is still due is shown before the page counts as done.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        const qint64 cpu = cpuNanoseconds() - cpuStart;
        const qint64 elapsed = wall.nsecsElapsed();
        if (cpuStart >= 0) {
            QFile dump(dumpName ? QString::fromLocal8Bit(dumpName) : QString());
            if (dumpName && !dump.open(QIODevice::WriteOnly))
                std::fprintf(stderr, "cannot write %s\n", dumpName);
            std::printf("%.3f %.3f %s %d %d\n", double(elapsed) / 1e6, double(cpu) / 1e6,
                        shownDigest(w, origin, dump).constData(), w.Extractor->value(),
                        w.Extractor->maximum());
            status = 0;
        }
        program.reset();
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return status;
}
