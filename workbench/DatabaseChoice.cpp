/*
 * Filters engine name lists, and reads the batch names and the batch target count from the batch
 * list file through IniFile.
 */
#include "workbench/DatabaseChoice.h"

#include "platform/IniFile.h"

namespace DatabaseChoice {

// Duplicates in names are kept unless they match an ignored entry.
QStringList WithoutIgnored(const QStringList &names, const QStringList &ignored)
{
    QStringList kept;
    for (const QString &name : names) {
        bool drop = false;
        for (const QString &skip : ignored)
            drop = drop || name.compare(skip, Qt::CaseInsensitive) == 0;
        if (!drop)
            kept.append(name);
    }
    return kept;
}

BatchList ReadBatchList(const QString &fileName)
{
    const IniFile ini(fileName);
    BatchList list;
    const QString count = QStringLiteral("count");
    const int second = ini.ReadInteger(count, QStringLiteral("count2"), 0);
    list.names = ini.ReadSection(QStringLiteral("batchlist"));
    if (second > 0)
        list.names += ini.ReadSection(QStringLiteral("batchlist2"));
    // Example: count 5 and count2 3 give 8 targets and the names of both sections. A count2 of 0
    // or below adds neither.
    list.targets = ini.ReadInteger(count, count, 0) + (second > 0 ? second : 0);
    return list;
}

} // namespace DatabaseChoice
