#pragma once

#include "platform/Exception.h"

#include <QApplication>
#include <QString>

#include <exception>
#include <utility>

// What escapes a handler is shown in the failure box (application title, message, error icon);
// an EAbort is silent. Handlers are connected through Guarded(), and the application's notify()
// is the last line, so no exception ever crosses Qt's event loop.
namespace FailureGuard {

void ShowFailure(const QString &message);
// Runs fn; a failure goes to the failure box. Returns false when fn threw.
template <typename Fn>
bool Run(Fn &&fn)
{
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        ShowFailure(e.Message());
    } catch (const std::exception &e) {
        ShowFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowFailure(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace FailureGuard

// A slot wrapper for connect(): Guarded(this, &Window::Handler) ignores the signal's arguments.
template <typename Obj, typename Method>
auto Guarded(Obj *obj, Method method)
{
    return [obj, method](auto &&...) { FailureGuard::Run([&] { (obj->*method)(); }); };
}

// The application object: title "Brevane Tallix", and the failure box for anything that escapes.
class TallixApplication : public QApplication
{
public:
    TallixApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
