// One widget application for every classroom test; the lesson service runs for the whole program
// and the settings file points the window's service object at it.

#include "ClassroomTestEnv.h"
#include "ClassroomTestSupport.h"
#include "Log.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
CLessondProcess* g_pService = nullptr;
}

CLessondProcess& Service()
{
    return *g_pService;
}

int main(int argc, char** argv)
{
    // The courses folder lives below the configuration location: keep it private to this run.
    QTemporaryDir configHome;
    PrepareClassroomTestProcess(configHome.path());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QuillonStudent"));
    ::testing::InitGoogleTest(&argc, argv);
    // QUILLON_TEST_LOG=1 shows the program's log lines on the console.
    if (qEnvironmentVariableIntValue("QUILLON_TEST_LOG") != 0)
    {
        LogSetLevel(5);
        LogSetFlags(LOG_LEVEL | LOG_TO_CONSOLE);
    }

    QTemporaryDir serviceData;
    CLessondProcess service(serviceData.path().toStdString());
    if (service.Base().empty())
    {
        fprintf(stderr, "lessond did not start\n");
        return 1;
    }
    g_pService = &service;
    WriteSettings(service.Base());
    const int rc = RUN_ALL_TESTS();
    g_pService = nullptr;
    return rc;
}
