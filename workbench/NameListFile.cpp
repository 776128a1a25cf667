/*
 * Keeps an ordered list of names in an INI file. Reading counts the entries of section "List" and
 * then fetches keys "0" upward, and Write rebuilds the section inside one update.
 */
#include "workbench/NameListFile.h"

#include "platform/Ansi.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"

#include <QFile>

namespace {

const QString kList = QStringLiteral("List");
const QString kSession = QStringLiteral("Session");

} // namespace

NameListFile::NameListFile(QString fileName) : m_fileName(std::move(fileName)) {}

QStringList NameListFile::Read() const
{
    // The count comes from one IniFile, and Names opens the file again to fetch that many keys.
    return Names(static_cast<int>(IniFile(m_fileName).ReadSection(kList).size()));
}

QStringList NameListFile::ReadWhole() const
{
    QFile file(m_fileName);
    // A missing file skips this check and reads as an empty list.
    if (file.exists() && !file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file %1").arg(m_fileName));
    return Read();
}

QStringList NameListFile::Names(int count) const
{
    const IniFile ini(m_fileName);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(ini.ReadString(kList, QString::number(i), QString()));
    return names;
}

void NameListFile::Write(const QStringList &names) const
{
    IniFile ini(m_fileName);
    ini.BeginUpdate();
    ini.EraseSection(kList);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Written on each pass, so only the last index stays: three names leave Count 2.
        ini.WriteInteger(kSession, QStringLiteral("Count"), static_cast<int>(i));
        ini.WriteString(kList, QString::number(i), names[i]);
    }
    ini.EndUpdate();
}

bool NameListFile::IsReservedName(const QString &name)
{
    const QString upper = Ansi::AsciiUpper(name);
    return upper == QLatin1String("LIST") || upper == QLatin1String("SESSION");
}
