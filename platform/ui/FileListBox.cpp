/*
 * Lists the plain files of one folder, sorted by name ignoring case; SetDirectory checks and
 * enters the folder, and Update fills the list.
 */
#include "platform/ui/FileListBox.h"

#include "platform/Exception.h"

#include <QDir>

FileListBox::FileListBox(QWidget *parent) : QListWidget(parent) {}

void FileListBox::SetDirectory(const QString &folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    // A failure throws before m_directory changes, so the list keeps its old folder.
    if (!QDir(clean).exists() || !QDir::setCurrent(clean))
        throw EFileError(QStringLiteral("Cannot open folder %1").arg(QDir::toNativeSeparators(clean)));
    m_directory = clean;
    Update();
}

void FileListBox::Update()
{
    clear();
    if (m_directory.isEmpty())
        return;
    const QStringList names = QDir(m_directory).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    addItems(names);
}
