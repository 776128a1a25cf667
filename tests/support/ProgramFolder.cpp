/*
 * Copies the shipped program folder into a temporary directory and makes that copy the current
 * directory for the object's lifetime. The previous directory is restored afterwards, and the file
 * helpers resolve paths inside the copy.
 */
#include "tests/support/ProgramFolder.h"

#include "workbench/ui/Program.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

// Recreates every entry, hidden ones included, under to by swapping the from prefix of each path;
// any file that fails to copy throws.
void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        if (QFileInfo(src).isDir())
            QDir().mkpath(dst);
        else if (!QFile::copy(src, dst))
            throw std::runtime_error("cannot copy the program folder");
    }
}

} // namespace

QString ProgramFolderCopy::ShippedFolder()
{
    return QStringLiteral(TALLIX_SOURCE_DIR "/programfolder");
}

// The previous current directory is captured before the copy, so the destructor can return to it.
ProgramFolderCopy::ProgramFolderCopy() : m_previousCwd(QDir::currentPath())
{
    copyTree(ShippedFolder(), m_dir.path());
    QDir::setCurrent(m_dir.path());
}

ProgramFolderCopy::~ProgramFolderCopy()
{
    QDir::setCurrent(m_previousCwd);
}

void ProgramFolderCopy::Write(const QString &relative, const QByteArray &content) const
{
    QFile file(File(relative));
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Creates any missing parent folders first; a failed open or a short write throws.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot write a fixture file");
}

QByteArray ProgramFolderCopy::Read(const QString &relative) const
{
    QFile file(File(relative));
    // A missing or unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ProgramFolderCopy::Remove(const QString &relative) const
{
    QFile::remove(File(relative));
}

std::unique_ptr<Program> StartTestProgram()
{
    return StartProgram();
}
