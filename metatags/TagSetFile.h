#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The values of one META tag set: the field texts by their file key ("url", "title", "author", ...)
// and the comment lines. A key that is not in values stands for empty text.
struct TagSet
{
    QHash<QString, QString> values;
    QStringList comment;

    QString value(const QString &key) const { return values.value(key); }
};

// The tag-set file: an INI file with one section named after the tag set, holding the field keys in
// Keys() order, then "comment0", "comment1", ... and "comcount" (number of comment lines - 1).
namespace TagSetFile {

// The field keys in the order a save writes them.
const QStringList &Keys();

// Writes the set into the section `name` as one file replacement; other content stays (comment
// keys of a longer earlier version too: "comcount" bounds what is read). Throws EFileError.
void Write(const QString &fileName, const QString &name, const TagSet &set);

// Reads the section `name`; absent keys read as empty text. "comcount" (default 0) gives the number
// of comment lines minus one, an absent comment key an empty line; a "comcount" that is not a
// number gives none. A missing file reads as empty fields with one empty comment line.
TagSet Read(const QString &fileName, const QString &name);

// A saved session turned into tag-set fields. The session's name (and the section read) is the
// file's name cut before its first "." (empty when it has none).
struct ImportedSession
{
    QString name;
    TagSet set;
};
ImportedSession ImportSession(const QString &sessionFileName);

} // namespace TagSetFile

// The lines of a multi-line edit's text, as a memo counts them: a final line break ends the last
// line instead of starting an empty one; empty text has no lines. Join is the inverse.
namespace MemoLines {
QStringList Split(const QString &text);
QString Join(const QStringList &lines);
} // namespace MemoLines
