/*
 * Reads the Caps Lock state and probes whether a hot key is free, each over its own short-lived X
 * connection. A probe turns the virtual-key code into a keysym and then a keycode, grabs it, and
 * learns the outcome from a flag set in the error handler. Both flag and handler are process-wide,
 * so probes must not overlap between threads.
 */
#include "X11Keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <memory>

namespace
{
struct DisplayCloser
{
    void operator()(Display* pDisplay) const { XCloseDisplay(pDisplay); }
};
using DisplayHolder = std::unique_ptr<Display, DisplayCloser>;

bool g_bGrabRefused = false;

// Stands in for Xlib's default handler, which would end the process. BadAccess is how the server
// reports a combination that another client has grabbed.
int RecordGrabError(Display*, XErrorEvent* pEvent)
{
    if (pEvent->error_code == BadAccess)
    {
        g_bGrabRefused = true;
    }
    return 0;
}

// Contiguous ranges are mapped by offset: 67 gives XK_a + 2, which is XK_c, and 116 gives XK_F1 +
// 4, which is XK_F5. A code with no counterpart here yields NoSymbol, which callers must check.
KeySym VirtualKeyToKeySym(unsigned int nKey)
{
    if (nKey >= 65 && nKey <= 90)
    {
        return XK_a + (nKey - 65);
    }
    if (nKey >= 48 && nKey <= 57)
    {
        return XK_0 + (nKey - 48);
    }
    if (nKey >= 96 && nKey <= 105)
    {
        return XK_KP_0 + (nKey - 96);
    }
    if (nKey >= 112 && nKey <= 135)
    {
        return XK_F1 + (nKey - 112);
    }
    switch (nKey)
    {
    case 8:
        return XK_BackSpace;
    case 9:
        return XK_Tab;
    case 12:
        return XK_Clear;
    case 13:
        return XK_Return;
    case 16:
        return XK_Shift_L;
    case 17:
        return XK_Control_L;
    case 18:
        return XK_Alt_L;
    case 19:
        return XK_Pause;
    case 20:
        return XK_Caps_Lock;
    case 27:
        return XK_Escape;
    case 32:
        return XK_space;
    case 33:
        return XK_Prior;
    case 34:
        return XK_Next;
    case 35:
        return XK_End;
    case 36:
        return XK_Home;
    case 37:
        return XK_Left;
    case 38:
        return XK_Up;
    case 39:
        return XK_Right;
    case 40:
        return XK_Down;
    case 41:
        return XK_Select;
    case 44:
        return XK_Print;
    case 45:
        return XK_Insert;
    case 46:
        return XK_Delete;
    case 47:
        return XK_Help;
    case 91:
        return XK_Super_L;
    case 106:
        return XK_KP_Multiply;
    case 107:
        return XK_KP_Add;
    case 109:
        return XK_KP_Subtract;
    case 110:
        return XK_KP_Decimal;
    case 111:
        return XK_KP_Divide;
    case 144:
        return XK_Num_Lock;
    case 145:
        return XK_Scroll_Lock;
    case 186:
        return XK_semicolon;
    case 187:
        return XK_equal;
    case 188:
        return XK_comma;
    case 192:
        return XK_grave;
    case 219:
        return XK_bracketleft;
    case 220:
        return XK_backslash;
    case 221:
        return XK_bracketright;
    default:
        return NoSymbol;
    }
}
} // namespace

namespace x11keyboard
{
bool CapsLockOn()
{
    DisplayHolder display(XOpenDisplay(nullptr));
    if (!display)
    {
        return false;
    }
    unsigned int nState = 0;
    if (XkbGetIndicatorState(display.get(), XkbUseCoreKbd, &nState) != Success)
    {
        return false;
    }
    // Bit 0 is the first keyboard indicator, Caps Lock in standard keymaps; a state of 3 therefore
    // counts as on.
    return (nState & 1u) != 0;
}

bool TryGlobalHotKey(unsigned int nModifierFlags, unsigned int nVirtualKey)
{
    const KeySym keySym = VirtualKeyToKeySym(nVirtualKey);
    if (keySym == NoSymbol)
    {
        return false;
    }
    DisplayHolder display(XOpenDisplay(nullptr));
    if (!display)
    {
        return false;
    }
    // Zero means that no key of the current keymap produces this keysym.
    const KeyCode keyCode = XKeysymToKeycode(display.get(), keySym);
    if (keyCode == 0)
    {
        return false;
    }
    // The flags combine: 3 becomes Mod1Mask | ControlMask.
    unsigned int nMask = 0;
    nMask |= (nModifierFlags & 1u) ? Mod1Mask : 0;
    nMask |= (nModifierFlags & 2u) ? ControlMask : 0;
    nMask |= (nModifierFlags & 4u) ? ShiftMask : 0;
    nMask |= (nModifierFlags & 8u) ? Mod4Mask : 0;

    const Window root = DefaultRootWindow(display.get());
    // Cleared for each probe, or an earlier refusal would count against this one.
    g_bGrabRefused = false;
    XErrorHandler previous = XSetErrorHandler(RecordGrabError);
    XGrabKey(display.get(), keyCode, nMask, root, False, GrabModeAsync, GrabModeAsync);
    // XGrabKey only queues the request. XSync waits until the server has handled it, so a refusal
    // has reached the handler before the flag is read.
    XSync(display.get(), False);
    const bool bGranted = !g_bGrabRefused;
    XUngrabKey(display.get(), keyCode, nMask, root);
    // Finishes the release while the own handler is still installed, so that a late error does not
    // reach the previous one.
    XSync(display.get(), False);
    XSetErrorHandler(previous);
    return bGranted;
}
} // namespace x11keyboard
