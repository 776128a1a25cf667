#pragma once

#include <QString>

#include <exception>
#include <string>

// Base of the program's own errors: a user-readable message. What escapes a handler is shown
// in the failure box with this message.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// Ends a handler without any message.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// File open/create failures and other I/O errors of the platform layer.
class EFileError : public Exception
{
public:
    using Exception::Exception;
};

// A list index outside the list: "List index out of bounds (%d)".
class EListError : public Exception
{
public:
    using Exception::Exception;
    static EListError outOfBounds(qsizetype index)
    {
        return EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
};
