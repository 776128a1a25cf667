#pragma once

#include <QString>
#include <QTextBrowser>
#include <QUrl>

// The HTML view of help pages and reports. It shows local files only: links are followed to
// files under its ServerRoot (the program folder), images load from there, and nothing is ever
// fetched from the network.
class HtmlView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit HtmlView(QWidget *parent = nullptr);

    // Throws EFileError "Can't locate file: " + path when the file is missing.
    void LoadFromFile(const QString &fileName);
    const QString &CurrentFile() const { return m_currentFile; }

    // Folder that server-relative links ("/help/x.htm") resolve against; local links must stay under it.
    const QString &ServerRoot() const { return m_serverRoot; }
    void SetServerRoot(const QString &folder);

    void Clear();
    void SelectAll();
    QString SelText() const;
    void ClearSelection();

    QVariant loadResource(int type, const QUrl &name) override;

Q_SIGNALS:
    // A link was clicked; set handled to stop the view from following it.
    void OnHotSpotClick(const QUrl &link, bool &handled);

private:
    void followLink(const QUrl &link);
    QString localPath(const QUrl &link) const;

    QString m_currentFile;
    QString m_serverRoot;
};
