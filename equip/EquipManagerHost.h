#pragma once

// What the equipment manager needs of the window that owns it besides the service: the camera
// preview window, its own native window (where volume reports go) and the computer's current
// address and adapter. The main window is the owner in the program; tests bring their own.

#include "ServiceHost.h"
#include "SystemProbes.h"
#include "VideoAudio.h"

#include <QString>

class IEquipManagerHost : public IServiceHost
{
public:
    virtual vtVideoAudio::WindowHandle GetCameraWindowId() = 0;
    virtual void ShowCamera(bool bShow) = 0;
    virtual vtVideoAudio::WindowHandle GetEventWindowId() = 0;
    // Called on the GUI thread and on pool threads.
    virtual QString CurrentIPAddress() { return GetLocalIPAddress(); }
    virtual QString CurrentMACAddress() { return GetMACAddress(); }
};
