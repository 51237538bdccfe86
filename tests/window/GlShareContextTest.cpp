#include "GlShareContext.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

// As in the program: the context is reserved before the application object and made on its
// thread while the first window is made.
namespace
{
QStringList g_lines;
bool g_bCheckGivenAlready = false;

void Collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_lines << message;
}
} // namespace

// The first window shows while the thread still holds off making the context: the show waits for
// it, so the window's scene graph context shares the one made on the thread, and Qt says nothing.
TEST(GlShareContext, TheFirstWindowsContextSharesTheContextMadeOnTheThread)
{
    const QtMessageHandler previous = qInstallMessageHandler(Collect);
    GlShareContext::WaitForThreadCheck();
    QQuickWindow window;
    window.resize(64, 64);
    std::atomic<int> sharing{-1};
    QObject::connect(
        &window, &QQuickWindow::sceneGraphInitialized, &window,
        [&sharing]()
        {
            const QOpenGLContext* pCurrent = QOpenGLContext::currentContext();
            const QOpenGLContext* pShared = QOpenGLContext::globalShareContext();
            sharing = pCurrent && pShared &&
                      QOpenGLContext::areSharing(const_cast<QOpenGLContext*>(pCurrent),
                                                 const_cast<QOpenGLContext*>(pShared));
        },
        Qt::DirectConnection);
    QEventLoop loop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
    qInstallMessageHandler(previous);

    EXPECT_TRUE(GlShareContext::IsValid());
    // Where the check was skipped, the programs started from here make their own.
    EXPECT_EQ(qEnvironmentVariableIsSet("QT_OPENGL_NO_SANITY_CHECK"), g_bCheckGivenAlready);
    EXPECT_EQ(sharing.load(), 1);
    EXPECT_TRUE(g_lines.filter(QStringLiteral("OpenGL"), Qt::CaseInsensitive).isEmpty())
        << qPrintable(g_lines.join('\n'));
}

int main(int argc, char** argv)
{
    g_bCheckGivenAlready = qEnvironmentVariableIsSet("QT_OPENGL_NO_SANITY_CHECK");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    GlShareContext::Reserve();
    QGuiApplication app(argc, argv);
    // Longer than a window takes to come on screen here.
    GlShareContext::StartMaking(500);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
