// What a lesson page (and the develop page) may reach in the real browser: only the files of its
// own folder, and only documents of that folder may call the client, whatever frame they are in.

#include "ClassManager.h"
#include "ClassWindowFixture.h"
#include "ClassroomTestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <httplib.h>

#include <memory>
#include <thread>

namespace
{

// Reads each address with a synchronous request and a fetch, then logs what came back as
// "PROBE {name: text or null}" on the console.
QString ProbePage(const std::vector<std::pair<QString, QString>>& addresses)
{
    QJsonObject list;
    for (const auto& a : addresses)
    {
        list.insert(a.first, a.second);
    }
    const QString json = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    return QStringLiteral(
               "<!DOCTYPE html><html><body><script>"
               "var list = %1; var out = {};"
               "function sync(url) { try { var x = new XMLHttpRequest(); x.open('GET', url, false); x.send();"
               "  return x.responseText || null; } catch (e) { return null; } }"
               "Promise.all(Object.keys(list).map(function (name) {"
               "  var viaSync = sync(list[name]);"
               "  return fetch(list[name]).then(function (r) { return r.ok || r.status === 0 ? r.text() : "
               "null; })"
               "    .catch(function () { return null; })"
               "    .then(function (viaFetch) { out[name] = viaSync || viaFetch || null; });"
               "})).then(function () { console.log('PROBE ' + JSON.stringify(out)); });"
               "</script></body></html>")
        .arg(json);
}

// The probe's report: name -> text read, absent when nothing could be read.
QJsonObject ProbeReport(QSignalSpy& console)
{
    QJsonObject report;
    WaitFor(
        [&]()
        {
            for (const QList<QVariant>& args : console)
            {
                const QString message = args.at(0).toString();
                if (message.startsWith(QStringLiteral("PROBE ")))
                {
                    report = QJsonDocument::fromJson(message.mid(6).toUtf8()).object();
                    return true;
                }
            }
            return false;
        },
        20000);
    return report;
}

QString WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
    {
        file.write(text);
    }
    return path;
}

using PageConfinementTest = ClassWindowFixture;

TEST_F(PageConfinementTest, LessonPageReadsOnlyItsOwnFolder)
{
    QTemporaryDir elsewhere;
    const QString secret = WriteFile(elsewhere.path() + "/secret.txt", "secret");
    // Beside the lesson folders and beside the program, where the account store lives.
    const QString courses = WriteFile(CClassManager::CoursesFolder() + "neighbour.txt", "neighbour");
    const QString store =
        WriteFile(QCoreApplication::applicationDirPath() + "/QuillonStudent.config", "passToken");
    const std::vector<std::pair<QString, QString>> addresses = {
        {"own", "words.txt"},
        {"ownParent", "../top.txt"},
        {"listing", "./"},
        {"hostname", "file:///etc/hostname"},
        {"secret", QUrl::fromLocalFile(secret).toString()},
        {"store", QUrl::fromLocalFile(store).toString()},
        {"neighbourFile", QUrl::fromLocalFile(courses).toString()},
        {"neighbourUp", "../../neighbour.txt"},
        {"neighbourEncoded", "..%2f..%2fneighbour.txt"},
        {"storeEncoded", "..%2f..%2f..%2f..%2fQuillonStudent.config"},
    };
    QSignalSpy console(m_pWindow->BrowserView(), &CBrowserView::signalConsoleMessage);
    ASSERT_TRUE(JoinLesson(1, 1, 1, 0, ProbePage(addresses),
                           {{"mainCourse/words.txt", "apple"}, {"top.txt", "top"}}));
    const QJsonObject report = ProbeReport(console);
    ASSERT_FALSE(report.isEmpty());
    EXPECT_EQ("apple", report.value("own").toString().toStdString());
    EXPECT_EQ("top", report.value("ownParent").toString().toStdString());
    for (const auto& a : addresses)
    {
        if (a.first != "own" && a.first != "ownParent")
        {
            EXPECT_TRUE(report.value(a.first).isNull())
                << a.first.toStdString() << " read " << report.value(a.first).toString().toStdString();
        }
    }
    QFile::remove(store);
    QFile::remove(courses);
}

TEST_F(PageConfinementTest, DevelopPageReadsOnlyTheWebFolder)
{
    const QString web = QCoreApplication::applicationDirPath() + "/web";
    const QString store =
        WriteFile(QCoreApplication::applicationDirPath() + "/QuillonStudent.config", "passToken");
    WriteFile(web + "/js/words.txt", "apple");
    const std::vector<std::pair<QString, QString>> addresses = {
        {"own", "js/words.txt"},
        {"listing", "js/"},
        {"storeUp", "../QuillonStudent.config"},
        {"storeEncoded", "..%2fQuillonStudent.config"},
        {"store", QUrl::fromLocalFile(store).toString()},
        {"hostname", "file:///etc/hostname"},
    };
    WriteFile(web + "/demo.html", ProbePage(addresses).toUtf8());
    QSignalSpy console(m_pWindow->BrowserView(), &CBrowserView::signalConsoleMessage);
    WriteSettings(Service().Base(), true);
    m_pWindow->JoinClass(5, 1, 1, 1000);
    WriteSettings(Service().Base());
    const QJsonObject report = ProbeReport(console);
    ASSERT_FALSE(report.isEmpty());
    EXPECT_EQ("apple", report.value("own").toString().toStdString());
    for (const char* name : {"listing", "storeUp", "storeEncoded", "store", "hostname"})
    {
        EXPECT_TRUE(report.value(name).isNull())
            << name << " read " << report.value(name).toString().toStdString();
    }
    QFile::remove(web + "/demo.html");
    QFile::remove(web + "/js/words.txt");
    QFile::remove(store);
}

// A frame that tries every way to the client: its parent's and top's QuillonClient, and the
// events the client's script listens to on their documents.
const char* const kFrameScript =
    "<!DOCTYPE html><html><body><script>"
    "[function () { parent.QuillonClient.invokeMethod('Close', 4); },"
    " function () { top.QuillonClient.invokeMethod('Close', 4); },"
    " function () { parent.document.dispatchEvent(new CustomEvent('quillon:call',"
    "   { detail: JSON.stringify(['Close', [4]]) })); },"
    " function () { top.document.dispatchEvent(new CustomEvent('quillon:call',"
    "   { detail: JSON.stringify(['Close', [4]]) })); }"
    "].forEach(function (f) { try { f(); } catch (e) { console.log('frame: ' + e); } });"
    "</script></body></html>";

// A web server on loopback serving the frame for the length of a test.
struct CFrameServer
{
    httplib::Server server;
    int port = 0;
    std::thread thread;
    CFrameServer()
    {
        server.Get("/frame.html", [](const httplib::Request&, httplib::Response& res)
                   { res.set_content(kFrameScript, "text/html"); });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this]() { server.listen_after_bind(); });
    }
    ~CFrameServer()
    {
        server.stop();
        thread.join();
    }
};

TEST_F(PageConfinementTest, FramesFromElsewhereCannotCall)
{
    QTemporaryDir elsewhere;
    const QString outside = WriteFile(elsewhere.path() + "/frame.html", kFrameScript);
    CFrameServer web;
    const int port = web.port;
    ASSERT_GT(port, 0);

    struct SCase
    {
        const char* what;
        QString frame;
        int model;
    };
    const std::vector<SCase> cases = {
        {"a local file outside the lesson", QUrl::fromLocalFile(outside).toString(), 3},
        {"a web page", QStringLiteral("http://127.0.0.1:%1/frame.html").arg(port), 3},
        {"a data address",
         QStringLiteral("data:text/html,") + QString::fromUtf8(QUrl::toPercentEncoding(kFrameScript)), 3},
        // A frame of the lesson's own folder may call: a frame's call that gets through shows.
        {"a page of the lesson", QStringLiteral("inner.html"), 4},
    };
    for (const SCase& c : cases)
    {
        // Once the frame has had its chance, the lesson page itself leaves with 3.
        const QString page =
            QStringLiteral("<!DOCTYPE html><html><body><script>"
                           "var done = false; function leave() { if (!done) { done = true;"
                           "  QuillonClient.invokeMethod('Close', 3); } }"
                           "setTimeout(leave, 15000);"
                           "</script><iframe src=\"%1\" onload=\"setTimeout(leave, 500)\"></iframe>"
                           "</body></html>")
                .arg(c.frame.toHtmlEscaped());
        // A frame that cannot load may fail the page's load: wait for the calls, not the load.
        ASSERT_TRUE(MakePackage("1_1_1", page, {{"mainCourse/inner.html", kFrameScript}})) << c.what;
        // The first call that reached the client tells who got through.
        QSignalSpy calls(m_pWindow->BrowserView(), &CBrowserView::signalinvokeMethodNotify);
        m_pWindow->JoinClass(1, 1, 1, 0);
        ASSERT_TRUE(WaitFor([&]() { return !calls.isEmpty(); }, 20000)) << c.what;
        EXPECT_EQ("Close", calls.first().at(2).toString().toStdString()) << c.what;
        EXPECT_EQ(QVariantList{c.model}, calls.first().at(3).toList()) << c.what;
        m_pWindow->OfflineClass(0);
    }
}

} // namespace
