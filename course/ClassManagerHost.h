#pragma once

// What the class manager needs of the window that owns it: the shared service object with the
// lock its users take turns on, the signed-in account, the client identification and the
// window's visibility. The main window is the owner in the program.

#include <QString>

#include <string>

namespace vtHttp
{
class IVTStudentHttpInterface;
}

class IClassManagerHost
{
public:
    virtual ~IClassManagerHost() = default;
    virtual vtHttp::IVTStudentHttpInterface* GetStudentHttp() = 0;
    virtual void LockHttp() = 0;
    virtual void UnlockHttp() = 0;
    // The user information of the local configuration store.
    virtual QString GetAccountInfo() = 0;
    // The text passed to every CreateStudentObject.
    virtual std::string ClientIdString() = 0;
    virtual void SetOwnerVisible(bool bVisible) = 0;
};
