#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The lesson service (QUILLON_LESSOND) on a free loopback port, with the demo seed, a data folder
// of its own, the courseware of the tree and the test's extra arguments. Its output stays
// readable, so a test can take what the service prints (verification codes, for one).
class CLessonServiceProcess
{
public:
    explicit CLessonServiceProcess(const QStringList& extraArgs);
    ~CLessonServiceProcess();

    QString Address() const { return m_address; }

    // The first capture of the pattern in the output so far, waiting for it to appear.
    QString WaitFor(const QString& pattern);

private:
    QTemporaryDir m_data;
    QProcess m_process;
    QString m_output;
    QString m_address;
};
