/*
 * Fills the POST body of TSTHttpCli from its Stream text just before the base class posts, and
 * turns base-class errors into ESTHttpException.
 */
#include "platform/StHttpCli.h"

#include "platform/Ansi.h"

#include <QBuffer>

TSTHttpCli::TSTHttpCli(QObject *parent) : HttpClientBase(&TSTHttpCli::raiseError, parent) {}

void TSTHttpCli::preparePost()
{
    QIODevice *body = RequestBody();
    // When there is no body, or the body is the client's own buffer, the buffer is emptied and
    // reopened so that a second post never carries the previous text.
    if (!body || body == m_ownBody) {
        if (!m_ownBody)
            m_ownBody = new QBuffer(this);
        m_ownBody->close();
        m_ownBody->setData(QByteArray());
        m_ownBody->open(QIODevice::ReadWrite);
        SetRequestBody(m_ownBody);
        body = m_ownBody;
    }
    if (!body->isOpen())
        body->open(QIODevice::ReadWrite);
    body->write(Ansi::fromUnicode(m_stream));
    // Rewinds so the post reads the body from its first byte.
    body->seek(0);
}

void TSTHttpCli::raiseError(const QString &message, int status, HttpErrorCode code)
{
    throw ESTHttpException(message, status, code);
}
