/*
 * Binds the shared HTTP client to a raiser that throws EHttpException.
 */
#include "platform/HttpCli.h"

THttpCli::THttpCli(QObject *parent) : HttpClientBase(&THttpCli::raiseError, parent) {}

void THttpCli::raiseError(const QString &message, int status, HttpErrorCode code)
{
    throw EHttpException(message, status, code);
}
