// The crawler's page guard firing while a large page's links are harvested.
#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "platform/HttpCli.h"
#include "workbench/ui/Program.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ManualClock.h"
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
    // The page's first 512 KiB come at once and the rest is held back: the page is still loading
    // when the guard fires, however fast the harvest keeps up.
    LoopbackHttpServer::Reply reply = LoopbackHttpServer::Reply::text(200, "OK", page);
    reply.holdAfterBytes = 512 * 1024;
    server.setReply("/large.htm", reply);

    // Every look at the pace clock takes a millisecond, so the harvest lets events run every few
    // dozen links; the guard, due at once, fires at the first of those turns.
    ManualClock clock;
    clock.SetStepPerReading(1);
    QObject::connect(
        win.Http1, &THttpCli::OnDocBegin, &win, [&win] { win.Timer1->start(0); }, Qt::SingleShotConnection);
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
