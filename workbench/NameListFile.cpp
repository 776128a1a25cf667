#include "workbench/NameListFile.h"

#include "platform/IniFile.h"

namespace {

const QString kList = QStringLiteral("List");
const QString kSession = QStringLiteral("Session");

// Only the ASCII letters change case, as the file's readers compare them.
QString asciiUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

} // namespace

NameListFile::NameListFile(QString fileName) : m_fileName(std::move(fileName)) {}

QStringList NameListFile::Read() const
{
    return Names(static_cast<int>(IniFile(m_fileName).ReadSection(kList).size()));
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
        ini.WriteInteger(kSession, QStringLiteral("Count"), static_cast<int>(i));
        ini.WriteString(kList, QString::number(i), names[i]);
    }
    ini.EndUpdate();
}

bool NameListFile::IsReservedName(const QString &name)
{
    const QString upper = asciiUpper(name);
    return upper == QLatin1String("LIST") || upper == QLatin1String("SESSION");
}
