/*
 * A test fixture that starts the whole program with its crawler's search host set to a loopback
 * HTTP server, and gives tests access to the crawler and profile windows. StartWithSearchHost must
 * run before either accessor, since both go through program.
 */
#pragma once

#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "platform/ui/Dialogs.h"
#include "workbench/ui/Program.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>

// A started program whose crawler asks a loopback server as its web search engine.
class CrawlerFixture : public ::testing::Test
{
protected:
    void StartWithSearchHost(const LoopbackHttpServer &search)
    {
        // The setting is written before the program starts, so the started program finds it in the
        // folder.
        folder.Write(QStringLiteral("kvn.ini"),
                     "[Crawler]\r\nSearchHost=" + search.hostPort().toLatin1() + "\r\n");
        program = StartTestProgram();
        crawler().Pathtxt->setText(folder.Path());
        // Clears dialogs shown during start-up so that tests see only their own.
        Dialogs::ClearShown();
    }

    // The program ends before the servers of a derived fixture go.
    void TearDown() override { program.reset(); }

    TFFA_Crawler &crawler() { return *program->FFA_Crawler; }
    TCustomQ &profile() { return *program->CustomQ; }

    // Fills the profile's two term boxes and two bonus boxes from Latin-1 text.
    void setTerms(const char *t1, const char *t2, const char *b1, const char *b2)
    {
        profile().Terms1->setPlainText(QString::fromLatin1(t1));
        profile().Terms2->setPlainText(QString::fromLatin1(t2));
        profile().Bonus1->setPlainText(QString::fromLatin1(b1));
        profile().Bonus2->setPlainText(QString::fromLatin1(b2));
    }

    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};
