// The crawler's page guard firing while a large page's links are harvested.
#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "platform/HttpCli.h"
#include "workbench/ui/Program.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(PageGuardTest, ALargePageCutByTheGuardWhileItsLinksAreHarvested)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    ProgramFolderCopy folder;
    std::unique_ptr<Program> program = StartTestProgram();
    TFFA_Crawler &win = *program->FFA_Crawler;
    win.Pathtxt->setText(folder.Path());
    win.EngContact->setChecked(false);
    ASSERT_TRUE(win.ExOn_Off->isChecked());
    program->CustomQ->Ckb->setText("10000"); // the size limit stays out of the way

    // Links the extract list does not take: the harvest lets events run once per link.
    QByteArray page = "<html><body>\n";
    for (int i = 0; i < 30000; ++i)
        page += "<a href=\"http://site" + QByteArray::number(i) + ".example/page.html\">site</a>\n";
    page += "</body></html>\n";
    // In pieces with pauses between them: a harvest that keeps up with the loopback would otherwise
    // have the whole page before the guard is due.
    LoopbackHttpServer::Reply reply = LoopbackHttpServer::Reply::text(200, "OK", page);
    reply.bodyChunkBytes = 128 * 1024;
    reply.chunkDelayMs = 5;
    server.setReply("/large.htm", reply);

    // The guard fires while the body's links are harvested, however slow the machine is to connect.
    QObject::connect(
        win.Http1, &THttpCli::OnDocBegin, &win, [&win] { win.Timer1->start(30); }, Qt::SingleShotConnection);
    QSignalSpy done(win.Http1, &THttpCli::OnRequestDone);
    win.FoundUrls->addItem(server.url("/large.htm"));
    win.ResumeCrawl();
    win.SubStopClick(); // nothing further is fetched; the page in flight is still handled
    ASSERT_TRUE(done.wait(30000));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(win.Http1->LastError(), HttpErrorCode::Aborted);
    EXPECT_GT(win.Http1->ReceivedBytes(), 0);
    EXPECT_LT(win.Http1->ReceivedBytes(), page.size());
    EXPECT_FALSE(win.Http1->Busy());
    EXPECT_EQ(win.FoundUrls->count(), 0);
    EXPECT_FALSE(win.Timer1->isActive());
}

} // namespace
