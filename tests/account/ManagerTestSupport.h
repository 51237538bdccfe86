#pragma once

// What the account manager tests share: a loopback service stand-in, the manager's owner with a
// real service object, and a recorder of the manager's signals in the order they arrive.

#include "AccountManager.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
class Server;
}

namespace vtHttp
{
class IVTStudentHttpInterface;
}

// Answers every path with a canned body (404 for paths it was not given) and records requests.
class CFixtureServer
{
public:
    struct Request
    {
        std::string path;
        std::string query;
        std::string body;
        std::string cookie;
    };

    // On a free port, or on the given one.
    explicit CFixtureServer(int port = 0);
    ~CFixtureServer();

    std::string Address() const;
    void Answer(const std::string& path, const std::string& body, int status = 200);
    std::vector<Request> Requests();
    // Requests to the path get no answer until Release (or half a minute, so that a test
    // waiting wrongly still ends).
    void Hold(const std::string& path);
    void Release();
    // Requests held right now.
    int Held();

private:
    std::unique_ptr<httplib::Server> m_pServer;
    std::thread m_thread;
    int m_nPort = 0;
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<std::string, std::pair<int, std::string>> m_answers;
    std::vector<Request> m_requests;
    std::string m_sHeldPath;
    int m_nHeld = 0;
};

// A loopback port nobody listens on (free when asked).
int FreeLoopbackPort();
std::string LoopbackAddress(int port);

// The manager's owner: a service object on the given address, behind a non-recursive lock.
class CTestHttpHost : public IServiceHost
{
public:
    explicit CTestHttpHost(const std::string& address);
    ~CTestHttpHost() override;
    vtHttp::IVTStudentHttpInterface* GetStudentHttp() override { return m_pHttp; }
    void LockHttp() override { m_mutex.lock(); }
    void UnlockHttp() override { m_mutex.unlock(); }

private:
    QMutex m_mutex;
    vtHttp::IVTStudentHttpInterface* m_pHttp = nullptr;
};

// Every signal of the manager as text, e.g. "responseLogIn(0)", received on the test thread.
class CSignalLog : public QObject
{
public:
    explicit CSignalLog(CAccountManager& manager);
    // Waits until at least count signals arrived, then a little more so extra ones show up too.
    QStringList WaitFor(int count);

    QStringList events;
};

// Points new service objects at the address (config/interface.ini beside the test program).
void SetServiceAddress(const std::string& address);

// A manager whose service object talks to the address.
std::unique_ptr<CAccountManager> MakeManager(const std::string& address);

// The stored user information, as the next manager will read it.
QString StoredAccount();
void StoreAccount(const QString& userInfo);

// Lets running manager tasks end before their manager goes.
void WaitForTasks();
