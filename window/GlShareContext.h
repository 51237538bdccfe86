#pragma once

// The GL context that the scenes' layers and the browser view share (Qt's AA_ShareOpenGLContexts).
// Qt makes it in the application object's constructor, where with software GL it is most of the
// constructor: the driver is loaded and its screen set up. Here it is made on a thread of its own
// while the program makes its windows and loads its scenes, and is Qt's shared context as before
// by the time any window shows.
namespace GlShareContext
{
// Before the application object, after AA_ShareOpenGLContexts is set: the context (not yet made)
// takes the place of the one Qt would make there.
void Reserve();

// Right after the application object is made: starts the thread, which first asks Qt whether GL
// may draw on threads (Qt's own check, with a context of its own; not with software GL only,
// which Qt lets draw on threads) and then makes the shared context. Until it is made, the first
// window's show waits for it. holdMs holds the thread that long before it makes the context (for
// tests: a window shown meanwhile).
void StartMaking(int holdMs = 0);

// Before the first scene window is made (the scene graph asks the same question as it starts):
// waits for Qt's answer where the thread asks for it.
void WaitForThreadCheck();

// Waits until the context is made (at once when it is, or when StartMaking never ran).
void WaitUntilMade();

// Whether the shared context is made and valid.
bool IsValid();
} // namespace GlShareContext
