/*
 * Turns user-typed session and tag-set names into file paths and moves session values between a
 * map and an INI section. IsSafeName filters names character by character, and PathIn applies it
 * before joining the name to an absolute, cleaned folder and checking that the result sits
 * directly in that folder. SessionKeys and SaveKeys are built once on first use from the same
 * contact and sixteen keyword keys in differing order. WriteSession and ReadSession both walk
 * SaveKeys, so a read returns exactly the keys a write stores.
 */
#include "workbench/SessionFiles.h"

#include "platform/Ansi.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace SessionFiles {

bool IsSafeName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.front().isSpace() || name.back().isSpace())
        return false;
    for (const QChar c : name) {
        // The C0 range and DEL are rejected explicitly; Other_Control also catches the remaining
        // Unicode control characters such as the C1 range.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return false;
        if (QStringView(u"/\\:*?\"<>|]").contains(c))
            return false;
    }
    // The name lists and section headers are 8-bit text: a name they cannot hold would come back
    // as another name, leaving its file behind.
    return Ansi::CanEncode(name);
}

QString PathIn(const QString &folder, const QString &name, const QString &extension)
{
    if (!IsSafeName(name))
        return QString();
    // Both the folder and the joined path are cleaned, so the parent comparison sees the same
    // normalised form; the file must sit directly in root, not in a subfolder or above it.
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path = QDir::cleanPath(root + u'/' + name + extension);
    if (QFileInfo(path).absolutePath() != root)
        return QString();
    return QDir::toNativeSeparators(path);
}

namespace {

QStringList withKeywords(QStringList keys)
{
    // Appends key1 to key16, giving 7 + 9 + 16 = 32 keys in either list.
    for (int i = 1; i <= 16; ++i)
        keys.append(QStringLiteral("key%1").arg(i));
    return keys;
}

const QStringList kContactKeys = {QStringLiteral("company"), QStringLiteral("address1"),
                                  QStringLiteral("address2"), QStringLiteral("country"),
                                  QStringLiteral("city"),    QStringLiteral("state"),
                                  QStringLiteral("phone"),   QStringLiteral("fax"),
                                  QStringLiteral("zip")};

} // namespace

const QStringList &SessionKeys()
{
    static const QStringList keys =
        withKeywords(QStringList{QStringLiteral("url"), QStringLiteral("name"), QStringLiteral("email"),
                                 QStringLiteral("last"), QStringLiteral("catagory"), QStringLiteral("title"),
                                 QStringLiteral("description")} +
                     kContactKeys);
    return keys;
}

const QStringList &SaveKeys()
{
    static const QStringList keys =
        withKeywords(QStringList{QStringLiteral("url"), QStringLiteral("title"), QStringLiteral("email"),
                                 QStringLiteral("description"), QStringLiteral("catagory"),
                                 QStringLiteral("name"), QStringLiteral("last")} +
                     kContactKeys);
    return keys;
}

void WriteSession(const QString &fileName, const QString &sessionName, const QHash<QString, QString> &values)
{
    IniFile ini(fileName);
    // BeginUpdate and EndUpdate bracket all 32 writes so they reach the file together; a key
    // missing from values is written as an empty string, since QHash::value returns a
    // default-constructed string.
    ini.BeginUpdate();
    for (const QString &key : SaveKeys())
        ini.WriteString(sessionName, key, values.value(key));
    ini.EndUpdate();
}

QHash<QString, QString> ReadSession(const QString &fileName, const QString &sessionName)
{
    const IniFile ini(fileName);
    QHash<QString, QString> values;
    for (const QString &key : SaveKeys())
        values.insert(key, ini.ReadString(sessionName, key, QString()));
    return values;
}

} // namespace SessionFiles
