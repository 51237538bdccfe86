#pragma once

// Qt texts in log statements: converted to UTF-8 only when the statement is enabled.

#include "Log.h"

#include <QByteArray>
#include <QString>

#include <string>

inline LogRecord& operator<<(LogRecord& record, const QString& value)
{
    return record << value.toUtf8().constData();
}

inline LogRecord& operator<<(LogRecord& record, const QByteArray& value)
{
    return record << value.constData();
}

inline LogRecord& operator<<(LogRecord& record, const std::string& value)
{
    return record << value.c_str();
}
