/*
 * Tests two parts of the program. First, the TRAR archive reader: it runs on archives built by
 * RarBuilder in a temporary folder, and every callback is recorded so tests can check member
 * order, success flags, data blocks and error codes. Second, the database update: the update host
 * in kvn.ini points at a loopback HTTP server, the Update button is clicked, and the test checks
 * the recorded message boxes, the status label and the database files in a copied program folder.
 * The update waits for its download inside the click, so timers and server signals can act while
 * it runs.
 */
#include "platform/ui/Dialogs.h"
#include "platform/IniFile.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ByteScrambler.h"
#include "workbench/ui/Program.h"
#include "workbench/RARArc.h"
#include "workbench/ui/UpdateBox.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/workbench/RarBuilder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

using Member = RarBuilder::Member;

namespace {

// Returns "<missing>" when the file cannot be opened, so a comparison fails with a readable value
// instead of matching empty content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates parent folders first; the ASSERT below only returns from this helper, not from the
    // calling test.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// ---- The archive component ----

class RarComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Extraction goes into out/inner, so a member escaping by one level would land in out/,
        // which the unsafe-name test checks.
        target = dir.filePath(QStringLiteral("out/inner"));
        QDir().mkpath(target);
        rar.SetTargetDir(target);
        rar.OnError = [this](TRAR *, int code) { errors.append(code); };
        rar.OnExtracting = [this](TRAR *, const RARHeaderData &h) { extracting.append(h.FileName); };
        rar.OnExtract = [this](TRAR *, const RARHeaderData &h, bool ok) {
            // A trailing "!" marks a member whose callback reported failure, so one list shows
            // both order and outcome.
            extracted.append(h.FileName + (ok ? "" : "!"));
        };
        rar.OnTesting = [this](TRAR *, const RARHeaderData &h) { testing.append(h.FileName); };
        rar.OnTested = [this](TRAR *, const RARHeaderData &h, bool ok) {
            tested.append(h.FileName + (ok ? "" : "!"));
        };
        rar.OnProcessData = [this](TRAR *, const char *, int size, qint64 position) {
            blocks.append({size, position});
            // Returning 1 lets the reader continue; the failure test returns -1 to cancel.
            return 1;
        };
    }

    void archive(const QByteArray &bytes)
    {
        const QString name = dir.filePath(QStringLiteral("a.rar"));
        writeFile(name, bytes);
        rar.SetArchiveName(name);
    }
    QString out(const QString &name) const { return QDir(target).filePath(name); }

    QTemporaryDir dir;
    QString target;
    TRAR rar;
    QList<int> errors;
    QStringList extracting, extracted, testing, tested;
    QList<QPair<int, qint64>> blocks;
};

// A file, a folder and a file inside it, named with a backslash; callbacks report that name with a
// forward slash.
const QList<Member> kThree = {
    {"data.vqc", "alpha=|x|\r\n"},
    {"sub", {}, Member::Kind::Directory},
    {"sub\\notes.txt", "notes"},
};

TEST_F(RarComponentTest, ReadsRarSupportFromTheArchiveLibrary) { EXPECT_TRUE(rar.LoadedDLL()); }

TEST_F(RarComponentTest, ExtractsEveryMemberWithItsEventsAndProgress)
{
    archive(RarBuilder::Build(kThree));
    EXPECT_TRUE(rar.ExtractArchive());
    EXPECT_EQ(readFile(out("data.vqc")), "alpha=|x|\r\n");
    EXPECT_EQ(readFile(out("sub/notes.txt")), "notes");
    EXPECT_EQ(extracting, QStringList({"data.vqc", "sub", "sub/notes.txt"}));
    EXPECT_EQ(extracted, extracting);
    // One block per file and none for the folder: 11 is the length of "alpha=|x|\r\n" and 5 of
    // "notes", and the position equals the size, so it counts within each member.
    EXPECT_EQ(blocks, (QList<QPair<int, qint64>>{{11, 11}, {5, 5}}));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RarComponentTest, ExtractsOnlyTheNamedMembersWhateverTheirCase)
{
    archive(RarBuilder::Build(kThree));
    // Given in upper case with a backslash, it still selects sub/notes.txt, and nothing else is
    // written.
    rar.SetFilesToExtract({"SUB\\Notes.TXT"});
    EXPECT_TRUE(rar.ExtractArchive());
    EXPECT_EQ(extracting, QStringList({"sub/notes.txt"}));
    EXPECT_FALSE(QFile::exists(out("data.vqc")));
    EXPECT_EQ(readFile(out("sub/notes.txt")), "notes");
}

// Testing fires the testing and tested callbacks for each member, but no extract callbacks and no
// data blocks, and it leaves the target empty.
TEST_F(RarComponentTest, TestsWithoutWritingOrReportingData)
{
    archive(RarBuilder::Build(kThree));
    EXPECT_TRUE(rar.TestArchive());
    EXPECT_EQ(tested, QStringList({"data.vqc", "sub", "sub/notes.txt"}));
    EXPECT_EQ(testing, QStringList({"data.vqc", "sub", "sub/notes.txt"}));
    EXPECT_TRUE(extracting.isEmpty());
    EXPECT_TRUE(blocks.isEmpty());
    EXPECT_TRUE(QDir(target).isEmpty());
}

TEST_F(RarComponentTest, ReportsMissingNameAndUnreadableArchives)
{
    const QByteArray good = RarBuilder::Build(kThree);
    // The member's name starts 32 bytes into its header, so this is the offset of the second
    // member's header.
    const qsizetype secondHeader = good.indexOf("sub") - 32;
    QByteArray badData = good;
    badData[good.indexOf("alpha")] = 'A';
    QByteArray badHeader = good;
    // A single bit flipped inside the second member's header.
    badHeader[secondHeader + 10] ^= 1;
    // A 64-bit data size of minus the header's own size (45), read as signed, points back at the
    // same header. The large-file flag moves the name 8 bytes on, over "12345678".
    QByteArray backwards = RarBuilder::Build({{"12345678x.txt", "abc"}});
    constexpr qsizetype fileHeader = 7 + 13; // after the marker and the main header
    // Sets the flags word to carry the large-file flag that the comment above relies on.
    qToLittleEndian<quint16>(0x8100, backwards.data() + fileHeader + 3);
    qToLittleEndian<quint32>(0u - 45u, backwards.data() + fileHeader + 7);
    // Name length 5: after the 8-byte shift the name read is the remaining "x.txt".
    qToLittleEndian<quint16>(5, backwards.data() + fileHeader + 26);
    // High half all ones, so the 64-bit size reads as -45.
    qToLittleEndian<quint32>(0xFFFFFFFFu, backwards.data() + fileHeader + 32);
    const struct
    {
        const char *name;
        QByteArray bytes; // empty name instead when null
        int error;
    } rows[] = {
        {"no archive named", QByteArray(), TRAR::ErrNoArchiveName},
        {"not an archive", "plain text, no archive", TRAR::ErrOpen},
        {"data check fails", badData, TRAR::ErrBadData},
        {"header check fails", badHeader, TRAR::ErrBadData},
        {"cut in the data", good.left(good.indexOf("alpha") + 3), TRAR::ErrBadData},
        {"cut before a header", good.left(secondHeader + 3), TRAR::ErrBadData},
        {"data size stepping back", backwards, TRAR::ErrBadData},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        errors.clear();
        // A null byte array stands for no archive name at all; every other row writes its bytes to
        // a.rar.
        if (row.bytes.isNull())
            rar.SetArchiveName(QString());
        else
            archive(row.bytes);
        EXPECT_FALSE(rar.TestArchive());
        // Several errors may be reported for one archive; the row checks the last one.
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_EQ(errors.last(), row.error);
    }
}

TEST_F(RarComponentTest, RefusesMembersThatWouldLeaveTheTargetFolder)
{
    const struct
    {
        const char *name;
        Member member;
    } rows[] = {
        {"parent step", {"..\\evil.txt", "evil"}},
        {"parent step inside", {"sub/../../evil.txt", "evil"}},
        {"absolute", {"/tmp/evil.txt", "evil"}},
        {"drive", {"C:\\evil.txt", "evil"}},
        {"link", {"evil.txt", "../../evil.txt", Member::Kind::Symlink}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        errors.clear();
        // The bad member comes first, so the good one after it shows that processing goes on past
        // a refused name.
        archive(RarBuilder::Build({row.member, {"good.txt", "good"}}));
        EXPECT_FALSE(rar.TestArchive());
        // One refused name after each run, so the list is reset per run rather than growing.
        EXPECT_EQ(rar.RefusedNames().size(), 1);
        EXPECT_FALSE(rar.ExtractArchive());
        EXPECT_EQ(rar.RefusedNames().size(), 1);
        EXPECT_TRUE(errors.contains(TRAR::ErrUnsafeName));
        EXPECT_EQ(readFile(out("good.txt")), "good");
        EXPECT_FALSE(QFile::exists(dir.filePath("out/evil.txt")));
        EXPECT_FALSE(QFileInfo::exists(out("evil.txt")));
        // Removed so the next row proves good.txt is extracted again.
        QFile::remove(out("good.txt"));
    }
}

TEST_F(RarComponentTest, StopEndsBeforeTheNextMemberAndIsCleared)
{
    archive(RarBuilder::Build(kThree));
    rar.OnExtracting = [this](TRAR *sender, const RARHeaderData &h) {
        extracting.append(h.FileName);
        // Stopping from inside the first member's callback.
        sender->SetStop(true);
    };
    // A stop is not a failure: the run still returns true and the flag is cleared afterwards.
    EXPECT_TRUE(rar.ExtractArchive());
    EXPECT_EQ(extracting, QStringList({"data.vqc"}));
    EXPECT_FALSE(rar.Stop());
    EXPECT_FALSE(QFile::exists(out("sub/notes.txt")));
}

TEST_F(RarComponentTest, AMemberFlaggedEncryptedIsNeitherTestedNorExtracted)
{
    // The reader decrypts nothing: such a member would come out as noise.
    const Member secret{"data.vqc", "ciphertext", Member::Kind::File, true};
    const QByteArray bytes = RarBuilder::Build({{"first.txt", "a"}, secret, {"last.txt", "b"}});
    // The same archive is run with and without a password handler; the member is refused either
    // way.
    for (const bool withPassword : {false, true}) {
        SCOPED_TRACE(withPassword ? "a password is given" : "no password handler");
        QStringList asked;
        // Clears the previous row's handler so the first row runs without one.
        rar.OnReqPassword = nullptr;
        if (withPassword)
            rar.OnReqPassword = [&asked](TRAR *, const RARHeaderData &h, QString &password) {
                asked.append(h.FileName);
                password = QStringLiteral("guess");
            };
        errors.clear();
        tested.clear();
        extracted.clear();
        QFile::remove(out("last.txt"));
        archive(bytes);
        EXPECT_FALSE(rar.TestArchive());
        EXPECT_EQ(errors, QList<int>({TRAR::ErrEncrypted}));
        // The member after the encrypted one is never reached, so last.txt is neither tested nor
        // extracted.
        EXPECT_EQ(tested, QStringList({"first.txt", "data.vqc!"}));

        errors.clear();
        // An existing file of the same name must survive the refused member unchanged.
        writeFile(out("data.vqc"), "old content");
        EXPECT_FALSE(rar.ExtractArchive());
        EXPECT_EQ(errors, QList<int>({TRAR::ErrEncrypted}));
        EXPECT_EQ(extracted, QStringList({"first.txt", "data.vqc!"}));
        EXPECT_EQ(readFile(out("data.vqc")), "old content");
        EXPECT_FALSE(QFile::exists(out("last.txt")));
        // With a handler, the password is asked once per run, for the test and for the extraction,
        // and is still not used.
        EXPECT_EQ(asked, withPassword ? QStringList({"data.vqc", "data.vqc"}) : QStringList());
    }
}

TEST_F(RarComponentTest, AFileThatCannotBeCreatedIsReportedAndTheNextOneStillExtracted)
{
    QDir().mkpath(out("data.vqc")); // a folder where the file should go
    archive(RarBuilder::Build({{"data.vqc", "a"}, {"next.txt", "b"}}));
    EXPECT_FALSE(rar.ExtractArchive());
    EXPECT_EQ(errors, QList<int>({TRAR::ErrCreate}));
    // The failed member is marked with "!" and the run continues, so next.txt is written and the
    // result is false.
    EXPECT_EQ(extracted, QStringList({"data.vqc!", "next.txt"}));
    EXPECT_EQ(readFile(out("next.txt")), "b");
}

TEST_F(RarComponentTest, AFailingMemberLeavesTheFileItWouldReplaceWhole)
{
    const QByteArray good = RarBuilder::Build({{"data.vqc", "new content"}, {"next.txt", "b"}});
    QByteArray damaged = good;
    damaged[good.indexOf("new")] = 'N';
    const struct
    {
        const char *name;
        QByteArray bytes;
        int answer;
        qint64 limit;
        int error;
    } rows[] = {
        {"damaged data", damaged, 1, qint64(1) << 30, TRAR::ErrBadData},
        {"cancelled by the progress answer", good, -1, qint64(1) << 30, TRAR::ErrAborted},
        {"over the unpack limit", good, 1, 4, TRAR::ErrTooLarge},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        errors.clear();
        writeFile(out("data.vqc"), "old content");
        archive(row.bytes);
        // 4 bytes is below the 11 bytes of "new content", so only the third row hits the limit.
        rar.SetMaxUnpackedBytes(row.limit);
        const int answer = row.answer;
        // The answer is captured by value because the row ends before the next row replaces the
        // handler.
        rar.OnProcessData = [answer](TRAR *, const char *, int, qint64) { return answer; };
        EXPECT_FALSE(rar.ExtractArchive());
        EXPECT_TRUE(errors.contains(row.error));
        EXPECT_EQ(readFile(out("data.vqc")), "old content");
        // No temporary file stays behind.
        QStringList left = QDir(target).entryList(QDir::Files | QDir::Hidden);
        left.removeAll("next.txt");
        EXPECT_EQ(left, QStringList({"data.vqc"}));
    }
}

// ---- The update ----

const QByteArray kDataPlain = "Alpha=|http://a.example.invalid/|\r\nBeta=|http://b.example.invalid/|\r\n";
const QByteArray kEnginesPlain = "Gamma=|http://g.example.invalid/|\r\n";

// The list member un.pac comes last and names the members to scramble; readme.txt and
// extra\added.txt are installed as they are.
QByteArray updateArchive(const QByteArray &list)
{
    return RarBuilder::Build({{"data.vqc", kDataPlain},
                              {"engines.vqc", kEnginesPlain},
                              {"readme.txt", "plain"},
                              {"extra\\added.txt", "more"},
                              {"un.pac", list}});
}

class DatabaseUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        // Written before the program starts, so the program asks the loopback server for the
        // update.
        IniFile(folder.File("kvn.ini")).WriteString("Update", "Host", server.hostPort());
        oldData = folder.Read("data/data.vqc");
        oldEngines = folder.Read("data/engines.vqc");
        program = StartTestProgram();
        // Cleared after the start, so only boxes raised by the update are counted.
        Dialogs::ClearShown();
    }
    void TearDown() override { program.reset(); }

    // The only path the program requests; other paths get no reply set here.
    void serve(const LoopbackHttpServer::Reply &reply) { server.setReply("/brevane/en-tallix.vqc", reply); }
    void serveArchive(const QByteArray &bytes) { serve(LoopbackHttpServer::Reply::text(200, "OK", bytes)); }
    TTallix &win() { return *program->Tallix; }
    TUpdateBox &box() { return *program->UpdateBox; }
    QString status() const { return program->UpdateBox->InfoLabel->text(); }
    QStringList captions() const
    {
        QStringList out;
        for (const auto &shown : Dialogs::ShownBoxes())
            out.append(shown.caption);
        return out;
    }
    // No downloaded archive (tallix.vqc), no installed member and no leftover update-* work
    // folder.
    void expectOldDatabases()
    {
        EXPECT_EQ(folder.Read("data/data.vqc"), oldData);
        EXPECT_EQ(folder.Read("data/engines.vqc"), oldEngines);
        EXPECT_FALSE(QFile::exists(folder.File("data/tallix.vqc")));
        EXPECT_FALSE(QFile::exists(folder.File("data/readme.txt")));
        EXPECT_TRUE(QDir(folder.File("data")).entryList({"update-*"}, QDir::Dirs).isEmpty());
    }
    QStringList engineNames() const
    {
        QStringList names;
        for (int i = 0; i < program->Tallix->KeyList->count(); ++i)
            names.append(program->Tallix->KeyList->item(i)->text());
        return names;
    }

    ProgramFolderCopy folder;
    LoopbackHttpServer server;
    QByteArray oldData, oldEngines;
    std::unique_ptr<Program> program;
};

TEST_F(DatabaseUpdateTest, InstallsTheListedDatabasesScrambledAndOffersToLoadThem)
{
    const struct
    {
        const char *name;
        bool allEnginesBefore;
        QMessageBox::StandardButton answer;
        bool reloaded;
    } rows[] = {
        {"yes loads all engines", false, QMessageBox::Yes, true},
        {"yes reloads when all engines was chosen", true, QMessageBox::Yes, true},
        {"no keeps the loaded database", false, QMessageBox::No, false},
    };
    // A name listed twice is scrambled once; a blank line and a name leading out are passed over.
    const QByteArray list = "data.vqc\r\n\r\nengines.vqc\r\ndata.vqc\r\n..\\kvn.ini\r\n";
    // The same archive is served for every row, so later rows update over an earlier install.
    serveArchive(updateArchive(list));
    const QByteArray kvn = folder.Read("kvn.ini");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.allEnginesBefore)
            win().RadioButton1->setChecked(true);
        else
            win().Drovin->setChecked(true);
        const QStringList before = engineNames();
        Dialogs::ClearShown();
        // Answers the "Update Complete" question that asks whether to load the new database.
        Dialogs::QueueAnswer(row.answer);
        server.clearRequests();

        win().UpdateButton->click();

        // Exactly one plain HTTP/1.0 GET per click.
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.requests().first().requestLine, "GET /brevane/en-tallix.vqc HTTP/1.0");
        EXPECT_EQ(captions(), QStringList({"Update Complete"}));
        EXPECT_EQ(Dialogs::ShownBoxes().first().text,
                  "Update Complete.\n Do you wish to Load the updated database  ?");
        EXPECT_EQ(folder.Read("data/data.vqc"), ByteScrambler::Encode(kDataPlain));
        EXPECT_EQ(folder.Read("data/engines.vqc"), ByteScrambler::Encode(kEnginesPlain));
        EXPECT_EQ(folder.Read("data/readme.txt"), "plain");
        EXPECT_EQ(folder.Read("data/extra/added.txt"), "more");
        // kvn.ini unchanged shows the list entry leading out of the data folder was passed over.
        EXPECT_EQ(folder.Read("kvn.ini"), kvn);
        // The list and the downloaded archive are removed once the install is done.
        EXPECT_FALSE(QFile::exists(folder.File("data/un.pac")));
        EXPECT_FALSE(QFile::exists(folder.File("data/tallix.vqc")));
        EXPECT_TRUE(QDir(folder.File("data")).entryList({"update-*"}, QDir::Dirs).isEmpty());
        // The bar followed the last member, the list.
        EXPECT_EQ(box().UpdateBar1->maximum(), list.size());
        EXPECT_EQ(box().UpdateBar1->value(), box().UpdateBar1->maximum());
        EXPECT_FALSE(box().isVisible());
        EXPECT_TRUE(win().UpdateButton->isEnabled());
        // Yes selects all engines and loads the names from the new data and engines files.
        if (row.reloaded) {
            EXPECT_TRUE(win().RadioButton1->isChecked());
            EXPECT_EQ(engineNames(), QStringList({"Alpha", "Beta", "Gamma"}));
        } else {
            EXPECT_EQ(engineNames(), before);
        }
    }
}

TEST_F(DatabaseUpdateTest, AServerWithoutAnUpdateSaysSoAndInstallsNothing)
{
    const struct
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        QString status;
    } rows[] = {
        {"not found", LoopbackHttpServer::Reply::text(404, "Not Found", "gone"),
         "Status: Failed : 404 Not Found"},
        {"no content", LoopbackHttpServer::Reply::text(204, "No Content", ""), "Status: Received 0 bytes"},
        {"another status that is no error",
         LoopbackHttpServer::Reply::text(203, "Non-Authoritative Information", "abc"),
         "Status: Received 3 bytes"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Dialogs::ClearShown();
        serve(row.reply);
        win().UpdateButton->click();
        EXPECT_TRUE(status().startsWith(row.status)) << status().toStdString();
        EXPECT_EQ(captions(), QStringList({"No Update"}));
        ASSERT_FALSE(Dialogs::ShownBoxes().isEmpty());
        EXPECT_EQ(Dialogs::ShownBoxes().first().text,
                  "No Update Available at this time... Please try again later.");
        expectOldDatabases();
        EXPECT_FALSE(box().isVisible());
        EXPECT_TRUE(win().UpdateButton->isEnabled());
    }
}

TEST_F(DatabaseUpdateTest, AFailedDownloadIsShownAsAFailureWithItsReason)
{
    // The port is bound and released again, so connecting to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refusedHost = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    LoopbackHttpServer::Reply dropped =
        LoopbackHttpServer::Reply::text(200, "OK", updateArchive("data.vqc\r\n"));
    // The connection closes 80 bytes in, after a complete 200 header, so only the reason tells the
    // failure apart.
    dropped.closeAfterBytes = 80;
    const struct
    {
        const char *name;
        QString host; // empty: the loopback server
        LoopbackHttpServer::Reply reply;
        QString status;
        QString reason;
    } rows[] = {
        {"refused port", refusedHost, {}, "Status: Failed : 0 Connection refused", "Connection refused"},
        {"dropped after a good header", {}, dropped, "Status: Failed : 200 ",
         "Connection closed before the body was complete"},
        {"server fault", {}, LoopbackHttpServer::Reply::text(500, "Internal Server Error", "oops"),
         "Status: Failed : 500 Internal Server Error", "500 Internal Server Error"},
        {"proxy without a route", {}, LoopbackHttpServer::Reply::text(502, "Bad Gateway", ""),
         "Status: Failed : 502 Bad Gateway", "502 Bad Gateway"},
        {"refused by the server", {}, LoopbackHttpServer::Reply::text(403, "Forbidden", ""),
         "Status: Failed : 403 Forbidden", "403 Forbidden"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Dialogs::ClearShown();
        const QString host = row.host.isEmpty() ? server.hostPort() : row.host;
        // The host is written per row; the failure text quotes the full URL built from it.
        IniFile(folder.File("kvn.ini")).WriteString("Update", "Host", host);
        serve(row.reply);
        win().UpdateButton->click();
        EXPECT_TRUE(status().startsWith(row.status)) << status().toStdString();
        EXPECT_EQ(captions(), QStringList({"Update Failed"}));
        ASSERT_FALSE(Dialogs::ShownBoxes().isEmpty());
        EXPECT_EQ(Dialogs::ShownBoxes().first().text,
                  "The update could not be downloaded from http://" + host + "/brevane/en-tallix.vqc: " +
                      row.reason + "\nPlease try again later.");
        expectOldDatabases();
        EXPECT_FALSE(box().isVisible());
        EXPECT_TRUE(win().UpdateButton->isEnabled());
    }
}

TEST_F(DatabaseUpdateTest, CancelDuringTheDownloadEndsLikeNotFound)
{
    // The header and a few bytes come, the rest is held: the download is under way until it is ended.
    LoopbackHttpServer::Reply slow =
        LoopbackHttpServer::Reply::text(200, "OK", updateArchive("data.vqc\r\n"));
    // The server stops sending after 100 bytes and keeps the connection open.
    slow.holdAfterBytes = 100;
    serve(slow);
    bool abortWasEnabled = false;
    QObject::connect(&server, &LoopbackHttpServer::requestReceived, &server, [this, &abortWasEnabled] {
        // Fires 100 ms after the request arrives, while the click below is still waiting for the
        // download.
        QTimer::singleShot(100, &server, [this, &abortWasEnabled] {
            // During the download, Abort is enabled and the Update button is not.
            abortWasEnabled = box().UpdateAbort->isEnabled() && !win().UpdateButton->isEnabled();
            box().UpdateAbort->click();
        });
    });
    win().UpdateButton->click();
    EXPECT_TRUE(abortWasEnabled);
    // A cancel reports status 404 and ends like a missing update, with nothing installed.
    EXPECT_EQ(status(), "Status: Failed : 404 Connection aborted on request");
    EXPECT_EQ(captions(), QStringList({"No Update"}));
    EXPECT_FALSE(box().UpdateAbort->isEnabled());
    expectOldDatabases();
}

TEST_F(DatabaseUpdateTest, ARefusedArchiveLeavesTheDatabasesAsTheyWere)
{
    QByteArray damaged = updateArchive("data.vqc\r\n");
    // Changes one byte of the engines data, so the archive fails its check.
    damaged[damaged.indexOf("Gamma")] = 'g';
    const struct
    {
        const char *name;
        QByteArray archive;
        QString caption;
    } rows[] = {
        {"damaged", damaged, "Information"},
        {"not an archive", "<html>moved</html>", "Information"},
        {"unsafe name",
         RarBuilder::Build({{"data.vqc", kDataPlain}, {"..\\..\\evil.txt", "x"}, {"un.pac", "data.vqc\r\n"}}),
         "Unsafe Update"},
        {"member flagged encrypted",
         RarBuilder::Build({{"data.vqc", kDataPlain, Member::Kind::File, true}, {"un.pac", "data.vqc\r\n"}}),
         "Information"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Dialogs::ClearShown();
        serveArchive(row.archive);
        win().UpdateButton->click();
        EXPECT_EQ(captions(), QStringList({row.caption}));
        if (row.caption == "Information") {
            EXPECT_EQ(Dialogs::ShownBoxes().first().text, "Archive is corrupted");
        }
        expectOldDatabases();
        // The unsafe member would land outside the program folder, two levels up from data.
        EXPECT_FALSE(QFile::exists(QDir(folder.Path()).filePath("../evil.txt")));
        EXPECT_FALSE(box().isVisible());
    }
}

TEST_F(DatabaseUpdateTest, AListNamingAFileNotInTheArchiveStopsWithTheFileError)
{
    // data.vqc is found; missing.vqc stops the update with the plain file error.
    serveArchive(updateArchive("data.vqc\r\nmissing.vqc\r\n"));
    win().UpdateButton->click();
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(Dialogs::ShownBoxes().first().caption, "Brevane Tallix");
    EXPECT_EQ(Dialogs::ShownBoxes().first().text,
              "Cannot open file " + QDir::toNativeSeparators(folder.File("data/missing.vqc")));
    // Nothing was moved in: the first listed file was scrambled beside the databases only.
    EXPECT_EQ(folder.Read("data/data.vqc"), oldData);
    EXPECT_EQ(folder.Read("data/engines.vqc"), oldEngines);
    EXPECT_TRUE(QDir(folder.File("data")).entryList({"update-*"}, QDir::Dirs).isEmpty());
}

TEST_F(DatabaseUpdateTest, AnArchiveThatCannotBeCreatedIsReportedBeforeAnyDownload)
{
    // With data renamed away, the archive file cannot be created, and this is reported before any
    // request.
    ASSERT_TRUE(QDir(folder.Path()).rename("data", "data.away"));
    win().UpdateButton->click();
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(Dialogs::ShownBoxes().first().text,
              "Cannot create file " + QDir::toNativeSeparators(folder.File("data/tallix.vqc")));
    EXPECT_EQ(server.requestCount(), 0);
    // On this path the update box stays open and the Update button stays enabled.
    EXPECT_TRUE(box().isVisible());
    EXPECT_TRUE(win().UpdateButton->isEnabled());
}

TEST_F(DatabaseUpdateTest, TheUpdateHostIsASettingWithAReservedDefault)
{
    EXPECT_EQ(win().UpdateUrl(), "http://" + server.hostPort() + "/brevane/en-tallix.vqc");
    // Without the Host key, the URL falls back to the built-in host.
    IniFile(folder.File("kvn.ini")).DeleteKey("Update", "Host");
    EXPECT_EQ(win().UpdateUrl(), "http://update.brevane.invalid/brevane/en-tallix.vqc");
}

} // namespace
