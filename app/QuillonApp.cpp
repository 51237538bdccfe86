#include "QuillonApp.h"

#include "CommonAPI.h"
#include "CrashHandler.h"
#include "GlShareContext.h"
#include "Log.h"
#include "LogQt.h"
#include "Platform.h"
#include "QuillonMainWindow.h"
#include "QuillonUpdateWindow.h"
#include "WriteFolders.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace
{
// SIGTERM / SIGINT reach the event loop through this pair, so the run ends like a quit.
int g_terminationPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    const ssize_t ignored = write(g_terminationPipe[1], &byte, 1);
    (void)ignored;
}
} // namespace

CQuillonApp::CQuillonApp(int& argc, char** argv) : QApplication(argc, argv)
{
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // The first item a scene lays out asks the platform whether accessibility is on, which waits
    // for the session bus connection (where the session has no bus, for the attempt to start
    // one): the connection is asked for here, on a thread, while the scenes load.
    m_sessionBusThread = std::thread([]() { QDBusConnection::sessionBus(); });

    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_terminationPipe) == 0)
    {
        m_pTerminationNotifier = new QSocketNotifier(g_terminationPipe[0], QSocketNotifier::Read, this);
        connect(m_pTerminationNotifier, &QSocketNotifier::activated, this,
                &CQuillonApp::onTerminationRequest);
        struct sigaction action
        {
        };
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
}

CQuillonApp::~CQuillonApp()
{
    if (m_sessionBusThread.joinable())
    {
        m_sessionBusThread.join();
    }
}

void CQuillonApp::onTerminationRequest()
{
    char byte = 0;
    const ssize_t ignored = read(g_terminationPipe[0], &byte, 1);
    (void)ignored;
    QLOG(2) << "CQuillonApp::onTerminationRequest: quitting";
    quit();
}

QString CQuillonApp::MakePathExtension(const QString& installDir)
{
    const QString dir = QDir::toNativeSeparators(QDir(installDir).filePath(QString()));
    const QString list = QString(QDir::listSeparator());
    QString extension = QStringLiteral("%1/lightning/bin/32bit%2%1/runtime").arg(dir, list);
    extension.replace(QLatin1Char('/'), QDir::separator());
    return list + extension;
}

QString CQuillonApp::MakeLogFilePath(const QString& logFolder, quint64 ticks)
{
    return QDir::toNativeSeparators(
        QDir(logFolder).filePath(QStringLiteral("VantorTeacher-%1.txt").arg(ticks)));
}

void CQuillonApp::extendLibraryPath()
{
    QByteArray path = qgetenv("PATH");
    QByteArray extension = MakePathExtension(applicationDirPath()).toLocal8Bit();
    // An empty entry would put the working directory on the search path.
    if (path.isEmpty())
    {
        extension.remove(0, 1);
    }
    qputenv("PATH", path + extension);
}

void CQuillonApp::initLog()
{
    const WriteFolders& folders = CurrentWriteFolders();
    const QString path = MakeLogFilePath(folders.logFolder, Platform::MillisecondsSinceBoot());
    CommonAPI::CreateParentDirectories(path);
    LogSetLevel(5);
    LogSetFile(path.toStdString().c_str());
    LogSetFlags(LogGetFlags() | 0x17);
    QLOG(2) << "CQuillonApp start";
    // This run's file is the newest now.
    RemoveOldLogs(folders.logFolder, QStringLiteral("VantorTeacher-*.txt"), LogsToKeep());
    if (!folders.crashFolder.isEmpty())
    {
        SetCrashDumpFolder(QFile::encodeName(folders.crashFolder).constData());
    }
    QLOG(2) << "CQuillonApp::initLog: "
            << "\nLogs " << folders.logFolder.toStdString().c_str() << "\nStore "
            << folders.storeFile.toStdString().c_str();
}

void CQuillonApp::init()
{
    extendLibraryPath();
    initLog();
    m_collector.collectHostInfo();

    // ---- Windows (mainwindow/): the version check first; the update window only where its
    // flow takes over the run, else the main window, which loads the main scene and shows itself.
    auto pUpdateCheck = std::make_unique<CUpdateCheck>();
    const bool bUpdateFlow = pUpdateCheck->Run();
    // Before the first scene window: its scene graph asks the same question as it starts.
    GlShareContext::WaitForThreadCheck();
    if (bUpdateFlow)
    {
        m_updateWindow = new CQuillonUpdateWindow(std::move(pUpdateCheck));
    }
    else
    {
        // Kept for the run with its service object, as the window that held it was.
        m_updateCheck = pUpdateCheck.release();
        m_mainWindow = new CQuillonMainWindow();
        m_mainWindow->init();
    }
    // ---- end of the windows.
}
