/*
 * Shows local HTML files and keeps links and resources within one root folder. LoadFromFile reads
 * the page as 8-bit text and makes it the base of relative links. localPath turns a link into a
 * file path, and inside checks that path against ServerRoot or, when that is empty, against the
 * current page's folder. A click goes first to OnHotSpotClick, then to anchors in the page, then
 * to other local pages.
 */
#include "platform/ui/HtmlView.h"

#include "platform/Ansi.h"
#include "platform/Exception.h"
#include "platform/ui/FailureGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextDocumentFragment>

namespace {

bool inside(const QString &path, const QString &root)
{
    if (root.isEmpty())
        return false;
    const QString cleanRoot = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString cleanPath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The root gets a trailing slash, so /app/helpx does not pass as inside /app/help.
    return cleanPath == cleanRoot || cleanPath.startsWith(cleanRoot + u'/');
}

} // namespace

HtmlView::HtmlView(QWidget *parent) : QTextBrowser(parent)
{
    // Both are off so that every click reaches followLink and QTextBrowser opens no link itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HtmlView::followLink);
}

void HtmlView::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Can't locate file: ") + fileName);
    m_currentFile = QFileInfo(fileName).absoluteFilePath();
    const QString html = Ansi::toUnicode(file.readAll());
    document()->setBaseUrl(QUrl::fromLocalFile(m_currentFile));
    setHtml(html);
}

void HtmlView::SetServerRoot(const QString &folder)
{
    m_serverRoot = folder;
}

void HtmlView::Clear()
{
    m_currentFile.clear();
    clear();
}

void HtmlView::SelectAll()
{
    selectAll();
}

QString HtmlView::SelText() const
{
    return textCursor().selection().toPlainText();
}

void HtmlView::ClearSelection()
{
    QTextCursor c = textCursor();
    c.clearSelection();
    setTextCursor(c);
}

QString HtmlView::localPath(const QUrl &link) const
{
    if (link.scheme().isEmpty() && link.path().startsWith(u'/') && !m_serverRoot.isEmpty())
        return QDir::cleanPath(m_serverRoot + link.path());
    QUrl resolved = link;
    if (link.isRelative() && !m_currentFile.isEmpty())
        resolved = QUrl::fromLocalFile(m_currentFile).resolved(link);
    // Anything that does not end as a local file, such as an http link, gives an empty path.
    if (!resolved.isLocalFile())
        return QString();
    return QDir::cleanPath(resolved.toLocalFile());
}

void HtmlView::followLink(const QUrl &link)
{
    bool handled = false;
    Q_EMIT OnHotSpotClick(link, handled);
    if (handled)
        return;
    // A link that is only a fragment scrolls within the page without reloading it.
    if (link.path().isEmpty() && link.hasFragment()) {
        scrollToAnchor(link.fragment());
        return;
    }
    const QString path = localPath(link);
    const QString root = m_serverRoot.isEmpty() ? QFileInfo(m_currentFile).absolutePath() : m_serverRoot;
    if (path.isEmpty() || !inside(path, root))
        return; // remote or outside the program folder: never followed
    // Called from the view's own mouse handling: a missing page goes to the failure box here.
    FailureGuard::Run([&] {
        LoadFromFile(path);
        if (link.hasFragment())
            scrollToAnchor(link.fragment());
    });
}

QVariant HtmlView::loadResource(int type, const QUrl &name)
{
    const QString path = localPath(name);
    // Images and other resources go through the same root rule as followLink.
    const QString root = m_serverRoot.isEmpty() ? QFileInfo(m_currentFile).absolutePath() : m_serverRoot;
    if (path.isEmpty() || !inside(path, root))
        return QVariant();
    if (type == QTextDocument::ImageResource) {
        QImage image(path);
        // An unreadable image yields an empty QVariant rather than a null image.
        return image.isNull() ? QVariant() : QVariant(image);
    }
    return QTextBrowser::loadResource(type, QUrl::fromLocalFile(path));
}
