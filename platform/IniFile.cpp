/*
 * Keeps an INI file's sections and entries in memory and keeps them in step with the disk. Each
 * public read calls refresh, which parses the file again only when its size, nanosecond
 * modification time or inode differ from the stamp of the last parse. Each write edits the parsed
 * list and calls store, which rewrites the whole file through QSaveFile and clears m_loaded so the
 * next access parses the new file. BeginUpdate and EndUpdate nest through m_updateDepth: inside
 * them, store only sets m_dirty, and the outermost EndUpdate writes once.
 */
#include "platform/IniFile.h"

#include "platform/Ansi.h"
#include "platform/Exception.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The profile API drops blanks around a value and one pair of enclosing quotes; writing such a
// value quoted makes it read back as written.
QString encodeValue(const QString &value)
{
    if (value.isEmpty())
        return value;
    // " x" is written as "\" x\"" and "'a'" as "\"'a'\""; decodeValue strips the outer pair, and
    // both read back unchanged.
    const bool blanks = value.front().isSpace() || value.back().isSpace();
    const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                        value.back() == value.front();
    if (blanks || quoted)
        return u'"' + value + u'"';
    return value;
}

// An entry is one line: a line break inside a section name, key or value would end it and start
// another entry or section (a pasted "[x]" line would carry every later key off). Each break
// becomes a blank.
QString oneLine(QString text)
{
    // CR LF is replaced first, so a Windows line break becomes one blank, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QString decodeValue(QString value)
{
    value = value.trimmed();
    // After trimming, only one pair of matching quotes is removed; "\"a'" keeps both of its
    // quotes.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName)) {}

void IniFile::refresh() const
{
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(m_fileName).constData(), &st) == 0;
    const qint64 size = exists ? static_cast<qint64>(st.st_size) : -1;
    // Size, nanosecond time and inode together catch an edit within the same second and a
    // replacement by rename.
    const qint64 ns = exists ? static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : -1;
    const qint64 inode = exists ? static_cast<qint64>(st.st_ino) : -1;
    // An absent file stamps all -1, so it is parsed once and then gives an empty list until it
    // appears.
    if (m_loaded && size == m_stampSize && ns == m_stampNs && inode == m_stampInode)
        return;
    m_sections.clear();
    m_loaded = true;
    m_stampSize = size;
    m_stampNs = ns;
    m_stampInode = inode;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = Ansi::toUnicode(file.readAll());
    Section *current = nullptr;
    // The CR left by CRLF endings is removed by trimmed.
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            // A header without ']' takes the rest of the line as its name.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
            // A section named twice is merged into the first; const_cast reaches the non-const
            // findSection, since refresh is const and m_sections is mutable.
            current = const_cast<IniFile *>(this)->findSection(name);
            if (!current) {
                m_sections.append(Section{name, {}});
                // Set right after the append, which may move the list's elements.
                current = &m_sections.last();
            }
            continue;
        }
        // Entries before the first section header are ignored.
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Lines without '=' or with an empty key are skipped.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        const QString value = decodeValue(line.mid(eq + 1).toString());
        bool found = false;
        for (const Entry &e : std::as_const(current->entries))
            found = found || sameName(e.key, key);
        if (!found) // the first of two equal keys wins, as with the profile API
            current->entries.append(Entry{key, value});
    }
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &s : m_sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    for (Section &s : m_sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    refresh();
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (sameName(e.key, key))
                return e.value;
    return defaultValue;
}

int IniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString text = ReadString(section, key, QString()).trimmed();
    bool ok = false;
    // Decimal only, after trimming: "0x10" or "12abc" gives the default.
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any nonzero integer reads as true; text that is not a decimal integer gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QStringList IniFile::ReadSection(const QString &section) const
{
    refresh();
    QStringList keys;
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            keys.append(e.key);
    return keys;
}

QStringList IniFile::ReadSections() const
{
    refresh();
    QStringList names;
    for (const Section &s : m_sections)
        names.append(s.name);
    return names;
}

QStringList IniFile::ReadSectionValues(const QString &section) const
{
    refresh();
    QStringList lines;
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            lines.append(e.key + u'=' + e.value);
    return lines;
}

bool IniFile::SectionExists(const QString &section) const
{
    refresh();
    return findSection(section) != nullptr;
}

bool IniFile::ValueExists(const QString &section, const QString &key) const
{
    return ReadSection(section).contains(key, Qt::CaseInsensitive);
}

void IniFile::WriteString(const QString &sectionName, const QString &keyName, const QString &text)
{
    const QString section = oneLine(sectionName);
    const QString key = oneLine(keyName);
    const QString value = oneLine(text);
    // Reading the disk first keeps entries another writer has added since, and the change is
    // applied on top of them.
    refresh();
    Section *s = findSection(section);
    if (!s) {
        m_sections.append(Section{section, {}});
        s = &m_sections.last();
    }
    bool done = false;
    // The first matching key is changed in place, so it keeps its position and its stored
    // spelling.
    for (Entry &e : s->entries)
        if (sameName(e.key, key)) {
            e.value = value;
            done = true;
            break;
        }
    if (!done)
        s->entries.append(Entry{key, value});
    store();
}

void IniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::EraseSection(const QString &section)
{
    refresh();
    // At most one section can match, since refresh merges names and WriteString reuses an existing
    // section; an absent section writes nothing.
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        if (sameName(m_sections[i].name, section)) {
            m_sections.removeAt(i);
            store();
            return;
        }
}

void IniFile::DeleteKey(const QString &section, const QString &key)
{
    refresh();
    if (Section *s = findSection(section))
        for (qsizetype i = 0; i < s->entries.size(); ++i)
            if (sameName(s->entries[i].key, key)) {
                s->entries.removeAt(i);
                store();
                return;
            }
}

void IniFile::BeginUpdate()
{
    refresh();
    // The file is loaded before the first change; later writes go to memory only until the update
    // ends.
    ++m_updateDepth;
}

void IniFile::EndUpdate()
{
    // Only the outermost EndUpdate writes, and only if something changed; an unmatched EndUpdate
    // does nothing.
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_dirty)
        store();
}

void IniFile::store()
{
    if (m_updateDepth > 0) {
        m_dirty = true;
        return;
    }
    QByteArray out;
    for (const Section &s : std::as_const(m_sections)) {
        // Each line ends with CR LF, and a blank line follows each section.
        out += Ansi::fromUnicode(u'[' + s.name + u']') + "\r\n";
        for (const Entry &e : s.entries)
            out += Ansi::fromUnicode(e.key + u'=' + encodeValue(e.value)) + "\r\n";
        out += "\r\n";
    }
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failed write
    // leaves the old file as it was.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        m_loaded = false; // memory no longer matches the disk
        // The system's own words say what to mend (a full disk, a read-only folder, a name too long).
        throw EFileError(QStringLiteral("Unable to write to %1\n%2").arg(m_fileName, file.errorString()));
    }
    m_dirty = false;
    m_loaded = false; // re-read lazily so the stamp matches what is on disk
}
