#pragma once

#include <QString>

class QPlainTextEdit;

// The text of a memo, its lines joined by line feeds and every other character as it stands.
// QPlainTextEdit::toPlainText() turns each no-break space into a blank, which would change the
// bytes of 8-bit text that went through the memo.
QString MemoText(const QPlainTextEdit &memo);
