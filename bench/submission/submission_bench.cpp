// Submission benchmark driver.
//   serve DIR N DELAY_MS HANG_PERMILLE   loopback engines on 127.0.0.2..9; writes DIR/engines.txt,
//                                        DIR/session.txt, DIR/catagory.vqr, DIR/curl.cfg, DIR/ready;
//                                        GET /__dump?tag=T writes DIR/T.req (with the server's peak of
//                                        open connections and its CPU seconds since the last dump),
//                                        GET /__quit ends it
//   run DIR PARALLEL TIMEOUT_TICKS       one session through SubmissionRun and the real HTTP client, no
//                                        window; prints "wall_s cpu_s peak ok failed"
//   window DIR PARALLEL                  the program's main window, offscreen, on a program folder whose
//                                        database holds the engines: one session, Start, until idle;
//                                        prints "wall_s cpu_s peak ok failed gap_ms", gap_ms being the
//                                        most CPU time of this thread between two timer turns during
//                                        Start's own start step
//   compare A.req B.req                  the same requests (method, target, body, header values)?
#include "platform/IniFile.h"
#include "platform/TextLines.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ByteScrambler.h"
#include "workbench/EngineRecord.h"
#include "workbench/EngineRequest.h"
#include "workbench/EngineRequestSender.h"
#include "workbench/ui/Program.h"
#include "workbench/SubmissionRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Each dumped request line carries these six header values in this order, as base64 or "-" when
// the header is absent; compare matches whole lines, so both dumps must use the same list.
const QByteArray kHeaders[] = {"Accept", "Referer", "Content-Type", "User-Agent", "Host", "Content-Length"};

QString path(const QString &dir, const QString &name) { return dir + u'/' + name; }

// Truncates any existing file and returns true only when open succeeds and every byte is written.
bool writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

// The values include &, %, +, #, an accented letter and a URL, which a query string cannot carry
// as they stand.
EngineRequest::SessionValues benchSession()
{
    EngineRequest::SessionValues v;
    v.insert(QStringLiteral("url"), QStringLiteral("http://www.site.example/shop/index.html"));
    v.insert(QStringLiteral("title"), QStringLiteral("Cats & Dogs Shop"));
    v.insert(QStringLiteral("email"), QStringLiteral("owner@site.example"));
    v.insert(QStringLiteral("description"), QStringLiteral("Everything 100% for pets + caf\u00e9 corner #1"));
    v.insert(QStringLiteral("catagory"), QStringLiteral("Shopping"));
    v.insert(QStringLiteral("name"), QStringLiteral("Ann"));
    v.insert(QStringLiteral("last"), QStringLiteral("Lee"));
    // Adds key1..key16 with "pet word 1".."pet word 16".
    for (int k = 1; k <= 16; ++k)
        v.insert(QStringLiteral("key%1").arg(k), QStringLiteral("pet word %1").arg(k));
    return v;
}

QString curlQuote(const QString &text)
{
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'"', QStringLiteral("\\\""));
    return u'"' + out + u'"';
}

// User plus system time of the whole process, all threads, in seconds.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int serve(const QString &dir, int engines, int delayMs, int hangPermille)
{
    std::vector<std::unique_ptr<LoopbackHttpServer>> servers;
    for (int a = 2; a <= 9; ++a) {
        auto server = std::make_unique<LoopbackHttpServer>();
        if (!server->listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(a))))
            continue;
        servers.push_back(std::move(server));
    }
    if (servers.empty()) {
        std::fprintf(stderr, "no loopback address to listen on\n");
        return 1;
    }
    // catagory.vqr gets one entry; BuildQuery reads it here, and run and window read the same
    // file, so every side maps the category the same way.
    IniFile categories(path(dir, QStringLiteral("catagory.vqr")));
    categories.WriteString(QStringLiteral("SubCat1"), QStringLiteral("Shopping"),
                           QStringLiteral("Shopping & Gifts"));

    const EngineRequest::SessionValues session = benchSession();
    QByteArray records;
    QByteArray curl;
    for (int i = 0; i < engines; ++i) {
        // Engines go round-robin over the listening servers: with all eight up, engine 10 lands on
        // servers[2], the one on 127.0.0.4.
        LoopbackHttpServer &server = *servers[static_cast<size_t>(i) % servers.size()];
        const QByteArray target = "/e" + QByteArray::number(i);
        LoopbackHttpServer::Reply reply = LoopbackHttpServer::Reply::text(200, "OK", "<html>thanks</html>");
        // 7919 shares no factor with 1000, so over any 1000 consecutive engines (i * 7919) % 1000
        // takes each value 0..999 once, and exactly HANG_PERMILLE of them hang. A hanging engine
        // skips the switch below.
        if ((i * 7919) % 1000 < hangPermille) {
            reply.hang = true;
        } else {
            // Of the engines that do not hang, each group of 20 holds one 404, one redirect, one
            // dropped connection, one slow body and one 500; the other fifteen answer 200.
            switch (i % 20) {
            case 0:
                reply = LoopbackHttpServer::Reply::text(404, "Not Found", "missing");
                break;
            case 1:
                reply = LoopbackHttpServer::Reply::text(302, "Found", "");
                reply.headers.append(
                    qMakePair(QByteArray("Location"), QByteArray("http://www.example.invalid/")));
                break;
            case 2:
                reply.closeAfterBytes = 0; // closes before any answer
                break;
            case 3:
                // 256 KiB in 4096-byte chunks is 64 chunks, about 1.28 s of chunk delay if the
                // whole body is read.
                reply = LoopbackHttpServer::Reply::text(200, "OK", QByteArray(256 * 1024, 'x'));
                reply.bodyChunkBytes = 4096;
                reply.chunkDelayMs = 20;
                break;
            case 4:
                reply = LoopbackHttpServer::Reply::text(500, "Internal Server Error", "");
                break;
            default:
                break;
            }
        }
        // The header delay applies to every reply, hanging and failing ones included.
        reply.headerDelayMs = delayMs;

        // Fields left unset below stay empty strings.
        QStringList fields(EngineRecord::kFieldCount);
        // Even engines post and odd ones use GET.
        const bool post = i % 2 == 0;
        fields[EngineRecord::Site_Url] = QStringLiteral("http://www.engine%1.example/add.html").arg(i);
        // Every third engine (0, 3, 6, ...) has a cgi URL ending in "?", e.g. ".../e3?".
        fields[EngineRecord::cgi_url] =
            server.url(QString::fromLatin1(target)) + (i % 3 == 0 ? QStringLiteral("?") : QString());
        fields[EngineRecord::Title_Name] = QStringLiteral("title");
        fields[EngineRecord::Url_Name] = QStringLiteral("url");
        fields[EngineRecord::Email_Name] = QStringLiteral("email");
        fields[EngineRecord::Desc_Name] = QStringLiteral("description");
        fields[EngineRecord::Catagory_Name] = QStringLiteral("category");
        fields[EngineRecord::Cat_Type] = QStringLiteral("Cat1");
        fields[EngineRecord::Your_Name] = QStringLiteral("first name");
        fields[EngineRecord::Last_name] = QStringLiteral("last");
        // The engine number in the hidden pairs makes each engine's query differ.
        fields[EngineRecord::Hidden] = QStringLiteral("&action=add&id=%1").arg(i);
        fields[EngineRecord::Method] = post ? QStringLiteral("POST") : QStringLiteral("GET");
        for (int k = 0; k < 16; ++k)
            fields[EngineRecord::Key1_Name + k] = QStringLiteral("kw%1").arg(k + 1);
        // Zero-padded to five digits, e.g. engine00007.
        const QString name = QStringLiteral("engine%1").arg(i, 5, 10, QLatin1Char('0'));
        // Written as Latin-1, one record per line; readSession reads the lines back with
        // fromLatin1 and trims them.
        records += EngineRecord::BuildLine(name, fields).toLatin1() + '\n';

        // The query is built from the same fields, session values and categories the client uses,
        // so the server can be scripted with a GET's exact target.
        const QString query = EngineRequest::BuildQuery(fields, session, &categories);
        // A GET is scripted by its exact target: its query holds URLs.
        server.setReply(post ? target
                             : EngineRequest::GetUrl(QString::fromLatin1(target) +
                                                         (i % 3 == 0 ? QStringLiteral("?") : QString()),
                                                     query)
                                   .toLatin1(),
                        reply);
        // Each engine's curl block starts with "next", HTTP/1.0, no URL globbing, silent and
        // output discarded.
        curl += "next\nhttp1.0\ngloboff\nsilent\noutput = \"/dev/null\"\n";
        curl += "max-filesize = 1\n"; // stop after the header, as the program does
        curl += "user-agent = \"Mozilla/3.0 (compatible)\"\n";
        curl += "header = \"Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\"\n";
        curl += "referer = " + curlQuote(fields[EngineRecord::Site_Url]).toLatin1() + "\n";
        // A POST sends the query unaltered as its body to cgi_url; a GET carries it in the URL
        // built by GetUrl.
        if (post) {
            curl += "url = " + curlQuote(fields[EngineRecord::cgi_url]).toLatin1() + "\n";
            curl += "data-binary = " + curlQuote(query).toLatin1() + "\n";
        } else {
            curl +=
                "url = " + curlQuote(EngineRequest::GetUrl(fields[EngineRecord::cgi_url], query)).toLatin1() +
                "\n";
        }
    }
    // Five bytes: "next" and its newline.
    curl.remove(0, 5); // the first "next"
    QByteArray sessionText;
    // session.txt holds one key TAB value line per entry in UTF-8; readSession splits on the tab,
    // so a value holding a tab or newline would not survive the trip.
    for (auto it = session.begin(); it != session.end(); ++it)
        sessionText += it.key().toUtf8() + '\t' + it.value().toUtf8() + '\n';
    if (!writeFile(path(dir, QStringLiteral("engines.txt")), records) ||
        !writeFile(path(dir, QStringLiteral("session.txt")), sessionText) ||
        !writeFile(path(dir, QStringLiteral("curl.cfg")), curl))
        return 1;

    // Only the first listening server answers /__dump and /__quit, and its base URL goes into the
    // ready file.
    LoopbackHttpServer &control = *servers.front();
    control.setReply("/__dump", LoopbackHttpServer::Reply::text(200, "OK", "dumped"));
    control.setReply("/__quit", LoopbackHttpServer::Reply::text(200, "OK", "bye"));

    // The peak is the most open connections over all servers seen by a 2 ms sampler; a burst
    // shorter than a sample can go unseen. Each dump resets it to 0.
    int peak = 0;
    // Each dump reports the CPU spent since the previous dump, or since serving began.
    double cpuMark = cpuSeconds();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        int open = 0;
        for (const auto &s : servers)
            open += s->openConnections();
        peak = std::max(peak, open);
    });
    sampler.start(2);

    // index points into the control server's own request list.
    QObject::connect(&control, &LoopbackHttpServer::requestReceived, [&](int index) {
        const LoopbackHttpServer::Request request = control.requests().at(index);
        if (request.target.startsWith("/__quit")) {
            QTimer::singleShot(50, qApp, &QCoreApplication::quit);
            return;
        }
        if (!request.target.startsWith("/__dump?tag="))
            return;
        // mid(12) skips "/__dump?tag=", which is 12 characters; the tag becomes the dump's file
        // name as it stands.
        const QString tag = QString::fromLatin1(request.target.mid(12));
        const double cpuNow = cpuSeconds();
        QByteArray out = "peak\t" + QByteArray::number(peak) + '\n';
        out += "cpu\t" + QByteArray::number(cpuNow - cpuMark, 'f', 3) + '\n';
        cpuMark = cpuNow;
        // The dump gathers the requests of every server and leaves out control targets (those
        // starting "/__"); afterwards all lists are cleared, so the next dump holds only the next
        // run's requests.
        for (const auto &s : servers)
            for (const auto &r : s->requests()) {
                if (r.target.startsWith("/__"))
                    continue;
                // Target and body are base64 so any tabs or newlines in them cannot break the
                // tab-separated line.
                QByteArray line = r.method + '\t' + r.target.toBase64() + '\t' + r.body.toBase64();
                for (const QByteArray &h : kHeaders)
                    line += '\t' + (r.hasHeader(h) ? r.header(h).toBase64() : QByteArray("-"));
                out += line + '\n';
            }
        writeFile(path(dir, tag + QStringLiteral(".req")), out);
        for (const auto &s : servers)
            s->clearRequests();
        peak = 0;
    });
    // The ready file is written after all other files and replies are set up.
    writeFile(path(dir, QStringLiteral("ready")), control.url(QString()).toLatin1() + '\n');
    return QCoreApplication::exec();
}

// Stands in for the program's host: offers its one session until the run removes it, drives
// SubmissionRun::Tick through ticker while the run asks for the watchdog, and ends the event loop
// when the run reports idle. ticker must be set before the run starts.
class BenchHost : public SubmissionHost
{
public:
    SubmissionSession session;
    bool pending = true;
    bool idle = false;
    QTimer *ticker = nullptr;

    bool HasSession() override { return pending; }
    SubmissionSession LoadSession() override { return session; }
    void RemoveSession(const SubmissionSession &) override { pending = false; }
    // Quitting is queued at 0 ms; idle decides runProgram's exit code.
    void RunIdle(bool) override
    {
        idle = true;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    // An active ticker is left running rather than restarted, so its one-second rhythm keeps its
    // phase.
    void WatchdogChanged(bool on) override
    {
        if (on && !ticker->isActive())
            ticker->start();
        else if (!on)
            ticker->stop();
    }
};

// The session the server wrote: its engine lines and its values.
bool readSession(const QString &dir, QStringList *lines, EngineRequest::SessionValues *values)
{
    QFile engines(path(dir, QStringLiteral("engines.txt")));
    QFile session(path(dir, QStringLiteral("session.txt")));
    if (!engines.open(QIODevice::ReadOnly) || !session.open(QIODevice::ReadOnly))
        return false;
    // Lines are trimmed and blank ones skipped.
    while (!engines.atEnd()) {
        const QString line = QString::fromLatin1(engines.readLine()).trimmed();
        if (!line.isEmpty())
            lines->append(line);
    }
    while (!session.atEnd()) {
        // chopped(1) drops the newline; only lines that split into exactly two parts are kept.
        const QStringList kv = QString::fromUtf8(session.readLine()).chopped(1).split(u'\t');
        if (kv.size() == 2)
            values->insert(kv[0], kv[1]);
    }
    return true;
}

// Matches the count as text: 8 is found only if "8" is one of the Speed items. Callers return 1 on
// -1.
int speedIndexOf(int parallel)
{
    const int index = static_cast<int>(SubmissionRun::SpeedItems().indexOf(QString::number(parallel)));
    if (index < 0)
        std::fprintf(stderr, "parallel count must be one of the Speed items\n");
    return index;
}

int runProgram(const QString &dir, int parallel, int timeoutTicks)
{
    BenchHost host;
    QStringList lines;
    if (!readSession(dir, &lines, &host.session.values))
        return 1;
    // Each line is split into the engine's name and its record.
    for (const QString &line : lines)
        host.session.engines.push_back({EngineRecord::NameOf(line), EngineRecord::RecordOf(line)});
    host.session.name = QStringLiteral("bench");
    host.session.identity = 1;
    const IniFile categories(path(dir, QStringLiteral("catagory.vqr")));
    EngineRequestSender sender(&categories);
    SubmissionRun run(host, sender);
    QTimer ticker;
    ticker.setInterval(1000);
    QObject::connect(&ticker, &QTimer::timeout, &run, &SubmissionRun::Tick);
    host.ticker = &ticker;
    run.SetTimeoutTicks(timeoutTicks);
    const int index = speedIndexOf(parallel);
    if (index < 0)
        return 1;
    run.SetSpeedIndex(index);

    int ok = 0;
    int failed = 0;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // Start is queued so it runs inside exec; exec returns once RunIdle quits the loop.
    QTimer::singleShot(0, &run, [&] { run.Start(); });
    QCoreApplication::exec();
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    ok = run.Successful();
    failed = run.FailedCount();
    std::printf("%.3f %.3f %d %d %d\n", seconds, cpuSeconds() - cpuBefore, run.PeakInFlight(), ok, failed);
    // Exits 1 when the loop ended without the run reporting idle.
    return host.idle ? 0 : 1;
}

// The whole program as a user runs it: its own program folder, with the engines as its database and
// one session; Start is clicked and the event loop runs until the run is idle again.
int runWindow(const QString &dir, int parallel)
{
    QStringList lines;
    EngineRequest::SessionValues values;
    const int index = speedIndexOf(parallel);
    if (index < 0 || !readSession(dir, &lines, &values))
        return 1;
    // The program folder gets the engines as its database (the lines joined and encoded with
    // ByteScrambler), an empty exclude.tmp and the server's categories.
    const ProgramFolderCopy folder;
    folder.Write(QStringLiteral("data/data.vqc"), ByteScrambler::Encode(TextLines::Join(lines)));
    folder.Write(QStringLiteral("data/exclude.tmp"), "");
    // QFile::copy does not overwrite, so the folder's own catagory.vqr goes first.
    QFile::remove(folder.File(QStringLiteral("data/catagory.vqr")));
    if (!QFile::copy(path(dir, QStringLiteral("catagory.vqr")), folder.File(QStringLiteral("data/catagory.vqr"))))
        return 1;
    {
        // The session file's scope ends before the program starts, so its writer is gone before
        // the program reads it.
        IniFile session(folder.File(QStringLiteral("data/session/bench.vqr")));
        session.BeginUpdate();
        for (auto it = values.begin(); it != values.end(); ++it)
            session.WriteString(QStringLiteral("bench"), it.key(), it.value());
        session.EndUpdate();
    }

    std::unique_ptr<Program> program = StartProgram();
    TTallix &w = *program->Tallix;
    // Every engine written must be listed, or the run would not be comparable.
    if (w.KeyList->count() != lines.size()) {
        std::fprintf(stderr, "the window lists %d engines, not %d\n", static_cast<int>(w.KeyList->count()),
                     static_cast<int>(lines.size()));
        return 1;
    }
    w.Batch->setChecked(false); // the batch sites are not on loopback
    // The session list holds only the session written above.
    w.SubList->clear();
    w.SubList->addItem(QStringLiteral("bench"));
    w.Speed->setCurrentIndex(index);
    // On the page the user starts from, so the log and the counters are painted as they change.
    for (int page = 0; page < w.TabbedNotebook1->count(); ++page)
        if (w.TabbedNotebook1->widget(page)->isAncestorOf(w.SubStart))
            w.TabbedNotebook1->setCurrentIndex(page);
    // The user clicks Start on a page that is already painted.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();

    // How long the start step works without letting a timer run: a timer due at every turn of the
    // event loop notes this thread's CPU time, which counts only what the step itself spent.
    const auto threadCpuMs = [] {
        // CPU time of this thread alone, in ms; other threads' work does not count.
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
    };
    double lastTurn = 0;
    double longestGap = 0;
    QTimer turn;
    // An interval of 0 fires on every turn of the event loop that processes timers.
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const double now = threadCpuMs();
        longestGap = std::max(longestGap, now - lastTurn);
        lastTurn = now;
    });

    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    turn.start();
    // The first gap is measured from just before the click.
    lastTurn = threadCpuMs();
    w.SubStart->click();
    // The stretch after the last timer turn counts too: if the click never lets a timer run, the
    // whole click becomes the gap.
    longestGap = std::max(longestGap, threadCpuMs() - lastTurn);
    // Stopped here so that waiting for the run to end adds no gaps.
    turn.stop();
    while (w.Run->state() != SubmissionRun::State::Idle)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    // The success and failure counts are the labels' text as the window shows it.
    std::printf("%.3f %.3f %d %s %s %.1f\n", seconds, cpuSeconds() - cpuBefore, w.Run->PeakInFlight(),
                qPrintable(w.Successfull->text()), qPrintable(w.Failed->text()), longestGap);
    program.reset();
    return 0;
}

// Maps each engine's path to its whole dump line; a later line for the same path replaces an
// earlier one. A missing file gives an empty map and leaves peak as it was.
QMap<QByteArray, QByteArray> readRequests(const QString &file, int *peak)
{
    QMap<QByteArray, QByteArray> byTarget;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return byTarget;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 2 && parts[0] == "peak") {
            *peak = parts[1].toInt();
            continue;
        }
        if (parts.size() == 2 && parts[0] == "cpu")
            continue;
        if (parts.size() < 2)
            continue;
        const QByteArray target = QByteArray::fromBase64(parts[1]);
        // Engines are told apart by path; the query of a GET is compared with the rest.
        const QByteArray key = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        byTarget.insert(key, line);
    }
    return byTarget;
}

// Prints same, differ, both counts and both peaks. differ counts left paths absent from B or
// different there plus paths only in B: left 10, 8 the same and 1 only in B gives 3.
int compare(const QString &a, const QString &b)
{
    int peakA = 0;
    int peakB = 0;
    const auto left = readRequests(a, &peakA);
    const auto right = readRequests(b, &peakB);
    int same = 0;
    for (auto it = left.begin(); it != left.end(); ++it)
        if (right.contains(it.key()) && right.value(it.key()) == it.value())
            ++same;
    int onlyRight = 0;
    for (auto it = right.begin(); it != right.end(); ++it)
        if (!left.contains(it.key()))
            ++onlyRight;
    const int differ = static_cast<int>(left.size()) - same + onlyRight;
    std::printf("%d %d %d %d %d %d\n", same, differ, static_cast<int>(left.size()),
                static_cast<int>(right.size()), peakA, peakB);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The application type depends on the mode, so argv is read before any application exists: the
    // window needs QApplication, the other modes only QCoreApplication.
    const bool window = argc >= 2 && QByteArray(argv[1]) == "window";
    std::unique_ptr<QCoreApplication> app = window ? std::make_unique<QApplication>(argc, argv)
                                                   : std::make_unique<QCoreApplication>(argc, argv);
    const QStringList args = app->arguments();
    // Numbers come from toInt, which gives 0 for text that is not a number.
    if (window && args.size() >= 4)
        return runWindow(args[2], args[3].toInt());
    if (args.size() >= 6 && args[1] == QLatin1String("serve"))
        return serve(args[2], args[3].toInt(), args[4].toInt(), args[5].toInt());
    if (args.size() >= 5 && args[1] == QLatin1String("run"))
        return runProgram(args[2], args[3].toInt(), args[4].toInt());
    if (args.size() >= 4 && args[1] == QLatin1String("compare"))
        return compare(args[2], args[3]);
    std::fprintf(stderr, "usage: submission_bench serve DIR N DELAY_MS HANG_PERMILLE | run DIR P TICKS | "
                         "window DIR P | compare A.req B.req\n");
    return 2;
}
