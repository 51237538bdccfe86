#include "GlWarmUp.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QWindow>
#include <QtDebug>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace
{
// The frame the scenes are laid out for: the scene graph sizes its picture atlas from it.
const QSize kFrame(1440, 810);
// A helper still drawing after this long is stuck: it ends.
const unsigned kHelperSeconds = 30;
const int kHelperNice = 5;

// The sign-in screen's families of materials, one scene each (the scene graph batches each
// scene's nodes its own way, and Mesa compiles variants for each way): rectangles plain and
// rounded, opaque and not; native text, plain and with opacity; pictures above the atlas' size
// limit (a texture of its own, sides not powers of two) and small ones in the atlas,
// each with and without opacity.
const char* const kScenes[] = {
    "import QtQuick 2.12\n"
    "Rectangle {\n"
    "  width: 1440; height: 810; color: '#d4e0d0'\n"
    "  Rectangle { width: 1440; height: 60; color: '#fdc715' }\n"
    "  Rectangle { y: 60; width: 1440; height: 750; color: '#88000000' }\n"
    "  Rectangle { y: 120; width: 90; height: 50; radius: 20; color: 'white' }\n"
    "  Rectangle { y: 180; width: 90; height: 50; radius: 20; color: 'white'; opacity: 0.5 }\n"
    "}\n",
    "import QtQuick 2.12\n"
    "Item {\n"
    "  Text { text: 'Aa1'; renderType: Text.NativeRendering; font.pixelSize: 16 }\n"
    "  Text { y: 30; text: 'Aa1'; renderType: Text.NativeRendering; font.pixelSize: 16; color: 'white'; "
    "opacity: 0.5 }\n"
    "}\n",
    "import QtQuick 2.12\n"
    "Item {\n"
    "  Image { width: 1440; height: 810; source: 'image://glwarmup/large' }\n"
    "  Image { y: 10; source: 'image://glwarmup/large'; opacity: 0.5 }\n"
    "}\n",
    "import QtQuick 2.12\n"
    "Item {\n"
    "  Image { source: 'image://glwarmup/small' }\n"
    "  Image { y: 20; source: 'image://glwarmup/small'; opacity: 0.5 }\n"
    "  BorderImage { y: 40; width: 60; height: 30; source: 'image://glwarmup/small'; "
    "border { left: 3; top: 3; right: 3; bottom: 3 } }\n"
    "}\n",
};

class PictureProvider : public QQuickImageProvider
{
public:
    PictureProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& id, QSize* size, const QSize&) override
    {
        QImage image(id == QLatin1String("large") ? QSize(1030, 7) : QSize(13, 11), QImage::Format_ARGB32);
        image.fill(QColor(200, 120, 40, 160));
        *size = image.size();
        return image;
    }
};

bool Off(const char* name)
{
    const QByteArray value = qgetenv(name).toLower();
    return value == "1" || value == "true" || value == "yes";
}

// In a helper: its own application (a display connection of its own), one scene drawn, the
// cache written out as Mesa closes the display, and the end without the program's exit handlers.
[[noreturn]] void RunHelper(int index)
{
    alarm(kHelperSeconds);
    // The program's own start goes first where the processors are all busy.
    setpriority(PRIO_PROCESS, 0, kHelperNice);
    int argc = 1;
    char name[] = "QuillonStudent";
    char* argv[] = {name, nullptr};
    {
        QGuiApplication app(argc, argv);
        QString why;
        // One line for all the helpers.
        if (!GlWarmUp::DrawScene(index, &why) && index == 0)
        {
            qInfo("GlWarmUp: %s, no warm-up", qPrintable(why));
        }
    }
    _exit(0);
}
} // namespace

QString GlWarmUp::MesaCacheFolder()
{
    if (Off("MESA_SHADER_CACHE_DISABLE") || Off("MESA_GLSL_CACHE_DISABLE"))
    {
        return QString();
    }
    QString base = qEnvironmentVariable("MESA_SHADER_CACHE_DIR");
    if (base.isEmpty())
    {
        base = qEnvironmentVariable("MESA_GLSL_CACHE_DIR");
    }
    if (base.isEmpty())
    {
        base = qEnvironmentVariable("XDG_CACHE_HOME");
    }
    if (base.isEmpty())
    {
        base = QDir::home().filePath(QStringLiteral(".cache"));
    }
    return QDir(base).filePath(QStringLiteral("mesa_shader_cache"));
}

bool GlWarmUp::CacheFilled(const QString& folder)
{
    // Mesa keeps its entries in folders named by their keys' first byte, beside an index file
    // it makes with the cache.
    return !QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

int GlWarmUp::SceneCount()
{
    return int(sizeof(kScenes) / sizeof(kScenes[0]));
}

bool GlWarmUp::DrawScene(int index, QString* why)
{
    QQuickRenderControl control;
    QQuickWindow window(&control);
    window.setGeometry(QRect(QPoint(0, 0), kFrame));
    // The scene graph's format for the program's windows: Mesa compiles variants for each colour
    // and depth buffer format, and a window never shown has the windows' own.
    const QSurfaceFormat format = window.requestedFormat();
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create())
    {
        *why = QStringLiteral("no GL context can be made");
        return false;
    }
    QWindow surface;
    surface.setSurfaceType(QSurface::OpenGLSurface);
    surface.setFormat(format);
    surface.resize(kFrame);
    surface.create();
    if (!surface.handle() || !context.makeCurrent(&surface))
    {
        *why = QStringLiteral("no GL surface can be made current");
        return false;
    }
    QQmlEngine engine;
    engine.addImageProvider(QStringLiteral("glwarmup"), new PictureProvider());
    QQmlComponent component(&engine);
    component.setData(kScenes[index % SceneCount()], QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    if (!root)
    {
        *why = QStringLiteral("no scene to draw");
        context.doneCurrent();
        return false;
    }
    root->setParentItem(window.contentItem());
    control.initialize(&context);
    window.setRenderTarget(0, kFrame);
    control.polishItems();
    control.sync();
    control.render();
    context.functions()->glFinish();
    control.invalidate();
    root.reset();
    context.doneCurrent();
    return true;
}

void GlWarmUp::Start()
{
    const QString folder = MesaCacheFolder();
    if (folder.isEmpty())
    {
        qInfo("GlWarmUp: Mesa's shader cache is off, no warm-up");
        return;
    }
    if (CacheFilled(folder))
    {
        qInfo("GlWarmUp: Mesa's shader cache is filled, no warm-up");
        return;
    }
    // A go-between starts the helpers and ends at once, so that they are nobody's children here.
    const pid_t between = fork();
    if (between < 0)
    {
        qInfo("GlWarmUp: no helper process can be started, no warm-up");
        return;
    }
    if (between == 0)
    {
        for (int index = 0; index < SceneCount(); ++index)
        {
            if (fork() == 0)
            {
                RunHelper(index);
            }
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(between, &status, 0) < 0 && errno == EINTR)
    {
    }
    qInfo("GlWarmUp: %d helpers compile the scene graph's shaders for Mesa's cache", SceneCount());
}
