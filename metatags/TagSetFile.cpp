/*
 * Keeps tag sets in INI sections, one section per set, and turns a saved session's INI section
 * into tag-set fields. Write and Read share Keys() for the field keys and commentKey for the
 * comment keys, so both sides change together. MemoLines converts between a multi-line edit's text
 * and the list form the comment lines are kept in.
 */
#include "metatags/TagSetFile.h"

#include "platform/IniFile.h"

#include <QFileInfo>

#include <algorithm>

namespace TagSetFile {

namespace {

const QString kCommentCount = QStringLiteral("comcount");

// Comment line i is kept under "comment" plus i, e.g. "comment0", "comment1".
QString commentKey(qsizetype line) { return QStringLiteral("comment") + QString::number(line); }

} // namespace

const QStringList &Keys()
{
    static const QStringList keys = {
        QStringLiteral("url"),         QStringLiteral("title"),        QStringLiteral("author"),
        QStringLiteral("description"), QStringLiteral("copyright"),    QStringLiteral("creator"),
        QStringLiteral("publisher"),   QStringLiteral("distribution"), QStringLiteral("rating"),
        QStringLiteral("revisit"),     QStringLiteral("day"),          QStringLiteral("date"),
        QStringLiteral("month"),       QStringLiteral("year"),         QStringLiteral("charset"),
        QStringLiteral("key1"),        QStringLiteral("owner"),        QStringLiteral("language"),
        QStringLiteral("robots")};
    return keys;
}

void Write(const QString &fileName, const QString &name, const TagSet &set)
{
    IniFile ini(fileName);
    ini.BeginUpdate();
    for (const QString &key : Keys())
        ini.WriteString(name, key, set.value(key));
    for (qsizetype i = 0; i < set.comment.size(); ++i)
        ini.WriteString(name, commentKey(i), set.comment[i]);
    // The count written is the last index, e.g. three comment lines give "2"; an empty comment
    // list writes "-1", which Read turns into no lines.
    ini.WriteString(name, kCommentCount, QString::number(set.comment.size() - 1));
    ini.EndUpdate();
}

TagSet Read(const QString &fileName, const QString &name)
{
    const IniFile ini(fileName);
    TagSet set;
    // Every key is inserted, so a key absent from the file is present in values as empty text.
    for (const QString &key : Keys())
        set.values.insert(key, ini.ReadString(name, key, QString()));
    bool ok = false;
    // An absent count reads as "0", so a section without one still yields one comment line, from
    // "comment0" or empty.
    const qint64 last = ini.ReadString(name, kCommentCount, QStringLiteral("0")).trimmed().toLongLong(&ok);
    if (!ok || last < 0)
        return set;
    // A damaged count must not make millions of lines: no saved set has more comment lines than
    // its section has keys.
    const qint64 lines = std::min<qint64>(last, ini.ReadSection(name).size()) + 1;
    for (qint64 i = 0; i < lines; ++i)
        set.comment.append(ini.ReadString(name, commentKey(i), QString()));
    return set;
}

ImportedSession ImportSession(const QString &sessionFileName)
{
    const QString fileName = QFileInfo(sessionFileName).fileName();
    // The name is cut at the first dot, so "site.old.vqr" gives "site"; a file name without a dot
    // gives an empty name and the section read is the one named by empty text.
    const qsizetype dot = fileName.indexOf(u'.');
    ImportedSession imported;
    imported.name = dot < 0 ? QString() : fileName.left(dot);

    const IniFile ini(sessionFileName);
    const auto read = [&](const char *key) {
        return ini.ReadString(imported.name, QString::fromLatin1(key), {});
    };
    QHash<QString, QString> &v = imported.set.values;
    v.insert(QStringLiteral("url"), read("url"));
    v.insert(QStringLiteral("title"), read("title"));
    v.insert(QStringLiteral("description"), read("description"));
    v.insert(QStringLiteral("owner"), read("email"));
    // The author joins first and last name with a space, so two empty values still give a single
    // space.
    v.insert(QStringLiteral("author"), read("name") + u' ' + read("last"));
    v.insert(QStringLiteral("copyright"), read("company"));
    QString keywords = read("key1");
    // Keywords gather key1 through key16 with ", " between, fifteen separators in all, even where
    // those keys are empty or absent.
    for (int k = 2; k <= 16; ++k)
        keywords += QStringLiteral(", ") + ini.ReadString(imported.name, QStringLiteral("key%1").arg(k), {});
    v.insert(QStringLiteral("key1"), keywords);
    return imported;
}

} // namespace TagSetFile

namespace MemoLines {

QStringList Split(const QString &text)
{
    if (text.isEmpty())
        return {};
    // E.g. "a\nb\n" splits into "a", "b", "" and the final empty entry is dropped; "\n" alone
    // gives one empty line.
    QStringList lines = text.split(u'\n');
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QString Join(const QStringList &lines)
{
    // Join of "a" and "" gives "a\n" plus a final break, "a\n\n", which Split turns back into "a"
    // and "".
    QString text = lines.join(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        text += u'\n';
    return text;
}

} // namespace MemoLines
