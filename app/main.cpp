#include "platform/ui/FailureGuard.h"
#include "workbench/ui/Program.h"

int main(int argc, char **argv)
{
    TallixApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // the main window's close ends the program
    const auto program = StartProgram();
    return TallixApplication::exec();
}
