#pragma once

#include "platform/HttpClientBase.h"

class QBuffer;

// HTTP error of TSTHttpCli, distinct from EHttpException so a handler catches the class of its client.
class ESTHttpException : public HttpErrorBase
{
public:
    using HttpErrorBase::HttpErrorBase;
};

// The submission run's client. Its POST body is the text of Stream: PostStreamAsync (and
// PostBlocking) write Stream, as 8-bit text, into RequestBody, rewind it and post it. When no
// RequestBody is set the client uses a buffer of its own. Raises ESTHttpException; everything
// else as HttpClientBase.
class TSTHttpCli : public HttpClientBase
{
    Q_OBJECT

public:
    explicit TSTHttpCli(QObject *parent = nullptr);

    QString Stream() const { return m_stream; }
    void SetStream(const QString &text) { m_stream = text; }

protected:
    void preparePost() override;

private:
    [[noreturn]] static void raiseError(const QString &message, int status, HttpErrorCode code);

    QString m_stream;
    QBuffer *m_ownBody = nullptr;
};
