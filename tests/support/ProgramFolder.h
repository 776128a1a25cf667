#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private copy of the shipped program folder in a temporary folder, made the current directory
// while it lives (the program takes its folder from the current directory at start-up).
class ProgramFolderCopy
{
public:
    ProgramFolderCopy();
    ~ProgramFolderCopy();

    QString Path() const { return m_dir.path(); }
    // Path + "/" + relative (forward slashes).
    QString File(const QString &relative) const { return m_dir.path() + u'/' + relative; }
    void Write(const QString &relative, const QByteArray &content) const;
    QByteArray Read(const QString &relative) const;
    void Remove(const QString &relative) const;

    // The source tree's programfolder/.
    static QString ShippedFolder();

private:
    QTemporaryDir m_dir;
    QString m_previousCwd;
};

struct Program;
// Starts the whole program in-process on the current directory, offscreen.
std::unique_ptr<Program> StartTestProgram();
