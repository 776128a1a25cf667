/*
 * Turns a tag set's fields into the lines of an HTML head and splices those lines into a document
 * held as a list of lines. BuildMetaBlock reads every value through TagSet::value, so a key the
 * set lacks gives empty text, and it emits lines in a fixed order whichever flags are set.
 * InjectMetaBlock takes such a list unchanged and puts it in place of the first HTML-through-head
 * span of the document.
 */
#include "metatags/MetaBlock.h"

#include "platform/Ansi.h"

namespace {

// Wraps a name and a content as one META NAME tag, e.g. ("Robots", "All") gives <META
// NAME="Robots" CONTENT="All">.
QString metaName(const QString &name, const QString &content)
{
    return QStringLiteral("<META NAME=\"") + name + QStringLiteral("\" CONTENT=\"") + content +
           QStringLiteral("\">");
}

} // namespace

QStringList BuildMetaBlock(const TagSet &fields, const MetaTagChoice &choice)
{
    const auto v = [&](const char *key) { return fields.value(QString::fromLatin1(key)); };
    QStringList block;
    if (choice.language)
        block << QStringLiteral("<HTML LANG=") + v("language") + u'>';
    block << QStringLiteral("<HEAD>");
    block << QStringLiteral("<TITLE>") + v("title") + QStringLiteral("</TITLE>");
    // Each entry pairs a choice flag with the tag name written and the field key read; the array
    // order is the output order of the NAME tags.
    const struct
    {
        bool on;
        const char *name;
        const char *key;
    } named[] = {{choice.keywords, "Keywords", "key1"},
                 {choice.description, "Description", "description"},
                 {choice.author, "Author", "author"},
                 {choice.copyright, "Copyright", "copyright"},
                 {choice.creator, "Creator", "creator"},
                 {choice.publisher, "Publisher", "publisher"},
                 {choice.distribution, "Distribution", "distribution"},
                 {choice.rating, "Rating", "rating"},
                 {choice.robots, "Robots", "robots"},
                 {choice.revisit, "Revisit-After", "revisit"}};
    for (const auto &tag : named)
        if (tag.on)
            block << metaName(QString::fromLatin1(tag.name), v(tag.key));
    // With day Mon, date 5, month Jan and year 2000 this gives CONTENT="Mon, 5 Jan 2000 01:00:00
    // GMT"; the time part is always the same.
    if (choice.expires)
        block << QStringLiteral("<META HTTP-EQUIV=\"Expires\" CONTENT=\"") + v("day") + QStringLiteral(", ") +
                     v("date") + u' ' + v("month") + u' ' + v("year") + QStringLiteral(" 01:00:00 GMT\">");
    if (choice.charset)
        block << QStringLiteral("<META HTTP-EQUIV=\"Content-type\" CONTENT=\"text/html; charset=") +
                     v("charset") + QStringLiteral("\">");
    if (choice.owner)
        block << QStringLiteral("<LINK REV=made href=\"mailto:") + v("owner") + QStringLiteral("\">");
    block << QStringLiteral("</HEAD>");
    // Comment lines come after the closing head tag, one HTML comment per line, each wrapped as it
    // stands.
    for (const QString &line : fields.comment)
        block << QStringLiteral("<!--") + line + QStringLiteral("-->");
    return block;
}

bool InjectMetaBlock(QStringList &document, const QStringList &block, bool blockHasLanguageLine)
{
    static const QString kOpen = QStringLiteral("<HTML");
    static const QString kClose = QStringLiteral("</HEAD>");
    for (qsizetype first = 0; first < document.size(); ++first) {
        const qsizetype start = Ansi::AsciiUpper(document[first]).indexOf(kOpen);
        if (start < 0)
            continue;
        // Looked for behind the HTML tag only, so the replaced part never runs backwards.
        for (qsizetype last = first; last < document.size(); ++last) {
            // On the HTML tag's own line the search starts at the tag, so a "</HEAD>" to its left
            // on that line is passed over.
            const qsizetype close = Ansi::AsciiUpper(document[last]).indexOf(kClose, last == first ? start : 0);
            if (close < 0)
                continue;
            QStringList lines = block;
            if (!blockHasLanguageLine)
                lines.prepend(QStringLiteral("<HTML>"));
            // An empty block (no lines, a language line claimed) still needs one line to carry the
            // text that stood before the HTML tag.
            if (lines.isEmpty())
                lines.append(QString());
            // E.g. first line "ab<Html>" (start 2) and last line "</head>cd": "ab" is put before
            // the first block line and "cd" becomes a line of its own after the block; an empty
            // remainder still adds an empty line.
            lines.front().prepend(document[first].left(start));
            lines.append(document[last].mid(close + kClose.size()));
            // Lines first through last are removed and the block lines are inserted at first in
            // their order, so lines before and after the span keep their places.
            document.remove(first, last - first + 1);
            for (qsizetype i = 0; i < lines.size(); ++i)
                document.insert(first + i, lines[i]);
            return true;
        }
        // A later "<HTML" has no "</HEAD>" after it either; looking on would make many such lines
        // quadratic.
        return false;
    }
    return false;
}
