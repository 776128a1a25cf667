#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// An INI file with the rules of Windows private-profile files: sections and keys match without
// regard to case, an absent key gives the caller's default, integers are decimal, key lists keep
// file order. Every read sees the file as it is on disk now (re-read when it changed); every write
// rewrites the whole file through a temporary file and a rename, and a failed write throws
// EFileError naming the file. Text is 8-bit (code page 1252). A line break in a written section
// name, key or value is stored as a blank.
class IniFile
{
public:
    explicit IniFile(QString fileName);

    const QString &FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    // Key names of a section, in file order; empty when the section is absent.
    QStringList ReadSection(const QString &section) const;
    QStringList ReadSections() const;
    // "key=value" lines of a section, in file order.
    QStringList ReadSectionValues(const QString &section) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);

    // Several writes, one rewrite: changes between BeginUpdate and EndUpdate are written once,
    // by EndUpdate; nothing is written when the update is abandoned (destroyed without EndUpdate).
    void BeginUpdate();
    void EndUpdate();

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };

    void refresh() const;
    void store();
    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);

    QString m_fileName;
    mutable QList<Section> m_sections;
    mutable bool m_loaded = false;
    mutable qint64 m_stampSize = -1;
    mutable qint64 m_stampNs = -1;
    mutable qint64 m_stampInode = -1;
    int m_updateDepth = 0;
    bool m_dirty = false;
};
