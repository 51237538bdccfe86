#pragma once

// What a manager needs of its owner to call the service: the shared service object and the lock
// its users take turns on. The main window is the owner in the program; tests bring their own.

namespace vtHttp
{
class IVTStudentHttpInterface;
}

class IServiceHost
{
public:
    virtual ~IServiceHost() = default;
    virtual vtHttp::IVTStudentHttpInterface* GetStudentHttp() = 0;
    virtual void LockHttp() = 0;
    virtual void UnlockHttp() = 0;
};

// Holds the owner's service lock for one scope.
class CHttpLock
{
public:
    explicit CHttpLock(IServiceHost& host) : m_host(host) { m_host.LockHttp(); }
    ~CHttpLock() { m_host.UnlockHttp(); }
    CHttpLock(const CHttpLock&) = delete;
    CHttpLock& operator=(const CHttpLock&) = delete;

private:
    IServiceHost& m_host;
};
