#pragma once

// The X11 side of the keyboard helpers; every function is harmless without an X display.
namespace x11keyboard
{
bool CapsLockOn();
// Grabs the key combination on the root window and releases it at once; true when the
// grab was granted (no other client holds it). Flags: Alt 1, Ctrl 2, Shift 4, Win 8.
bool TryGlobalHotKey(unsigned int nModifierFlags, unsigned int nVirtualKey);
} // namespace x11keyboard
