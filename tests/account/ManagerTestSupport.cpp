/*
 * Gives the account manager tests a loopback HTTP server with settable answers, a service object
 * pointed at it, a log of the manager's signals and access to the stored account. Requests to the
 * server end in one handler, which may hold them, records them and looks up the answer by path. It
 * runs on the server's threads while a test uses the other methods, so one mutex guards the state
 * they share. The address reaches service objects through an ini file beside the program, so it
 * must be written before they are created.
 */
#include "ManagerTestSupport.h"

#include "ConfigManager.h"
#include "vtHttps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QThreadPool>
#include <QtTest/QTest>

#include <httplib.h>

CFixtureServer::CFixtureServer(int port) : m_pServer(std::make_unique<httplib::Server>())
{
    auto handler = [this](const httplib::Request& request, httplib::Response& response)
    {
        // A unique_lock, because the wait below has to give the mutex up; otherwise Release and
        // Held would block while a request is held.
        std::unique_lock<std::mutex> lock(m_mutex);
        if (request.path == m_sHeldPath)
        {
            ++m_nHeld;
            // Only an empty path ends the wait early, so calling Hold with another path does not
            // free requests already waiting. After the timeout the request is answered as usual.
            m_released.wait_for(lock, std::chrono::seconds(30), [this] { return m_sHeldPath.empty(); });
            --m_nHeld;
        }
        std::string query;
        for (const auto& param : request.params)
        {
            // Parameters a=1 and b=2 become "a=1&b=2", with no encoding applied.
            query += (query.empty() ? "" : "&") + param.first + "=" + param.second;
        }
        // Recorded after the hold, so a waiting request counts in Held but is not yet in Requests.
        // The answer is looked up later still, so one set during the hold applies.
        m_requests.push_back({request.path, query, request.body, request.get_header_value("Cookie")});
        auto answer = m_answers.find(request.path);
        if (answer == m_answers.end())
        {
            response.status = 404;
            return;
        }
        response.status = answer->second.first;
        response.set_content(answer->second.second, "application/json");
    };
    // GET and POST share the handler, so an answer depends on the path alone.
    m_pServer->Get(".*", handler);
    m_pServer->Post(".*", handler);
    if (port == 0)
    {
        m_nPort = m_pServer->bind_to_any_port("127.0.0.1");
    }
    else
    {
        m_nPort = m_pServer->bind_to_port("127.0.0.1", port) ? port : 0;
    }
    // Listening blocks until stop, hence a thread of its own; the port is already bound and known
    // by now.
    m_thread = std::thread([this] { m_pServer->listen_after_bind(); });
    // Returning only once the server runs lets a test send requests at once, and lets the
    // destructor's stop find a running server.
    while (!m_pServer->is_running())
    {
        std::this_thread::yield();
    }
}

CFixtureServer::~CFixtureServer()
{
    // Comes first, since a handler still held would keep the server from finishing and delay the
    // join.
    Release();
    m_pServer->stop();
    m_thread.join();
}

std::string CFixtureServer::Address() const
{
    return LoopbackAddress(m_nPort);
}

void CFixtureServer::Answer(const std::string& path, const std::string& body, int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[path] = {status, body};
}

std::vector<CFixtureServer::Request> CFixtureServer::Requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy made under the lock, as the server's threads may append meanwhile.
    return m_requests;
}

void CFixtureServer::Hold(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sHeldPath = path;
}

void CFixtureServer::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sHeldPath.clear();
    }
    // Notifying after the lock is given up lets a woken handler take the mutex right away.
    m_released.notify_all();
}

int CFixtureServer::Held()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nHeld;
}

int FreeLoopbackPort()
{
    // Port 0 lets the system choose. The probe closes on return, so the port is not reserved for
    // the caller.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

std::string LoopbackAddress(int port)
{
    return "http://127.0.0.1:" + std::to_string(port);
}

CTestHttpHost::CTestHttpHost(const std::string& address)
{
    // Must precede the creation, which is given no address and finds it in the ini file.
    SetServiceAddress(address);
    m_pHttp = vtHttp::CreateStudentObject("QuillonTest/1.0");
}

CTestHttpHost::~CTestHttpHost()
{
    vtHttp::FreeStudentObject(m_pHttp);
}

CSignalLog::CSignalLog(CAccountManager& manager)
{
    auto record = [this](const QString& event) { events << event; };
    auto code = [record](const char* name)
    { return [record, name](int res) { record(QString("%1(%2)").arg(name).arg(res)); }; };
    // Both values go into one arg call, so a "%1" inside the received text is not replaced.
    auto text = [record](const char* name)
    { return [record, name](const QString& res) { record(QString("%1:%2").arg(name, res)); }; };
    // Passing this as context delivers signals emitted on other threads through the log's own
    // thread, so events needs no lock.
    connect(&manager, &CAccountManager::loginStateChanged, this,
            [record](bool bLogin)
            { record(bLogin ? "loginStateChanged(true)" : "loginStateChanged(false)"); });
    connect(&manager, &CAccountManager::responseAutoLogIn, this, code("responseAutoLogIn"));
    connect(&manager, &CAccountManager::responseLogIn, this, code("responseLogIn"));
    connect(&manager, &CAccountManager::responseLogOut, this, code("responseLogOut"));
    connect(&manager, &CAccountManager::responseRegisterCode, this, code("responseRegisterCode"));
    connect(&manager, &CAccountManager::responseRegisterPhone, this, code("responseRegisterPhone"));
    connect(&manager, &CAccountManager::responseResetPwdCode, this, code("responseResetPwdCode"));
    connect(&manager, &CAccountManager::responseResetPwdPhone, this, code("responseResetPwdPhone"));
    connect(&manager, &CAccountManager::responseCheckPhone, this, code("responseCheckPhone"));
    connect(&manager, &CAccountManager::userInfoChanged, this, [record] { record("userInfoChanged()"); });
    connect(&manager, &CAccountManager::responseGetUserInfo, this, text("responseGetUserInfo"));
    connect(&manager, &CAccountManager::responseSetUserInfo, this, text("responseSetUserInfo"));
}

// The wait runs the event loop, which queued signals need to arrive. It gives up after 20 seconds,
// so a missing signal shows as a short list.
QStringList CSignalLog::WaitFor(int count)
{
    (void)QTest::qWaitFor([this, count] { return events.size() >= count; }, 20000);
    QTest::qWait(50);
    return events;
}

void SetServiceAddress(const std::string& address)
{
    const QString folder = QCoreApplication::applicationDirPath() + "/config";
    QDir().mkpath(folder);
    QFile file(folder + "/interface.ini");
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(("[region]\ndomain=" + address + "\n").c_str());
}

std::unique_ptr<CAccountManager> MakeManager(const std::string& address)
{
    return std::make_unique<CAccountManager>(std::make_unique<CTestHttpHost>(address));
}

QString StoredAccount()
{
    QString userInfo;
    CConfigManager::GetInstance()->GetAccountInfo(userInfo);
    return userInfo;
}

void StoreAccount(const QString& userInfo)
{
    CConfigManager::GetInstance()->SetAccountInfo(userInfo);
}

void WaitForTasks()
{
    // Tasks first, then events: a finishing task may have queued signals, which are delivered here
    // while their receivers still exist.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}
