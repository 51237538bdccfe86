/*
 * Starts the lesson service for a test and holds the constructor until its output has shown the
 * listening address and then readiness. All output gathers in one string that every wait searches
 * from its start, so text printed earlier is still found.
 */
#include "LessonServiceProcess.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

CLessonServiceProcess::CLessonServiceProcess(const QStringList& extraArgs)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(QUILLON_LESSOND),
                    QStringList{"--port", "0", "--seed", "demo", "--data", m_data.path(), "--courseware",
                                QUILLON_COURSEWARE_DIR} + extraArgs);
    m_address = WaitFor("listening on (\\S+)");
    WaitFor("(ready)");
}

CLessonServiceProcess::~CLessonServiceProcess()
{
    m_process.terminate();
    m_process.waitForFinished(5000);
}

QString CLessonServiceProcess::WaitFor(const QString& pattern)
{
    const QRegularExpression expression(pattern);
    // 100 rounds of up to 200 ms give the text about 20 seconds to appear.
    for (int i = 0; i < 100; ++i)
    {
        const QRegularExpressionMatch match = expression.match(m_output);
        if (match.hasMatch())
        {
            return match.captured(1);
        }
        m_process.waitForReadyRead(200);
        m_output += QString::fromUtf8(m_process.readAll());
    }
    ADD_FAILURE() << "no " << pattern.toStdString() << " in\n" << m_output.toStdString();
    return QString();
}
