/*
 * Holds engine record lines in memory, either in collation order or in insertion order. Add
 * decides where a line goes: in sorted mode, findInsert's binary search gives the slot and rejects
 * an equal line, so SetLines and SetText drop duplicates only while sorted. Name lookups use the
 * text before each line's first "=". Text and SetText move the whole list to and from 8-bit CR LF
 * text through TextLines.
 */
#include "workbench/EngineDatabase.h"

#include "platform/Ansi.h"
#include "platform/Exception.h"
#include "platform/TextLines.h"
#include "workbench/EngineRecord.h"

#include <algorithm>

EngineDatabase::EngineDatabase() : m_collator(QLocale::system())
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

int EngineDatabase::Compare(const QString &a, const QString &b) const
{
    const int c = m_collator.compare(a, b);
    if (c != 0)
        return c < 0 ? -1 : 1;
    // The collation ignores some differences (punctuation); keep such lines apart by their bytes,
    // and treat only a letter-case difference as equal.
    const QByteArray fa = Ansi::fromUnicode(a.toLower());
    const QByteArray fb = Ansi::fromUnicode(b.toLower());
    // Example: "a-b" and "ab" can collate equal, but their lowercase bytes differ, so the list
    // keeps both lines.
    const int d = fa.compare(fb);
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

void EngineDatabase::SetSorted(bool sorted)
{
    // Only a switch from unsorted to sorted sorts. The stable sort keeps equal lines in their
    // relative order and drops none, so duplicates can remain.
    if (sorted && !m_sorted)
        std::stable_sort(m_lines.begin(), m_lines.end(),
                         [this](const QString &a, const QString &b) { return Compare(a, b) < 0; });
    m_sorted = sorted;
}

const QString &EngineDatabase::Strings(qsizetype index) const
{
    if (index < 0 || index >= m_lines.size())
        throw EListError::outOfBounds(index);
    return m_lines[index];
}

void EngineDatabase::SetStrings(qsizetype index, const QString &line)
{
    if (index < 0 || index >= m_lines.size())
        throw EListError::outOfBounds(index);
    m_lines[index] = line;
}

qsizetype EngineDatabase::findInsert(const QString &line, bool &found) const
{
    qsizetype lo = 0;
    qsizetype hi = m_lines.size() - 1;
    found = false;
    // Lower-bound search: lo ends at the first line not less than the new one. Example: with lines
    // a and c and new line b, mid 0 gives a < b, so lo becomes 1; mid 1 gives c > b, so hi becomes
    // 0; the slot is 1.
    while (lo <= hi) {
        const qsizetype mid = (lo + hi) / 2;
        const int c = Compare(m_lines[mid], line);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            // Any equal comparison on the way marks a duplicate, while the search still narrows to
            // the first such slot.
            if (c == 0)
                found = true;
        }
    }
    return lo;
}

qsizetype EngineDatabase::Add(const QString &line)
{
    if (!m_sorted) {
        m_lines.append(line);
        // Unsorted mode appends with no duplicate check.
        return m_lines.size() - 1;
    }
    bool found = false;
    const qsizetype at = findInsert(line, found);
    if (found)
        return -1;
    m_lines.insert(at, line);
    return at;
}

void EngineDatabase::Delete(qsizetype index)
{
    if (index < 0 || index >= m_lines.size())
        throw EListError::outOfBounds(index);
    m_lines.removeAt(index);
}

void EngineDatabase::Clear()
{
    m_lines.clear();
}

void EngineDatabase::SetLines(const QStringList &lines)
{
    m_lines.clear();
    for (const QString &line : lines)
        Add(line);
}

QString EngineDatabase::Names(qsizetype index) const
{
    return EngineRecord::NameOf(Strings(index));
}

qsizetype EngineDatabase::IndexOfName(const QString &name) const
{
    // Looked up for every engine a run starts: the names are compared in place, without copies.
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString &line = m_lines[i];
        const qsizetype eq = line.indexOf(u'=');
        // A line with no "=" has no name and is never matched.
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString EngineDatabase::Values(const QString &name) const
{
    const qsizetype i = IndexOfName(name);
    return i < 0 ? QString() : EngineRecord::RecordOf(m_lines[i]);
}

QStringList EngineDatabase::AllNames() const
{
    QStringList names;
    names.reserve(m_lines.size());
    for (const QString &line : m_lines)
        names.append(EngineRecord::NameOf(line));
    return names;
}

QStringList EngineDatabase::SortedNames() const
{
    QStringList names = AllNames();
    std::stable_sort(names.begin(), names.end(),
                     [this](const QString &a, const QString &b) { return Compare(a, b) < 0; });
    return names;
}

QByteArray EngineDatabase::Text() const
{
    return TextLines::Join(m_lines);
}

void EngineDatabase::SetText(const QByteArray &text)
{
    SetLines(TextLines::Split(text));
}
