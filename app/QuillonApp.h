#pragma once

#include "SystemInfoCollector.h"

#include <QApplication>
#include <QString>

#include <thread>

class CQuillonMainWindow;
class CQuillonUpdateWindow;
class CUpdateCheck;
class QSocketNotifier;

// The application object: brings up the environment, the log, the host information and the
// windows, in that order.
class CQuillonApp : public QApplication
{
    Q_OBJECT
public:
    CQuillonApp(int& argc, char** argv);
    ~CQuillonApp() override;

    // Library search path, log, host information, then the update and main windows.
    void init();
    void initLog();

    // The entries appended to PATH for `installDir`: its lightning/bin/32bit and runtime
    // folders, with native separators, each after a list separator.
    static QString MakePathExtension(const QString& installDir);
    // VantorTeacher-<ticks>.txt in `logFolder`, with native separators.
    static QString MakeLogFilePath(const QString& logFolder, quint64 ticks);

private slots:
    void onTerminationRequest();

private:
    void extendLibraryPath();

    CSystemInfoCollector m_collector;
    // Made only where the version check hands the run to it.
    CQuillonUpdateWindow* m_updateWindow = nullptr;
    CUpdateCheck* m_updateCheck = nullptr;
    CQuillonMainWindow* m_mainWindow = nullptr;
    QSocketNotifier* m_pTerminationNotifier = nullptr;
    std::thread m_sessionBusThread;
};
