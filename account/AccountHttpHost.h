#pragma once

// What the account manager needs of its owner: the shared service object and the lock that makes
// its users take turns. The main window is the owner in the program.

namespace vtHttp
{
class IVTStudentHttpInterface;
}

class IAccountHttpHost
{
public:
    virtual ~IAccountHttpHost() = default;
    virtual vtHttp::IVTStudentHttpInterface* GetStudentHttp() = 0;
    virtual void LockHttp() = 0;
    virtual void UnlockHttp() = 0;
};
