#include "tests/support/CloseInLoop.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

// Far more turns than a quit takes to end the loop (it ends on the turn after the close).
constexpr int kTurns = 50;
constexpr int kStillRunning = 77;

} // namespace

bool CloseEndsTheProgram(QWidget &window)
{
    QObject scope;
    QTimer turn;
    turn.setInterval(0);
    int turns = 0;
    QObject::connect(&turn, &QTimer::timeout, &scope, [&turns] {
        if (++turns == kTurns)
            QCoreApplication::exit(kStillRunning);
    });
    QTimer::singleShot(0, &scope, [&window, &turn] {
        window.close();
        turn.start();
    });
    return QApplication::exec() != kStillRunning;
}
