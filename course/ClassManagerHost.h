#pragma once

// What the class manager needs of the window that owns it besides the service: the signed-in
// account, the client identification, the window's visibility and the lesson window. The main
// window is the owner in the program.

#include "ServiceHost.h"

#include <QString>

#include <string>

class QObject;

class IClassManagerHost : public IServiceHost
{
public:
    // The user information of the local configuration store.
    virtual QString GetAccountInfo() = 0;
    // The text passed to every CreateStudentObject.
    virtual std::string ClientIdString() = 0;
    virtual void SetOwnerVisible(bool bVisible) = 0;
    // The lesson window, made at its first need; null where the host has none.
    virtual QObject* CreateClassWindow() { return nullptr; }
};
