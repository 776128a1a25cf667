#pragma once

#include <QString>

class QWidget;

// Lime text on black, the house colours of entry fields and logs. A disabled field drops them and
// takes the platform's disabled look, so it never looks editable.

// A style sheet for the given selector ("QLineEdit", or "*" for a widget and everything in it).
QString LimeOnBlackStyle(const QString &selector);
// The same through the widget's palette (active and inactive only).
void SetLimeOnBlackPalette(QWidget *field);
