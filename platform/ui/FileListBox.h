#pragma once

#include <QListWidget>
#include <QString>

// A list of the file names of one folder (no mask). Pointing it at a folder reads the names and
// makes that folder the process's current directory; Update() re-reads the folder.
class FileListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent = nullptr);

    const QString &Directory() const { return m_directory; }
    // Throws EFileError when the folder does not exist.
    void SetDirectory(const QString &folder);
    void Update();

private:
    QString m_directory;
};
