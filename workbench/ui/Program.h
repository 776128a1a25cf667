#pragma once

#include <memory>

class TTallix;
class TUpdateBox;
class TSource;
class TMeta_Creator;
class TFFA_Crawler;
class TCustomQ;

// The program's six windows, created in their fixed order; only the main window is shown.
// Destroying the Program destroys them in reverse order.
struct Program {
    Program();
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    std::unique_ptr<TTallix> Tallix;
    std::unique_ptr<TUpdateBox> UpdateBox;
    std::unique_ptr<TSource> Source;
    std::unique_ptr<TMeta_Creator> Meta_Creator;
    std::unique_ptr<TFFA_Crawler> FFA_Crawler;
    std::unique_ptr<TCustomQ> CustomQ;
};

// Sets the application title, creates the windows in order (the main window's creation loads
// the start-up data from the current directory; a failing step shows the failure box) and shows
// the main window. The caller runs the event loop.
std::unique_ptr<Program> StartProgram();
