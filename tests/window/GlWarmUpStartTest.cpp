#include "GlWarmUp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

// Start() runs first thing in main(), before any application object: so does this test.
namespace
{
QStringList g_lines;

void Collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_lines << message;
}

QStringList StartLines()
{
    g_lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(Collect);
    GlWarmUp::Start();
    qInstallMessageHandler(previous);
    return g_lines;
}
} // namespace

// A new user's empty cache is filled by the helpers while this process goes on; the next start
// finds it filled and starts none.
TEST(GlWarmUpStart, HelpersFillAnEmptyCacheOnceThenItIsLeftAlone)
{
    QTemporaryDir dir;
    for (const char* name : {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE", "MESA_SHADER_CACHE_DIR",
                             "MESA_GLSL_CACHE_DIR"})
    {
        qunsetenv(name);
    }
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path()));
    const QString folder = GlWarmUp::MesaCacheFolder();

    const QStringList first = StartLines();
    ASSERT_EQ(first.size(), 1) << first.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(first.at(0).contains(QLatin1String("helpers"))) << first.at(0).toStdString();
    QElapsedTimer waited;
    waited.start();
    while (!GlWarmUp::CacheFilled(folder) && waited.elapsed() < 30000)
    {
        QThread::msleep(50);
    }
    EXPECT_TRUE(GlWarmUp::CacheFilled(folder));

    const QStringList second = StartLines();
    ASSERT_EQ(second.size(), 1);
    EXPECT_TRUE(second.at(0).contains(QLatin1String("filled"))) << second.at(0).toStdString();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
