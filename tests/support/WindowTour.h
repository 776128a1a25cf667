#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;
struct Program;

// Walks a started program through everything a user can bring on screen without typing: every
// window at its starting size, opened the way the user opens it (the META creator and the crawler
// by the main window's buttons, the profiles by the crawler's), and, inside it, every page of every
// notebook (nested ones too) and the panel that takes the place of the session pages ("Proxy Setup"). Each view is handed to the
// visitor with a file-name-safe name such as "Tallix-Step1_Site_Info-Step1_1_Contact_Info".
// The windows are shown on the way and hidden again afterwards; the main window stays shown.
namespace WindowTour {

using Visitor = std::function<void(QWidget *window, const QString &viewName)>;

void Run(Program &program, const Visitor &visit);

// The name a tab caption gets in a view name.
QString SafeName(const QString &caption);

// A caption that does not fit its widget, two visible controls that overlap, or a control cut by
// the edge of what holds it.
struct Offence
{
    QString objectName; // the widget's object name, or its class and caption when it has none
    QString what;
};

// Checks every visible label, button, check box, radio button, group box, tab and status panel of
// the window as it is now drawn: its caption must fit the widget's contents rectangle by the
// widget's own font metrics, and no two visible controls may overlap.
QList<Offence> CheckFit(QWidget *window);

} // namespace WindowTour
