#pragma once

#include <QString>

class QLineEdit;

// Limits what the user can type into an edit to maxChars characters. Unlike a maximum length it
// never cuts text the program sets, and deleting from an over-long text stays possible. Of a pasted
// or dropped text only the part that fits is inserted. A refused keystroke or a cut insertion shows
// LimitText in a tooltip at the edit, so the user sees why the rest is missing.
void LimitTyping(QLineEdit *edit, int maxChars);

// "This box holds at most <maxChars> characters."
QString LimitText(int maxChars);
