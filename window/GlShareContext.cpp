#include "GlShareContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>
#include <QWindow>

#include <future>
#include <thread>

// Qt's own accessors of the shared context (exported by QtGui, declared in its private headers).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace
{
// Qt's check whether GL may draw on threads makes a context of its own on the GUI thread as the
// first scene window is made, and with it loads the driver: the window would wait for the thread.
const char kNoThreadCheck[] = "QT_OPENGL_NO_SANITY_CHECK";

QOpenGLContext* g_context = nullptr;
bool g_bCheckSkipped = false;
std::thread g_thread;
std::shared_future<void> g_threadCheck;
std::shared_future<void> g_made;

// Holds back the first window's show (the scene graph makes its own context, sharing this one,
// as the window comes on screen) until the shared context is made.
class CShowGate : public QObject
{
public:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Show && pObject->isWindowType())
        {
            GlShareContext::WaitUntilMade();
        }
        return false;
    }
};

CShowGate* g_gate = nullptr;

void Join()
{
    if (g_thread.joinable())
    {
        g_thread.join();
    }
}

// Whether the machine has no GPU render node, so that GL can only be Mesa's software rasteriser.
bool SoftwareGlOnly()
{
    return QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
}

// As Qt lets its own shared context go, with the application.
void Release()
{
    Join();
    if (qt_gl_global_share_context() == g_context)
    {
        qt_gl_set_global_share_context(nullptr);
    }
    delete g_context;
    g_context = nullptr;
}
} // namespace

void GlShareContext::Reserve()
{
    if (g_context || qt_gl_global_share_context())
    {
        return;
    }
    g_context = new QOpenGLContext();
    qt_gl_set_global_share_context(g_context);
    // Without a render node GL is Mesa's software rasteriser, which Qt's check lets draw on
    // threads: it is taken as given, as the variable tells Qt. Set before any thread exists (the
    // driver reads the environment as it loads) and taken out again once the context is made.
    if (SoftwareGlOnly() && !qEnvironmentVariableIsSet(kNoThreadCheck))
    {
        qputenv(kNoThreadCheck, "1");
        g_bCheckSkipped = true;
    }
}

void GlShareContext::StartMaking(int holdMs)
{
    if (!g_context || g_thread.joinable() || g_made.valid())
    {
        return;
    }
    QThread* pGuiThread = QThread::currentThread();
    g_context->setScreen(QGuiApplication::primaryScreen());
    g_context->setFormat(QSurfaceFormat::defaultFormat());
    // Pulled over by the thread, which must own it to make it.
    g_context->moveToThread(nullptr);
    std::promise<void> threadCheck;
    std::promise<void> made;
    g_threadCheck = threadCheck.get_future().share();
    g_made = made.get_future().share();
    g_thread = std::thread(
        [pGuiThread, holdMs, threadCheck = std::move(threadCheck), made = std::move(made)]() mutable
        {
            if (!g_bCheckSkipped)
            {
                QOpenGLContext::supportsThreadedOpenGL();
            }
            threadCheck.set_value();
            if (holdMs > 0)
            {
                QThread::msleep(static_cast<unsigned long>(holdMs));
            }
            g_context->moveToThread(QThread::currentThread());
            g_context->create();
            if (QOpenGLContextGroup* pGroup = g_context->shareGroup())
            {
                pGroup->moveToThread(pGuiThread);
            }
            g_context->moveToThread(pGuiThread);
            made.set_value();
        });
    g_gate = new CShowGate();
    QCoreApplication::instance()->installEventFilter(g_gate);
    qAddPostRoutine(Release);
}

void GlShareContext::WaitForThreadCheck()
{
    if (g_threadCheck.valid())
    {
        g_threadCheck.wait();
    }
}

void GlShareContext::WaitUntilMade()
{
    if (!g_made.valid())
    {
        return;
    }
    g_made.wait();
    Join();
    if (g_bCheckSkipped)
    {
        // Programs started from here (the browser's processes) make their own check.
        qunsetenv(kNoThreadCheck);
        g_bCheckSkipped = false;
    }
    if (g_gate)
    {
        // Called from the gate's own filter: it goes once the event is through.
        QCoreApplication::instance()->removeEventFilter(g_gate);
        g_gate->deleteLater();
        g_gate = nullptr;
    }
}

bool GlShareContext::IsValid()
{
    WaitUntilMade();
    return g_context && qt_gl_global_share_context() == g_context && g_context->isValid();
}
