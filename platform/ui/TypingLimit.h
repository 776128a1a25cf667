#pragma once

class QLineEdit;

// Limits what the user can type into an edit to maxChars characters. Unlike a maximum length it
// never cuts text the program sets, and deleting from an over-long text stays possible.
void LimitTyping(QLineEdit *edit, int maxChars);
