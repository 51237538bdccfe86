// The class manager against a loopback stand-in of the service (every answer and failure under the
// test's control) and against the lesson service itself.

#include "ClassManager.h"

#include "ClassManagerHost.h"
#include "LessondProcess.h"
#include "vtHttps.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/reader.h>
#include <json/writer.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace
{
// Runs the class manager end to end over real HTTP. A small server in the test process plays the
// service, with its schedule, refusals and broken transfers set by each test and its received
// requests recorded. The fixture writes the server's address to the settings file, makes a manager
// with a test host, starts its pool tasks, and watches its signals, its JSON getters, the courses
// folder and the request record. Settings have to be written before the manager exists, and signal
// spies connected before the call that triggers them. One last test does the same against a
// started service process.
const char kUserInfo[] = "{\"passToken\":\"token\",\"userId\":7}\n";

// An empty indentation makes the writer put everything on one line, without line breaks between
// members.
std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Turns the JSON text of a getter back into a value so that single fields can be checked. The text
// "null\n", which the getters give before the first init, becomes a null value.
Json::Value Parse(const QString& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    // The reader works on a pair of pointers, so the converted bytes need a variable that lives
    // until the parse is over.
    const std::string bytes = text.toStdString();
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(bytes.data(), bytes.data() + bytes.size(), &value, &errors);
    return value;
}

// True once the spy holds count signals. The manager's signals come straight from pool threads,
// and QSignalSpy::wait only counts what arrives after it started, so a quick task's signal can
// come before the wait and be missed: short waits with the count checked in between.
bool WaitForCount(QSignalSpy& spy, int count, int timeoutMs)
{
    // One deadline covers the whole wait: with count 3 and 5000 ms, the three signals share the
    // five seconds.
    const QDeadlineTimer deadline(timeoutMs);
    while (spy.count() < count && !deadline.hasExpired())
    {
        // A signal that slips in between the count check and this call costs at most 20 ms,
        // because the loop then looks at the count again.
        spy.wait(20);
    }
    // The count is looked at once more, so a signal that arrived during the last short wait still
    // counts. More signals than asked for also give true.
    return spy.count() >= count;
}

// Wraps a result as the service does, with 0 as the code of success. The result goes out with a
// refusal too, which lets a refused information call carry its tips_message.
std::string Envelope(const Json::Value& result, int code = 0)
{
    Json::Value body(Json::objectValue);
    body["code"] = code;
    body["result"] = result;
    return Compact(body);
}

// One entry of the schedule. Tests fill it by position: {2, 5, 13} is an unscheduled lesson, and
// two further values give its start and end in milliseconds.
struct Lesson
{
    int level;
    int unit;
    int lesson;
    qint64 startMs = 0; // server time; 0: not scheduled
    qint64 endMs = 0;
    // The numbers are joined without padding, so {2, 5, 13} gives "2_5_13". The same text is the
    // key in the manager's table, in its signals, in the file name and in the server's request
    // record.
    std::string Key() const
    {
        return std::to_string(level) + "_" + std::to_string(unit) + "_" + std::to_string(lesson);
    }
};

// How the server treats one lesson's package. Tests fill the first fields by position, so their
// order matters: {"x", 500} refuses the information, while {"x", 0, 404} gives the information and
// fails the download. Left at the defaults, the package is served whole with a matching digest.
struct Package
{
    std::string data;
    int infoCode = 0;     // service code of the package information
    int fileStatus = 200; // status of the download
    bool upperCaseMd5 = false;
    bool slow = false;     // the download takes about three seconds
    bool cutShort = false; // only the first half is served, as a complete answer
    bool noMd5 = false;    // the information carries an empty digest
    bool noLength = false; // sent without a length, ended by closing the connection
    std::string etag{};    // sent as ETag; the rest of the file is served for a Range with this If-Range
    size_t breakAfter = 0; // when not 0: the connection breaks after this many bytes of the body
    std::string served{};  // when not empty: the bytes served instead of data (the digest is of data)
    std::string tips{};    // the service's text with a refused information call
};

// The service stand-in: course configuration, schedule, package information and package files.
class CCourseServer
{
public:
    // Registers the four handlers before the server starts to listen, and returns when it is
    // running, so a test can send requests as soon as the object exists.
    CCourseServer()
    {
        m_server.Get("/api/course/server/config",
                     [this](const httplib::Request&, httplib::Response& res)
                     {
                         // Handlers run on the server's own threads while the test thread changes
                         // codes, schedule and packages, so each handler takes the lock before it
                         // touches them.
                         std::lock_guard<std::mutex> lock(m_mutex);
                         Record("config");
                         Json::Value config(Json::objectValue);
                         // Being behind is simulated by subtracting from the real time: 90000
                         // sends a time 90 seconds old, from which the manager should work out a
                         // difference of about +90000.
                         config["current_timestamp"] =
                             Json::Int64(QDateTime::currentMSecsSinceEpoch() - m_nServerBehindMs);
                         // The text is parsed straight into the field, replacing the real time, so
                         // a test can send a string, an array or a number outside the 64-bit
                         // range.
                         if (!m_sTimestamp.empty())
                         {
                             Json::CharReaderBuilder builder;
                             std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
                             reader->parse(m_sTimestamp.data(), m_sTimestamp.data() + m_sTimestamp.size(),
                                           &config["current_timestamp"], nullptr);
                         }
                         config["prepare_time_before_class_start"] = 300000;
                         res.set_content(Envelope(config, m_nConfigCode), "application/json");
                     });
        m_server.Get("/api/course/info/list",
                     [this](const httplib::Request&, httplib::Response& res)
                     {
                         std::lock_guard<std::mutex> lock(m_mutex);
                         Record("list");
                         res.set_content(Envelope(m_phases, m_nListCode), "application/json");
                     });
        m_server.Get(
            "/quillon/courseware/student_download",
            [this](const httplib::Request& req, httplib::Response& res)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Builds the same text as Lesson::Key() from the request's parameters, which ties
                // the call to the package the test has set.
                const std::string key = req.get_param_value("level") + "_" + req.get_param_value("unit") +
                                        "_" + req.get_param_value("lesson");
                Record("info " + key);
                // A key that was neither scheduled nor set gets a default entry here, with empty
                // data. The reference stays valid because the lock is held to the end of the
                // handler.
                const Package& package = m_packages[key];
                Json::Value info(Json::objectValue);
                // The address leads back to this server, so the download that follows arrives at
                // the file handler below. Address() takes no lock and can be called while this
                // handler holds it.
                info["download_url"] = Address() + "/files/" + key + ".zip";
                // The digest is computed from data, even when cutShort or served makes the file
                // handler send other bytes. That difference is what the digest tests rely on.
                QByteArray md5 =
                    QCryptographicHash::hash(QByteArray::fromStdString(package.data), QCryptographicHash::Md5)
                        .toHex();
                // toHex() gives lower case letters, so the upper case form has to be made on
                // purpose.
                info["md5"] = package.noMd5 ? std::string()
                                            : (package.upperCaseMd5 ? md5.toUpper() : md5).toStdString();
                if (!package.tips.empty())
                {
                    info["tips_message"] = package.tips;
                }
                res.set_content(Envelope(info, package.infoCode), "application/json");
            });
        // The group in the pattern captures the key: "/files/2_5_13.zip" gives "2_5_13".
        m_server.Get(
            R"(/files/(.+)\.zip)",
            [this](const httplib::Request& req, httplib::Response& res)
            {
                // A copy taken under the lock, because the answer goes on without it: a slow body
                // takes seconds, and in that time the test and other requests must be able to use
                // the server.
                Package package;
                const std::string key = req.matches[1];
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    Record("file " + key);
                    // A continued download leaves two entries, "file 2_5_13" and for example
                    // "range 2_5_13 bytes=100000-", so a test can count all downloads or just the
                    // continued ones.
                    if (req.has_header("Range"))
                    {
                        Record("range " + key + " " + req.get_header_value("Range"));
                    }
                    package = m_packages[key];
                }
                // Set before the branches, since ServeResumable looks at it. A failing status is
                // sent with a body all the same, so the body alone does not tell a client that the
                // download failed.
                res.status = package.fileStatus;
                // The first matching branch decides: an ETag comes before noLength, and noLength
                // before slow. cutShort has an effect in the branch without length and in the
                // plain one, not in the other two.
                if (!package.etag.empty())
                {
                    ServeResumable(req, res, package);
                    return;
                }
                if (package.noLength)
                {
                    // Closing early looks like the end of the body: nothing tells the client it was cut.
                    const std::string data =
                        package.cutShort ? package.data.substr(0, package.data.size() / 2) : package.data;
                    // The provider runs after this handler has returned, so it holds its own copy
                    // of the data. Without a size given, the answer cannot announce a length.
                    res.set_content_provider("application/zip",
                                             [data](size_t offset, httplib::DataSink& sink)
                                             {
                                                 // false closes the connection at once, which ends a body
                                                 // without length.
                                                 return offset < data.size() &&
                                                        sink.write(
                                                            data.data() + offset,
                                                            std::min<size_t>(1000, data.size() - offset));
                                             });
                    return;
                }
                if (!package.slow)
                {
                    // Half a package is sent here as a complete answer with the half's own length,
                    // so the transfer itself looks successful.
                    res.set_content(package.cutShort ? package.data.substr(0, package.data.size() / 2)
                                                     : package.data,
                                    "application/zip");
                    return;
                }
                // Trickles the body so the client reports progress before it ends.
                const std::string data = package.data;
                // The length is announced first and the body follows in 30 steps of 100 ms. For
                // 300000 bytes a step is 300000 / 30 + 1 = 10001 bytes, which takes about three
                // seconds in all.
                res.set_content_provider(data.size(), "application/zip",
                                         [this, data](size_t offset, size_t, httplib::DataSink& sink)
                                         {
                                             // Ends a trickling body when the server is being
                                             // destroyed, so the destructor does not have to sit
                                             // out the remaining steps.
                                             if (m_bStopping)
                                             {
                                                 return false;
                                             }
                                             std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                             const size_t chunk =
                                                 std::min<size_t>(data.size() / 30 + 1, data.size() - offset);
                                             return sink.write(data.data() + offset, chunk);
                                         });
            });
        // The system picks a free port, so the tests do not depend on a fixed one. The port is
        // known before the thread starts, which is why reading it needs no lock.
        m_nPort = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
        {
            std::this_thread::yield();
        }
    }

    // A file with a validator: the whole (200) or, asked with Range and the same If-Range, the rest
    // (206); the connection may break part way.
    void ServeResumable(const httplib::Request& req, httplib::Response& res, const Package& package)
    {
        // With served set, other bytes go out under the same ETag while the digest still describes
        // data. That plays a file changed behind an unchanged validator.
        const std::string data = package.served.empty() ? package.data : package.served;
        // The library would cut the body to the range itself: here the answer does.
        const_cast<httplib::Request&>(req).ranges.clear();
        res.set_header("ETag", package.etag);
        size_t start = 0;
        const std::string range = req.get_header_value("Range");
        // The rest is sent when the status is 200, a byte range is asked for and If-Range equals
        // the current ETag. In every other case start stays 0 and the whole body goes out with the
        // status already set.
        if (res.status == 200 && range.rfind("bytes=", 0) == 0 &&
            req.get_header_value("If-Range") == package.etag)
        {
            // The number is read from behind "bytes=" and the conversion stops at the dash, so
            // "bytes=100000-" gives 100000. Limiting it to the size keeps substr() within the
            // data.
            start = std::min<size_t>(std::stoul(range.substr(6)), data.size());
            res.status = 206;
            // The last position is inclusive. For 300011 bytes continued at 100000, this gives
            // "bytes 100000-300010/300011".
            res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                std::to_string(data.size() - 1) + "/" +
                                                std::to_string(data.size()));
        }
        const std::string body = data.substr(start);
        const size_t breakAfter = package.breakAfter;
        // The announced length is that of the full body, even when the connection is to break. The
        // client can therefore see that bytes are missing.
        res.set_content_provider(body.size(), "application/zip",
                                 [body, breakAfter](size_t offset, size_t, httplib::DataSink& sink)
                                 {
                                     // The offset counts from the start of this answer's body, not
                                     // of the file. Returning false drops the connection.
                                     if (breakAfter != 0 && offset >= breakAfter)
                                     {
                                         return false;
                                     }
                                     size_t chunk = std::min<size_t>(16384, body.size() - offset);
                                     if (breakAfter != 0)
                                     {
                                         // Shortens the last piece so that the break falls exactly
                                         // on the set byte. With 100000, six pieces of 16384 bytes
                                         // make 98304 and the seventh has 1696, so a client that
                                         // kept them all continues at "bytes=100000-".
                                         chunk = std::min(chunk, breakAfter - offset);
                                     }
                                     return sink.write(body.data() + offset, chunk);
                                 });
    }

    ~CCourseServer()
    {
        // The flag comes first so that a slow body gives up, then the server stops listening, and
        // the thread can be joined. Destroying a thread that is still joinable would end the
        // program.
        m_bStopping = true;
        m_server.stop();
        m_thread.join();
    }

    std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_nPort); }

    // Phases of lessons; the first phase is the active one.
    void Schedule(const std::vector<std::vector<Lesson>>& phases)
    {
        // Replaces the whole schedule but keeps the packages already known, so a later call does
        // not undo what SetPackage has set.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_phases = Json::Value(Json::objectValue);
        m_phases["current_level"] = 1;
        m_phases["course_list"] = Json::Value(Json::arrayValue);
        for (size_t p = 0; p < phases.size(); ++p)
        {
            Json::Value phase(Json::objectValue);
            // Just the first phase is active and the others are locked. The manager is expected to
            // build table entries for the lessons of both kinds.
            phase["active"] = p == 0;
            phase["locked"] = p != 0;
            phase["course_list"] = Json::Value(Json::arrayValue);
            for (const Lesson& lesson : phases[p])
            {
                Json::Value item(Json::objectValue);
                item["level"] = lesson.level;
                item["unit"] = lesson.unit;
                item["lesson"] = lesson.lesson;
                item["topic"] = "Topic " + lesson.Key();
                item["class_start_time"] = Json::Int64(lesson.startMs);
                item["class_end_time"] = Json::Int64(lesson.endMs);
                phase["course_list"].append(item);
                // A lesson without a package gets one whose content names it, such as "package
                // 10_1_1", so a test can tell from a file's bytes which lesson it belongs to.
                if (m_packages.find(lesson.Key()) == m_packages.end())
                {
                    m_packages[lesson.Key()].data = "package " + lesson.Key();
                }
            }
            m_phases["course_list"].append(phase);
        }
    }

    // The whole record is replaced, so faults set earlier are gone: passing {"package 2_5_13"}
    // turns a failing package into one that downloads normally.
    void SetPackage(const std::string& key, const Package& package)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_packages[key] = package;
    }
    // The codes apply to every later configuration and schedule request until they are set again.
    // 0 means success.
    void SetCodes(int configCode, int listCode)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nConfigCode = configCode;
        m_nListCode = listCode;
    }
    // A positive value puts the server's clock behind the local one, a negative value ahead of it.
    // It has no effect while a timestamp text is set.
    void SetServerBehind(qint64 ms)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nServerBehindMs = ms;
    }
    // The configuration's "current_timestamp" as this JSON text; empty for the real time.
    void SetTimestampText(const std::string& json)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sTimestamp = json;
    }
    // Hands out a copy, so the caller can go through it while handlers add further entries.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // Compares whole entries, so "file 1_1_1" does not count "file 1_1_10". The record is never
    // cleared, which is why tests with several cases compare against a count taken before.
    int Count(const std::string& request)
    {
        const std::vector<std::string> all = Requests();
        return static_cast<int>(std::count(all.begin(), all.end(), request));
    }

private:
    // The caller must already hold the mutex. Taking it again here would hang, because std::mutex
    // cannot be locked twice by one thread.
    void Record(const std::string& text) { m_requests.push_back(text); }

    httplib::Server m_server;
    std::thread m_thread;
    int m_nPort = 0;
    // Atomic because the slow body reads it on a server thread without taking the mutex.
    std::atomic<bool> m_bStopping{false};
    // Guards the members declared below it.
    std::mutex m_mutex;
    Json::Value m_phases;
    std::map<std::string, Package> m_packages;
    int m_nConfigCode = 0;
    int m_nListCode = 0;
    qint64 m_nServerBehindMs = 0;
    std::string m_sTimestamp;
    // In the order of arrival, which lets a test check the order of downloads as well as their
    // number.
    std::vector<std::string> m_requests;
};

// config/interface.ini beside the test program: where the service objects go, then further lines
// of section "region".
void WriteSettingsLines(const std::string& address, const QByteArray& lines)
{
    // The file lies beside the program and outlasts a test, so it is truncated and written anew
    // each time, and no line of an earlier case is left. Each added line has to bring its own line
    // break.
    QDir().mkpath(QCoreApplication::applicationDirPath() + "/config");
    QFile file(QCoreApplication::applicationDirPath() + "/config/interface.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[region]\ndomain=" + QByteArray::fromStdString(address) + "\n" + lines);
}

void WriteSettings(const std::string& address, bool develop)
{
    WriteSettingsLines(address, develop ? "develop=1\n" : "");
}

// The manager's view of the program: account data, client name, window visibility and a service
// object. The host creates that object and frees it when it is destroyed itself. Its mutex is not
// recursive, so LockHttp and UnlockHttp have to come in pairs and cannot be nested on one thread.
class CTestHost : public IClassManagerHost
{
public:
    explicit CTestHost(std::string userInfo) : m_sUserInfo(std::move(userInfo))
    {
        m_pHttp = vtHttp::CreateStudentObject("QuillonTest/1.0");
    }
    ~CTestHost() override { vtHttp::FreeStudentObject(m_pHttp); }
    vtHttp::IVTStudentHttpInterface* GetStudentHttp() override { return m_pHttp; }
    void LockHttp() override { m_mutex.lock(); }
    void UnlockHttp() override { m_mutex.unlock(); }
    QString GetAccountInfo() override { return QString::fromStdString(m_sUserInfo); }
    std::string ClientIdString() override { return "QuillonTest/1.0"; }
    void SetOwnerVisible(bool bVisible) override { *m_pVisible = bVisible; }

    // Shared because the host moves into the manager. The test keeps a second pointer and can
    // still read what the manager last set.
    std::shared_ptr<bool> m_pVisible = std::make_shared<bool>(true);

private:
    std::string m_sUserInfo;
    QMutex m_mutex;
    vtHttp::IVTStudentHttpInterface* m_pHttp = nullptr;
};

// One finish signal: the lesson's key and whether its package is ready.
struct Finish
{
    QString key;
    bool succ;
};

class ClassManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Packages of an earlier test would otherwise be found on disk and change which downloads
        // take place.
        QDir(CClassManager::CoursesFolder()).removeRecursively();
        QDir().mkpath(CClassManager::CoursesFolder());
    }

    void TearDown() override
    {
        // Pool tasks emit the manager's signals, so they have to end before the manager is
        // destroyed. The server, a member of the fixture, is still answering at this point.
        QThreadPool::globalInstance()->waitForDone();
        m_pManager.reset();
    }

    // Writes the settings before the host and the manager are made, since both depend on them. The
    // manager of an earlier call is destroyed, so a reference returned before is no longer valid.
    CClassManager& Make(bool develop = false, std::string userInfo = kUserInfo)
    {
        WriteSettings(m_server.Address(), develop);
        auto host = std::make_unique<CTestHost>(std::move(userInfo));
        // Has to be taken before the host is moved into the manager in the next line.
        m_pVisible = host->m_pVisible;
        m_pManager = std::make_unique<CClassManager>(std::move(host));
        // Failed packages are tried again only where a test waits for that.
        m_pManager->SetRetryPause(600000, 600000);
        return *m_pManager;
    }

    // Starts the init and returns the success flag of its answer. When no answer comes within ten
    // seconds, the expectation fails and the result is false, without reading from an empty spy.
    bool Init(CClassManager& manager)
    {
        QSignalSpy spy(&manager, &CClassManager::responseInitClassInfo);
        manager.InitClassInfo();
        EXPECT_TRUE(WaitForCount(spy, 1, 10000));
        return !spy.isEmpty() && spy.first().first().toBool();
    }

    // Runs the download loop once and collects its finish signals.
    std::vector<Finish> Download(CClassManager& manager, int expected)
    {
        // The spy is connected before the run starts, because a pool thread may emit the first
        // signal before downloadPackage() has returned.
        QSignalSpy spy(&manager, &CClassManager::signalDownloadFinish);
        manager.downloadPackage();
        // The result is not needed, as callers check the number of finishes themselves. Waiting
        // for the pool afterwards lets signals beyond the expected number be collected too.
        WaitForCount(spy, expected, 10000);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        std::vector<Finish> finishes;
        for (const QList<QVariant>& args : spy)
        {
            finishes.push_back({args.at(0).toString(), args.at(1).toBool()});
        }
        return finishes;
    }

    static QString PackagePath(const std::string& key)
    {
        return CClassManager::CoursesFolder() + QString::fromStdString(key) + ".zip";
    }

    // Declared before the manager, so it would be destroyed after it.
    CCourseServer m_server;
    std::unique_ptr<CClassManager> m_pManager;
    std::shared_ptr<bool> m_pVisible;
};

TEST_F(ClassManagerTest, InitBuildsEveryPackageEntryAndDifftime)
{
    std::vector<Lesson> first{{1, 1, 1}, {1, 1, 2}, {1, 1, 3}};
    std::vector<Lesson> second;
    for (int i = 1; i <= 40; ++i)
    {
        // The unit changes with every tenth lesson: lesson 25 gets unit 1 + 25 / 10 = 3, which
        // makes the key "2_3_25" that is looked up below.
        second.push_back({2, 1 + i / 10, i});
    }
    m_server.Schedule({first, second});
    struct
    {
        qint64 serverBehind;
        qint64 expected;
    } cases[] = {{90000, 90000}, {-5000, -5000}};
    for (const auto& c : cases)
    {
        m_server.SetServerBehind(c.serverBehind);
        CClassManager& manager = Make();
        ASSERT_TRUE(Init(manager));
        const qlonglong difftime = manager.GetDifftime();
        // The answer travels a few milliseconds before the local clock is read.
        EXPECT_GE(difftime, c.expected);
        // A second of room for the request's travel time. The difference can come out larger than
        // the server's lag, but not smaller.
        EXPECT_LT(difftime, c.expected + 1000);
        EXPECT_EQ(difftime, Parse(manager.GetClassConfig())["difftime"].asInt64());
        const Json::Value table = Parse(manager.GetClassPackage());
        // 3 lessons of the active phase and 40 of the locked one.
        EXPECT_EQ(43u, table.size());
        const Json::Value& entry = table["2_3_25"];
        EXPECT_TRUE(entry["bDownloadInfo"].asBool());
        EXPECT_EQ(2u, entry["nLevel"].asUInt());
        EXPECT_EQ(25u, entry["nLesson"].asUInt());
        // The information is there after the init, but the package itself has not been downloaded
        // yet.
        EXPECT_FALSE(entry["succ"].asBool());
        EXPECT_EQ(m_server.Address() + "/files/2_3_25.zip", entry["download_url"].asString());
        EXPECT_EQ(2u, Parse(manager.GetClassPhases())["course_list"].size());
    }
}

TEST_F(ClassManagerTest, UnusableServerTimeCountsAsMissing)
{
    m_server.Schedule({{{1, 1, 1}}});
    // Numbers beyond the 64-bit range, a fraction and values of other types. The lowest 64-bit
    // number is an integer, yet subtracting it from the local time would overflow.
    for (const char* timestamp : {"-1e19", "1e300", "1.5", "\"1766650000000\"", "true", "null", "[]", "{}",
                                  "-9223372036854775808", "18446744073709551615"})
    {
        m_server.SetTimestampText(timestamp);
        CClassManager& manager = Make();
        ASSERT_TRUE(Init(manager)) << timestamp;
        // Missing: the difference is the local clock itself.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The time was read after the init, so the difference cannot be larger than it. The lower
        // limit allows ten seconds for the init.
        EXPECT_LE(manager.GetDifftime(), now) << timestamp;
        EXPECT_GT(manager.GetDifftime(), now - 10000) << timestamp;
    }
}

TEST_F(ClassManagerTest, InitFailsAtEitherStep)
{
    m_server.Schedule({{{1, 1, 1}}});
    struct
    {
        int configCode;
        int listCode;
        std::string userInfo;
        int listRequests;
    } cases[] = {
        {400010003, 0, kUserInfo, 0}, // configuration refused: the schedule is never asked for
        {0, 400010004, kUserInfo, 1}, // schedule refused
        {0, 0, "{}", 0},              // nobody signed in: no request at all
    };
    for (const auto& c : cases)
    {
        m_server.SetCodes(c.configCode, c.listCode);
        // The record runs on through all the cases, so each one looks at the requests added since
        // this point.
        const int before = m_server.Count("list");
        CClassManager& manager = Make(false, c.userInfo);
        EXPECT_FALSE(Init(manager));
        EXPECT_EQ(c.listRequests, m_server.Count("list") - before);
        EXPECT_EQ(0, m_server.Count("info 1_1_1"));
        // No table is built at either failure: the getter still gives the null of a new manager,
        // not an empty object.
        EXPECT_EQ("null\n", manager.GetClassPackage().toStdString());
    }
}

TEST_F(ClassManagerTest, GettersBeforeInitAndAfterUninit)
{
    m_server.Schedule({{{1, 1, 1}}});
    CClassManager& manager = Make();
    EXPECT_EQ("null\n", manager.GetClassPhases().toStdString());
    EXPECT_EQ("null\n", manager.GetClassConfig().toStdString());
    // The map styles are available without an init or any answer from the service.
    const Json::Value styles = Parse(manager.GetClassStyle());
    // The member names come back sorted, so the expected list can be compared directly.
    ASSERT_EQ((std::vector<std::string>{"1-0", "1-1", "1-2", "1-3"}), styles.getMemberNames());
    const Json::Value& style = styles["1-1"];
    EXPECT_EQ(4960, style["mapheight"].asInt());
    ASSERT_EQ(32u, style["pt"].size());
    EXPECT_EQ(670, style["pt"][31]["x"].asInt());
    EXPECT_EQ(4640, style["pt"][31]["y"].asInt());
    EXPECT_EQ("image://external/:Res/ClassStyle/1-1/lessonmap.png", style["lessonmap"].asString());
    EXPECT_EQ("image://external/:Res/ClassStyle/1-2/", styles["1-2"]["lessonbase"].asString());

    ASSERT_TRUE(Init(manager));
    QSignalSpy spy(&manager, &CClassManager::responseUnInitClassInfo);
    manager.UnInitClassInfo();
    ASSERT_TRUE(WaitForCount(spy, 1, 5000));
    EXPECT_TRUE(spy.first().first().toBool());
    // After signing out the getters give an empty object, whereas before the first init they gave
    // null. Callers of the getters can meet both.
    EXPECT_EQ("{}\n", manager.GetClassPhases().toStdString());
    EXPECT_EQ("{}\n", manager.GetClassConfig().toStdString());
    EXPECT_EQ("{}\n", manager.GetClassPackage().toStdString());
    // The styles do not belong to an account and survive the sign-out.
    EXPECT_EQ(4u, Parse(manager.GetClassStyle()).size());
    EXPECT_EQ(0, manager.GetDifftime());
}

TEST_F(ClassManagerTest, DevelopModeReadFromTheSettingsFile)
{
    // The file always names the host here: without it the service objects would look for theirs.
    struct
    {
        const char* line;
        bool develop;
    } cases[] = {{"", false},
                 {"develop=0\n", false},
                 {"develop=1\n", true},
                 {"develop=7\n", true},
                 {"Develop = 1\n", true}, // names match in any case, as everywhere else in the program
                 {"develop=\"1\"\n", true}};
    for (const auto& c : cases)
    {
        WriteSettingsLines(m_server.Address(), c.line);
        // Made directly and not through Make(), which would overwrite the lines just written. No
        // init is needed for the mode to be known.
        CClassManager manager(std::make_unique<CTestHost>(kUserInfo));
        EXPECT_EQ(c.develop, manager.IsDevelopMode()) << c.line;
    }
}

TEST_F(ClassManagerTest, BookingPictureAddressFromItsSettingOrTheStaticHost)
{
    const std::string picture = "/static/booking/qrcode.png";
    struct
    {
        const char* lines;
        std::string address;
    } cases[] = {
        {"", m_server.Address() + picture},
        {"static=https://static.example\n", "https://static.example" + picture},
        {"static=https://static.example\nbooking_qr=https://cdn.example/book.png\n",
         "https://cdn.example/book.png"},
    };
    for (const auto& c : cases)
    {
        WriteSettingsLines(m_server.Address(), c.lines);
        CClassManager manager(std::make_unique<CTestHost>(kUserInfo));
        EXPECT_EQ(c.address, manager.GetBookingQrUrl().toStdString()) << c.lines;
    }
}

TEST_F(ClassManagerTest, DevelopModeDownloadsNothingAndReportsEveryLessonReady)
{
    m_server.Schedule({{{1, 1, 1}, {1, 1, 2}}});
    // The code 500 would refuse this lesson's information, yet in develop mode its entry has to
    // count as informed and be reported ready.
    m_server.SetPackage("1_1_2", {"x", 500});
    CClassManager& manager = Make(true);
    EXPECT_TRUE(manager.IsDevelopMode());
    ASSERT_TRUE(Init(manager));
    EXPECT_TRUE(Parse(manager.GetClassPackage())["1_1_2"]["bDownloadInfo"].asBool());
    const std::vector<Finish> finishes = Download(manager, 2);
    ASSERT_EQ(2u, finishes.size());
    EXPECT_TRUE(finishes[0].succ && finishes[1].succ);
    EXPECT_EQ(0, m_server.Count("file 1_1_1") + m_server.Count("file 1_1_2"));
}

TEST_F(ClassManagerTest, LoopDownloadsInCourseOrderSkipsLessonsWithoutInformation)
{
    // Compared as text, "10_1_1" would come before "2_1_1". The order expected below is 2, then
    // 10.
    m_server.Schedule({{{2, 1, 1}, {10, 1, 1}, {3, 1, 1}}});
    m_server.SetPackage("3_1_1", {"package 3_1_1", 500});
    CClassManager& manager = Make();
    ASSERT_TRUE(Init(manager));
    EXPECT_FALSE(Parse(manager.GetClassPackage())["3_1_1"]["bDownloadInfo"].asBool());

    QSignalSpy progress(&manager, &CClassManager::signalDownloadSpeed);
    const std::vector<Finish> finishes = Download(manager, 2);
    ASSERT_EQ(2u, finishes.size()); // 3_1_1 has no information and gets no signal
    EXPECT_EQ("2_1_1", finishes[0].key);
    EXPECT_EQ("10_1_1", finishes[1].key);
    EXPECT_TRUE(finishes[0].succ && finishes[1].succ);
    QFile file(PackagePath("10_1_1"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ("package 10_1_1", file.readAll().toStdString());
    EXPECT_EQ(0, m_server.Count("file 3_1_1"));

    // A second run checks again and reports again, without downloading what is there.
    const std::vector<Finish> again = Download(manager, 2);
    ASSERT_EQ(2u, again.size());
    EXPECT_TRUE(again[0].succ && again[1].succ);
    // Still the single request of the first run: the second run found the file on disk and
    // accepted it.
    EXPECT_EQ(1, m_server.Count("file 10_1_1"));
    EXPECT_EQ(1, m_server.Count("file 2_1_1"));
}

TEST_F(ClassManagerTest, LessonUnderWayOrStartingNextIsFetchedFirst)
{
    // One reading of the clock serves all the lessons. Their distances of ten minutes and more
    // keep the expected order valid while the test runs.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = 60000;
    m_server.Schedule({{
        {1, 1, 1},                                           // not scheduled
        {2, 10, 1, now + 60 * minute, now + 85 * minute},    // in an hour
        {2, 5, 2, now - 2880 * minute, now - 2855 * minute}, // two days ago
        {2, 5, 3, now + 10 * minute, now + 35 * minute},     // in ten minutes
        {3, 1, 1, now - 10 * minute, now + 15 * minute},     // under way
    }});
    CClassManager& manager = Make();
    ASSERT_TRUE(Init(manager));
    const std::vector<Finish> finishes = Download(manager, 5);
    std::vector<std::string> files;
    for (const std::string& request : m_server.Requests())
    {
        // The record also holds configuration, schedule and information requests. Cutting off the
        // five characters of "file " leaves the key.
        if (request.rfind("file ", 0) == 0)
        {
            files.push_back(request.substr(5));
        }
    }
    // The lesson under way comes first, then the coming ones by start time (10 minutes, 60
    // minutes), then the unscheduled one, and last the lesson that ended two days ago.
    EXPECT_EQ((std::vector<std::string>{"3_1_1", "2_5_3", "2_10_1", "1_1_1", "2_5_2"}), files);
    ASSERT_EQ(5u, finishes.size());
    EXPECT_EQ("3_1_1", finishes[0].key.toStdString());
}

TEST_F(ClassManagerTest, UpperCaseDigestDoesNotDownloadAgain)
{
    m_server.Schedule({{{2, 5, 13}}});
    Package package{"package 2_5_13"};
    package.upperCaseMd5 = true;
    m_server.SetPackage("2_5_13", package);
    // The complete package is already on disk. If the digests were compared with regard to case,
    // it would not match and a file request would appear in the record.
    QFile file(PackagePath("2_5_13"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("package 2_5_13");
    file.close();
    CClassManager& manager = Make();
    ASSERT_TRUE(Init(manager));
    const std::vector<Finish> finishes = Download(manager, 1);
    ASSERT_EQ(1u, finishes.size());
    EXPECT_TRUE(finishes[0].succ);
    EXPECT_EQ(0, m_server.Count("file 2_5_13"));
}

TEST_F(ClassManagerTest, FailedDownloadReportsFalseAndKeepsTheOldFile)
{
    m_server.Schedule({{{2, 5, 13}}});
    // The body of the 404 answer is the right package with a matching digest, so it is the status
    // that has to make the download fail.
    m_server.SetPackage("2_5_13", {"new package", 0, 404});
    QFile file(PackagePath("2_5_13"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old package");
    file.close();
    CClassManager& manager = Make();
    ASSERT_TRUE(Init(manager));
    const std::vector<Finish> finishes = Download(manager, 1);
    ASSERT_EQ(1u, finishes.size());
    EXPECT_EQ("2_5_13", finishes[0].key);
    EXPECT_FALSE(finishes[0].succ);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ("old package", file.readAll().toStdString());
}

TEST_F(ClassManagerTest, FailedPackagesAreTriedAgainWhileSignedIn)
{
    m_server.Schedule({{{2, 5, 13}, {2, 5, 14}}});
    // Two kinds of failure: this one gets its information but not its file, the other one is
    // already refused its information.
    Package broken{"package 2_5_13", 0, 500};
    Package unpublished{"package 2_5_14", 400010005};
    m_server.SetPackage("2_5_13", broken);
    m_server.SetPackage("2_5_14", unpublished);
    CClassManager& manager = Make();
    manager.SetRetryPause(100, 100000);
    ASSERT_TRUE(Init(manager));
    QSignalSpy finish(&manager, &CClassManager::signalDownloadFinish);
    manager.downloadPackage();
    // One signal is expected for two lessons, because a lesson without information gets no finish
    // signal.
    ASSERT_TRUE(WaitForCount(finish, 1, 10000));
    EXPECT_FALSE(finish.first().at(1).toBool());

    // Pauses of 0.1, 0.2, 0.4, 0.8 s ...: a handful of tries in two seconds, not twenty.
    QTest::qWait(2000);
    const int tries = m_server.Count("file 2_5_13");
    // Pauses that double put the tries at about 0, 0.1, 0.3, 0.7 and 1.5 seconds, which makes
    // five. The limits leave room for a slow machine.
    EXPECT_GE(tries, 3);
    EXPECT_LE(tries, 8);
    // The lesson without information is asked about again with the failed download.
    EXPECT_GE(m_server.Count("info 2_5_14"), tries);

    // Both become available: each is ready at its next try, without a new run being asked for.
    m_server.SetPackage("2_5_13", {"package 2_5_13"});
    m_server.SetPackage("2_5_14", {"package 2_5_14"});
    QSignalSpy ready(&manager, &CClassManager::signalDownloadFinish);
    ASSERT_TRUE(WaitForCount(ready, 2, 15000));
    // A set, because the two packages may become ready in either order.
    std::set<std::string> keys;
    for (const QList<QVariant>& args : ready)
    {
        EXPECT_TRUE(args.at(1).toBool());
        keys.insert(args.at(0).toString().toStdString());
    }
    EXPECT_EQ((std::set<std::string>{"2_5_13", "2_5_14"}), keys);
    EXPECT_TRUE(CClassManager::isPackageFileMatchedMD5(
        PackagePath("2_5_13"), QCryptographicHash::hash("package 2_5_13", QCryptographicHash::Md5).toHex()));
    EXPECT_TRUE(Parse(manager.GetClassPackage())["2_5_14"]["bDownloadInfo"].asBool());
}

TEST_F(ClassManagerTest, UnavailablePackageIsReportedAndTriedAgainOnRequest)
{
    m_server.Schedule({{{2, 5, 13}, {2, 5, 14}, {2, 5, 15}}});
    m_server.SetPackage("2_5_13", {"package 2_5_13", 0, 500});
    Package unpublished{"package 2_5_14", 400010005};
    // Two texts separated by a bar. The first one is expected in the signal and in the table.
    unpublished.tips = "课件尚未发布|package not published";
    m_server.SetPackage("2_5_14", unpublished);
    m_server.SetPackage("2_5_15", {"package 2_5_15", 400010006}); // refused without a text
    CClassManager& manager = Make();
    ASSERT_TRUE(Init(manager));
    QSignalSpy unavailable(&manager, &CClassManager::signalPackageUnavailable);
    Download(manager, 1);
    ASSERT_TRUE(WaitForCount(unavailable, 3, 5000));
    // A failed download has no text of the service, so its message is empty. A refusal without a
    // text gets a general one that contains the code.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"2_5_13", ""}, {"2_5_14", "课件尚未发布"}, {"2_5_15", "未知错误, code:[400010006]"}};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, unavailable.at(int(i)).at(0).toString().toStdString());
        EXPECT_EQ(expected[i].second, unavailable.at(int(i)).at(1).toString().toStdString());
    }
    // A pop-up opened later reads the same from the table.
    Json::Value table = Parse(manager.GetClassPackage());
    EXPECT_TRUE(table["2_5_13"]["bUnavailable"].asBool());
    EXPECT_EQ("课件尚未发布", table["2_5_14"]["sMessage"].asString());

    // Published meanwhile: a try on request asks again and gets it, long before the next pause ends.
    m_server.SetPackage("2_5_14", {"package 2_5_14"});
    QSignalSpy finish(&manager, &CClassManager::signalDownloadFinish);
    manager.retryPackage("2_5_14");
    // Make() sets pauses of ten minutes, so a finish within five seconds can come from the request
    // alone.
    ASSERT_TRUE(WaitForCount(finish, 1, 5000));
    EXPECT_EQ("2_5_14", finish.first().at(0).toString().toStdString());
    EXPECT_TRUE(finish.first().at(1).toBool());
    // The table is read after the task has ended, so its entries no longer change.
    QThreadPool::globalInstance()->waitForDone();
    table = Parse(manager.GetClassPackage());
    EXPECT_FALSE(table["2_5_14"]["bUnavailable"].asBool());
    EXPECT_TRUE(table["2_5_13"]["bUnavailable"].asBool()); // not tried: still waiting for its pause
}

TEST_F(ClassManagerTest, SignOutEndsTheTries)
{
    m_server.Schedule({{{2, 5, 13}}});
    m_server.SetPackage("2_5_13", {"package 2_5_13", 0, 500});
    CClassManager& manager = Make();
    // Tries this close together would show up clearly within the one second waited at the end.
    manager.SetRetryPause(100, 100);
    ASSERT_TRUE(Init(manager));
    QSignalSpy finish(&manager, &CClassManager::signalDownloadFinish);
    manager.downloadPackage();
    ASSERT_TRUE(WaitForCount(finish, 2, 10000)); // the first try and one more
    QSignalSpy uninit(&manager, &CClassManager::responseUnInitClassInfo);
    manager.UnInitClassInfo();
    ASSERT_TRUE(WaitForCount(uninit, 1, 5000));
    // A try still running at the sign-out may add a request, so the count is taken after the pool
    // has come to rest.
    QThreadPool::globalInstance()->waitForDone();
    const int tries = m_server.Count("file 2_5_13");
    QTest::qWait(1000);
    EXPECT_EQ(tries, m_server.Count("file 2_5_13"));
}

TEST_F(ClassManagerTest, CutPackageIsContinuedAndStillChecked)
{
    const std::string data = "courseware " + std::string(300000, 'c');
    struct
    {
        const char* situation;
        std::string rest; // what the server sends as the whole file after the cut
        bool ready;
    } cases[] = {
        {"the rest completes it", data, true},
        // Same validator, other bytes: only the digest can tell.
        {"the rest belongs to other bytes", "courseware " + std::string(300000, 'x'), false},
    };
    for (const auto& c : cases)
    {
        // The first case leaves a complete package, which would make the second one download
        // nothing.
        QDir(CClassManager::CoursesFolder()).removeRecursively();
        QDir().mkpath(CClassManager::CoursesFolder());
        m_server.Schedule({{{2, 5, 13}}});
        Package cut{data};
        cut.etag = "\"v1\"";
        cut.breakAfter = 100000;
        m_server.SetPackage("2_5_13", cut);
        CClassManager& manager = Make();
        ASSERT_TRUE(Init(manager));
        std::vector<Finish> finishes = Download(manager, 1);
        ASSERT_EQ(1u, finishes.size()) << c.situation;
        // 100000 of the announced 300011 bytes have arrived, so the transfer counts as failed and
        // nothing may stand under the package's own name.
        EXPECT_FALSE(finishes[0].succ) << c.situation;
        EXPECT_FALSE(QFileInfo::exists(PackagePath("2_5_13"))) << c.situation;

        const int ranges = m_server.Count("range 2_5_13 bytes=100000-");
        Package rest{data};
        // The unchanged ETag matches the client's If-Range, so the server answers with 206 and
        // sends the bytes from 100000 on.
        rest.etag = cut.etag;
        rest.served = c.rest;
        m_server.SetPackage("2_5_13", rest);
        finishes = Download(manager, 1);
        ASSERT_EQ(1u, finishes.size()) << c.situation;
        EXPECT_EQ(c.ready, finishes[0].succ) << c.situation;
        // Exactly one request has to start where the break was. It shows that the first part was
        // kept and the download did not start over.
        EXPECT_EQ(1, m_server.Count("range 2_5_13 bytes=100000-") - ranges) << c.situation;
        EXPECT_EQ(
            c.ready,
            CClassManager::isPackageFileMatchedMD5(
                PackagePath("2_5_13"),
                QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5).toHex()))
            << c.situation;
        // Nothing of the rejected file is kept to be continued.
        const QStringList left = QDir(CClassManager::CoursesFolder()).entryList(QDir::Files);
        EXPECT_EQ(c.ready ? QStringList{"2_5_13.zip"} : QStringList(), left) << c.situation;
    }
}

TEST_F(ClassManagerTest, DownloadedPackageIsReadyOnlyWhenItsDigestMatches)
{
    // The transfers look whole (each answer ends where it says); only the digest can differ.
    struct
    {
        const char* situation;
        bool cutShort;
        bool noMd5;
        bool ready;
    } cases[] = {
        {"half of the package", true, false, false},
        {"no digest to check against", false, true, true},
    };
    for (const auto& c : cases)
    {
        m_server.Schedule({{{2, 5, 13}}});
        // 25 bytes. Cut short, the server sends 12 of them as a complete answer, while the digest
        // is that of all 25.
        Package package{"courseware package 2_5_13"};
        package.cutShort = c.cutShort;
        package.noMd5 = c.noMd5;
        m_server.SetPackage("2_5_13", package);
        const int before = m_server.Count("file 2_5_13");
        CClassManager& manager = Make();
        ASSERT_TRUE(Init(manager));
        // The second run uses the same manager and finds what the first one left behind. Without a
        // digest, a package is ready after both runs and still fetched twice.
        for (int run = 1; run <= 2; ++run)
        {
            const std::vector<Finish> finishes = Download(manager, 1);
            ASSERT_EQ(1u, finishes.size()) << c.situation;
            EXPECT_EQ(c.ready, finishes[0].succ) << c.situation << ", run " << run;
            // Neither file can be shown to be the service's, so each run fetches it again.
            EXPECT_EQ(run, m_server.Count("file 2_5_13") - before) << c.situation;
        }
    }
}

TEST_F(ClassManagerTest, CutDownloadWithoutLengthKeepsThePreviousPackage)
{
    const std::string previous = "previous complete package";
    // 20013 bytes. The cut answer ends after 10006, and since no length was announced, the client
    // sees a normal end.
    const std::string next = "next package " + std::string(20000, 'n');
    struct
    {
        const char* situation;
        bool cutShort;
        bool noMd5;
        bool ready;
        std::string content; // of the package file afterwards
    } cases[] = {
        {"cut short", true, false, false, previous},
        {"whole", false, false, true, next},
        // Nothing to check against: the transfer's result stands.
        {"whole, no digest", false, true, true, next},
    };
    for (const auto& c : cases)
    {
        m_server.Schedule({{{2, 5, 13}}});
        Package package{next};
        package.noLength = true;
        package.cutShort = c.cutShort;
        package.noMd5 = c.noMd5;
        m_server.SetPackage("2_5_13", package);
        // An earlier package is in place, so the test can see whether the new file replaces it
        // before or after the digest check.
        QFile file(PackagePath("2_5_13"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(previous.data(), static_cast<qint64>(previous.size()));
        file.close();
        CClassManager& manager = Make();
        ASSERT_TRUE(Init(manager));
        const std::vector<Finish> finishes = Download(manager, 1);
        ASSERT_EQ(1u, finishes.size()) << c.situation;
        EXPECT_EQ(c.ready, finishes[0].succ) << c.situation;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.situation;
        const std::string content = file.readAll().toStdString();
        // Compared as a plain condition, so that a failure prints the size and not 20000
        // characters.
        EXPECT_TRUE(c.content == content) << c.situation << ": " << content.size() << " bytes";
        file.close();
        // Nothing but the package is left in the courses folder.
        EXPECT_EQ(QStringList{"2_5_13.zip"}, QDir(CClassManager::CoursesFolder()).entryList(QDir::Files))
            << c.situation;
    }
}

// A slow first package, then an event in the middle of its transfer.
class ClassManagerSlowTest : public ClassManagerTest
{
protected:
    // Returns after the first progress signal, when the first package is still on its way, so the
    // caller can act in the middle of the transfer. The spies are members because they have to
    // outlive this call. EXPECT is used since ASSERT needs a function that returns nothing.
    CClassManager& StartSlowRun(QSignalSpy*& pFinish)
    {
        m_server.Schedule({{{1, 1, 1}, {1, 1, 2}}});
        Package slow{std::string(300000, 'p')};
        slow.slow = true;
        m_server.SetPackage("1_1_1", slow);
        CClassManager& manager = Make();
        EXPECT_TRUE(Init(manager));
        m_pProgress = std::make_unique<QSignalSpy>(&manager, &CClassManager::signalDownloadSpeed);
        m_pFinish = std::make_unique<QSignalSpy>(&manager, &CClassManager::signalDownloadFinish);
        pFinish = m_pFinish.get();
        manager.downloadPackage();
        EXPECT_TRUE(WaitForCount(*m_pProgress, 1, 10000));
        return manager;
    }

    std::unique_ptr<QSignalSpy> m_pProgress;
    std::unique_ptr<QSignalSpy> m_pFinish;
};

TEST_F(ClassManagerSlowTest, ProgressCarriesTheKeyAndQuitStartsNoFurtherPackage)
{
    QSignalSpy* pFinish = nullptr;
    CClassManager& manager = StartSlowRun(pFinish);
    ASSERT_FALSE(m_pProgress->isEmpty());
    EXPECT_EQ("1_1_1", m_pProgress->first().at(0).toString());
    EXPECT_FALSE(m_pProgress->first().at(3).toString().isEmpty());

    const auto start = std::chrono::steady_clock::now();
    // Called with most of the three seconds still to come, so returning in less than two shows
    // that the transfer was broken off.
    manager.onSlotAppquit();
    // The running transfer is stopped, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The interrupted package still reports its end, as a failure. The second one was not begun
    // and gets no signal.
    ASSERT_EQ(1, pFinish->count());
    EXPECT_EQ("1_1_1", pFinish->first().at(0).toString());
    EXPECT_FALSE(pFinish->first().at(1).toBool());
    EXPECT_EQ(0, m_server.Count("file 1_1_2"));
    EXPECT_FALSE(QFileInfo::exists(PackagePath("1_1_1")));
}

TEST_F(ClassManagerSlowTest, SignOutDuringDownloadsClearsTheTableAtOnce)
{
    QSignalSpy* pFinish = nullptr;
    CClassManager& manager = StartSlowRun(pFinish);
    QSignalSpy uninit(&manager, &CClassManager::responseUnInitClassInfo);
    manager.UnInitClassInfo();
    // The limit of 2.5 seconds is shorter than the transfer, so an answer held back until the
    // download ends would come too late.
    ASSERT_TRUE(WaitForCount(uninit, 1, 2500));
    EXPECT_TRUE(pFinish->isEmpty()); // the answer did not wait for the download's three seconds
    EXPECT_EQ("{}\n", manager.GetClassPackage().toStdString());
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(0, m_server.Count("file 1_1_2")); // the signed-out table is not worked on further
}

TEST_F(ClassManagerTest, LessonWindowVisibilityTogglesTheOwner)
{
    CClassManager& manager = Make();
    // The two are opposites: while the lesson window is visible the owner is hidden, and it
    // returns when the lesson window goes.
    manager.onClassVisible(true);
    EXPECT_FALSE(*m_pVisible);
    manager.onClassVisible(false);
    EXPECT_TRUE(*m_pVisible);
}

// The lesson service and its demo account: the map's data arrive, every package downloads, and the
// next run reuses them.
TEST(ClassManagerLessonService, DemoAccountPackagesDownloadAndAreReused)
{
    // Declared before the service, so the folder is removed after the process object has been
    // destroyed.
    QTemporaryDir data;
    CLessondProcess service(data.path().toStdString());
    ASSERT_FALSE(service.Base().empty()) << "the lesson service did not start";

    QDir(CClassManager::CoursesFolder()).removeRecursively();
    WriteSettings(service.Base(), false);
    std::string userInfo;
    {
        // This object serves for the sign-in alone, and the account data it returns goes to the
        // hosts below. The settings must already name the service, since the object takes its
        // address from there.
        vtHttp::IVTStudentHttpInterface* pHttp = vtHttp::CreateStudentObject("QuillonTest/1.0");
        ASSERT_EQ(0, pHttp->LoginByPassword("13800138000", "demo1234", userInfo));
        vtHttp::FreeStudentObject(pHttp);
    }
    QMap<QString, QDateTime> firstRun;
    for (int run = 0; run < 2; ++run)
    {
        // A new manager for each run, so the second can learn of the packages from the files on
        // disk but not from the first one's memory.
        CClassManager manager(std::make_unique<CTestHost>(userInfo));
        QSignalSpy init(&manager, &CClassManager::responseInitClassInfo);
        manager.InitClassInfo();
        ASSERT_TRUE(WaitForCount(init, 1, 20000));
        ASSERT_TRUE(init.first().first().toBool());
        const Json::Value table = Parse(manager.GetClassPackage());
        // With an empty table all the checks below would pass without testing anything.
        ASSERT_GT(table.size(), 0u);
        QSignalSpy finish(&manager, &CClassManager::signalDownloadFinish);
        manager.downloadPackage();
        WaitForCount(finish, static_cast<int>(table.size()), 60000);
        QThreadPool::globalInstance()->waitForDone();
        ASSERT_EQ(static_cast<int>(table.size()), finish.count());
        for (const QList<QVariant>& args : finish)
        {
            const QString key = args.at(0).toString();
            EXPECT_TRUE(args.at(1).toBool()) << key.toStdString();
            const QString path = CClassManager::CoursesFolder() + key + ".zip";
            EXPECT_TRUE(CClassManager::isPackageFileMatchedMD5(
                path, QString::fromStdString(table[key.toStdString()]["md5"].asString())));
            const QDateTime modified = QFileInfo(path).lastModified();
            if (run == 0)
            {
                firstRun[key] = modified;
            }
            else
            {
                // An unchanged modification time shows that the file was not written again in the
                // second run.
                EXPECT_EQ(firstRun[key], modified) << "downloaded again: " << key.toStdString();
            }
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    // The courses folder lives below the configuration location: keep it private to this run.
    QTemporaryDir configHome;
    // Set before the application object exists and before any path is asked for. The folder is
    // declared first, so it lasts until the application object is gone.
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    // The spies need its event handling and the settings file its program folder, so it has to
    // exist before the tests run.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("QuillonStudent");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
