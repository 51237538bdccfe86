// The program's end: its lesson window is never deleted before the application object, whose end
// takes the browser's profiles with it. The browser's page and profile are released in order
// first, so the end prints no complaint about a page outliving its profile.
//   classroom_quit            runs itself as "classroom_quit --child" and reads what it printed
//   classroom_quit --child    a lesson window with a loaded page, left alive at the end

#include "BrowserView.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

int Child(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    CBrowserView::PrepareEnvironment();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    QFile page(folder.filePath(QStringLiteral("page.html")));
    if (!page.open(QIODevice::WriteOnly) || page.write("<html><body>page</body></html>") < 0)
    {
        return 2;
    }
    page.close();
    // As the program's: owned by a window that outlives the application object.
    auto* window = new QWidget();
    auto* view = new CBrowserView(QString(), window);
    view->SetTrustedFolder(folder.path());
    window->resize(400, 300);
    window->show();
    QObject::connect(view->WebView(), &QWebEngineView::loadFinished, &app,
                     [](bool bOk)
                     {
                         std::printf("loaded %d\n", bOk ? 1 : 0);
                         std::fflush(stdout);
                         QCoreApplication::quit();
                     });
    view->navigateToUrl(page.fileName());
    QTimer::singleShot(60000, &app, []() { QCoreApplication::exit(3); });
    return app.exec();
}

char* g_pSelf = nullptr;

TEST(QuitTest, EndOfTheProgramReleasesThePageBeforeItsProfile)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromLocal8Bit(g_pSelf), {QStringLiteral("--child")});
    ASSERT_TRUE(child.waitForFinished(90000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("loaded 1"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Release of profile requested"))) << out.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && QByteArray(argv[1]) == "--child")
    {
        return Child(argc, argv);
    }
    g_pSelf = argv[0];
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
