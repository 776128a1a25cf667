/*
 * Builds and tears down the program's windows. StartProgram creates the main window and runs its
 * FormCreate under FailureGuard first. It then creates the five other windows, each taking the
 * main window's icon, registers them with the main window through SetWindows and shows only the
 * main window.
 */
#include "workbench/ui/Program.h"

#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "metatags/ui/MetaCreatorWindow.h"
#include "platform/ui/FailureGuard.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ui/UpdateBox.h"
#include "workbench/ui/SourceViewer.h"

#include <QApplication>

Program::Program() = default;

Program::~Program()
{
    // Reset in the reverse of creation order, so the main window, which SetWindows handed the
    // others to, is destroyed last.
    CustomQ.reset();
    FFA_Crawler.reset();
    Meta_Creator.reset();
    Source.reset();
    UpdateBox.reset();
    Tallix.reset();
}

std::unique_ptr<Program> StartProgram()
{
    QApplication::setApplicationName(QStringLiteral("Brevane Tallix"));
    auto program = std::make_unique<Program>();
    program->Tallix = std::make_unique<TTallix>();
    TTallix *main = program->Tallix.get();
    // The main window's creation loads its data before the other windows exist, so they can take
    // its icon and proxy values as they are created.
    FailureGuard::Run([main] { main->FormCreate(); });
    program->UpdateBox = std::make_unique<TUpdateBox>();
    // FormCreate keeps main so that the box's Cancel can reach its HTTP client.
    program->UpdateBox->FormCreate(main);
    program->Source = std::make_unique<TSource>();
    program->Source->FormCreate(main);
    program->Meta_Creator = std::make_unique<TMeta_Creator>();
    program->Meta_Creator->FormCreate(main);
    program->FFA_Crawler = std::make_unique<TFFA_Crawler>();
    program->FFA_Crawler->setWindowIcon(main->windowIcon());
    program->CustomQ = std::make_unique<TCustomQ>();
    program->CustomQ->setWindowIcon(main->windowIcon());
    main->SetWindows(program->UpdateBox.get(), program->Source.get(), program->Meta_Creator.get(),
                     program->FFA_Crawler.get(), program->CustomQ.get());
    main->show();
    return program;
}
