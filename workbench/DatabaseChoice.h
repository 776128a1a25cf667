#pragma once

#include <QString>
#include <QStringList>

// The engine name lists and the batch figures behind the choice of an engine database.
namespace DatabaseChoice {

// names without every entry equal (letter case aside) to an ignored name, order kept.
QStringList WithoutIgnored(const QStringList &names, const QStringList &ignored);

// What the batch list file offers: the batch names to show and the number of batch targets a run
// adds to the engines. Unreadable parts count as absent.
struct BatchList
{
    QStringList names;
    int targets = 0;
};
BatchList ReadBatchList(const QString &fileName);

} // namespace DatabaseChoice
