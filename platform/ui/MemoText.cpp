/*
 * toRawText keeps no-break spaces, and only Qt's paragraph and line separators become line feeds.
 */
#include "platform/ui/MemoText.h"

#include <QPlainTextEdit>
#include <QTextDocument>

QString MemoText(const QPlainTextEdit &memo)
{
    QString text = memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}
