#pragma once

#include "platform/HttpClientBase.h"

// HTTP error of THttpCli: reason phrase (or failure text) as message, with the status.
class EHttpException : public HttpErrorBase
{
public:
    using HttpErrorBase::HttpErrorBase;
};

// The general HTTP client: page fetches, batch posts, the update download.
// Behaviour, events and ownership: see HttpClientBase. Raises EHttpException.
class THttpCli : public HttpClientBase
{
    Q_OBJECT

public:
    explicit THttpCli(QObject *parent = nullptr);

private:
    [[noreturn]] static void raiseError(const QString &message, int status, HttpErrorCode code);
};
