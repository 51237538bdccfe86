/*
 * Checks where GlWarmUp looks for Mesa's shader cache, when it counts that folder as filled, and
 * that drawing the scenes fills it. The cases steer it through the environment of the process, so
 * a case that depends on those variables clears them before it sets its own. Filling is checked by
 * polling, as the entries can land after the drawing has returned. The last case expects DrawScene
 * to fail, the opposite of the first, so the two cannot both pass in one run.
 */
#include "GlWarmUp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace
{
void UnsetMesaCache()
{
    for (const char* name : {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE", "MESA_SHADER_CACHE_DIR",
                             "MESA_GLSL_CACHE_DIR"})
    {
        qunsetenv(name);
    }
}

// Mesa writes its entries on a thread of its own.
bool FilledSoon(const QString& folder)
{
    QElapsedTimer waited;
    waited.start();
    // Looks every 50 ms for at most 30 s; the check after the loop also counts a cache filled
    // during the last sleep.
    while (!GlWarmUp::CacheFilled(folder) && waited.elapsed() < 30000)
    {
        QThread::msleep(50);
    }
    return GlWarmUp::CacheFilled(folder);
}
} // namespace

// Mesa reads its cache folder once, as the first GL context is made: this comes first.
TEST(GlWarmUp, EveryScenesDrawingFillsAnEmptyCache)
{
    QTemporaryDir dir;
    UnsetMesaCache();
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path()));
    const QString folder = GlWarmUp::MesaCacheFolder();
    // Without this, a folder already filled would let the last check pass with nothing drawn.
    ASSERT_FALSE(GlWarmUp::CacheFilled(folder));
    for (int index = 0; index < GlWarmUp::SceneCount(); ++index)
    {
        QString why;
        EXPECT_TRUE(GlWarmUp::DrawScene(index, &why)) << index << " " << why.toStdString();
    }
    EXPECT_TRUE(FilledSoon(folder));
}

TEST(GlWarmUp, FindsMesasCacheFolderAsMesaDoes)
{
    struct Case
    {
        QByteArray disable, dir, xdg;
        QString expected;
    };
    const QString home = QDir::home().filePath(QStringLiteral(".cache/mesa_shader_cache"));
    // Disabling wins over both folders and gives an empty path, "false" does not disable, and
    // Mesa's own variable wins over the XDG one: "/d" and "/x" give /d/mesa_shader_cache.
    const Case cases[] = {
        {"", "", "/x", QStringLiteral("/x/mesa_shader_cache")},
        {"", "/d", "/x", QStringLiteral("/d/mesa_shader_cache")},
        {"", "", "", home},
        {"true", "/d", "/x", QString()},
        {"1", "", "/x", QString()},
        {"false", "", "/x", QStringLiteral("/x/mesa_shader_cache")},
    };
    const QByteArray xdg = qgetenv("XDG_CACHE_HOME");
    for (const Case& c : cases)
    {
        // Values of the row before would leak in: "/d" of the second row would hide the home
        // folder expected by the third.
        UnsetMesaCache();
        qunsetenv("XDG_CACHE_HOME");
        // An empty column leaves its variable unset instead of setting it to an empty text.
        if (!c.disable.isEmpty())
        {
            qputenv("MESA_SHADER_CACHE_DISABLE", c.disable);
        }
        if (!c.dir.isEmpty())
        {
            qputenv("MESA_SHADER_CACHE_DIR", c.dir);
        }
        if (!c.xdg.isEmpty())
        {
            qputenv("XDG_CACHE_HOME", c.xdg);
        }
        EXPECT_EQ(GlWarmUp::MesaCacheFolder(), c.expected)
            << c.disable.constData() << " " << c.dir.constData();
    }
    UnsetMesaCache();
    qputenv("XDG_CACHE_HOME", xdg);
}

TEST(GlWarmUp, ACacheWithOnlyItsIndexIsEmpty)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("mesa_shader_cache"));
    EXPECT_FALSE(GlWarmUp::CacheFilled(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile index(QDir(folder).filePath(QStringLiteral("index")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.close();
    EXPECT_FALSE(GlWarmUp::CacheFilled(folder));
    // A subfolder is what counts, even one without files: the lone index file above was not
    // enough.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("3f")));
    EXPECT_TRUE(GlWarmUp::CacheFilled(folder));
}

// Run on a platform without GL (QT_QPA_PLATFORM=minimal): a reason, nothing drawn, no crash.
TEST(GlWarmUpNoGl, SaysWhyAndDrawsNothing)
{
    for (int index = 0; index < GlWarmUp::SceneCount(); ++index)
    {
        QString why;
        EXPECT_FALSE(GlWarmUp::DrawScene(index, &why));
        EXPECT_EQ(why, QStringLiteral("no GL context can be made"));
    }
}
