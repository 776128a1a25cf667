#pragma once

class QWidget;

// Closes the window from inside the application's event loop, as a click on its close box does, and
// runs the loop as the program's entry does. Returns true when the loop ended by itself (the
// program quit), false when it was still running a number of loop turns later, so the answer never
// depends on how fast the machine is.
bool CloseEndsTheProgram(QWidget &window);
