/*
 * Builds the program's six windows, wires them to the main one and shows it. The returned Program
 * owns them all, and its destructor frees them in the reverse order of their creation.
 */
#include "workbench/Program.h"

#include "ffacrawler/Unit5.h"
#include "ffacrawler/Unit6.h"
#include "metatags/Unit4.h"
#include "platform/FailureGuard.h"
#include "workbench/Brevane.h"
#include "workbench/Unit2.h"
#include "workbench/Unit3.h"

#include <QApplication>

Program::Program() = default;

Program::~Program()
{
    // The reverse of the order StartProgram creates them in, so the main window, made first, is
    // freed last.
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
    program->UpdateBox = std::make_unique<TUpdateBox>();
    program->Source = std::make_unique<TSource>();
    program->Meta_Creator = std::make_unique<TMeta_Creator>();
    program->FFA_Crawler = std::make_unique<TFFA_Crawler>();
    program->CustomQ = std::make_unique<TCustomQ>();
    TTallix *main = program->Tallix.get();
    // Every window exists before this call, so the main window receives all five pointers at once.
    main->SetWindows(program->UpdateBox.get(), program->Source.get(), program->Meta_Creator.get(),
                     program->FFA_Crawler.get(), program->CustomQ.get());
    // Every other window takes the main window's icon, once it has one.
    FailureGuard::Run([main] { main->FormCreate(); });
    // Runs after FormCreate, so the icon copied is the one the main window has by then.
    // Meta_Creator is not in this list.
    for (QWidget *w : std::initializer_list<QWidget *>{program->UpdateBox.get(), program->Source.get(),
                                                        program->FFA_Crawler.get(), program->CustomQ.get()})
        w->setWindowIcon(main->windowIcon());
    main->show();
    // Dropping the returned Program destroys every window it holds.
    return program;
}
