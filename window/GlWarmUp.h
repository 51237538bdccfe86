#pragma once

#include <QString>

// With software GL (Mesa's llvmpipe) every shader variant of the first frame is compiled by LLVM
// on the render thread unless Mesa's on-disk shader cache already holds it, and Qt draws one
// frame at a time in a process on llvmpipe: a new user's first frame waits for half a second of
// compiling. The warm-up draws the scene graph's materials in helper processes of their own
// (hidden windows, never shown) while the program starts, so that its first frame finds them in
// Mesa's cache.
namespace GlWarmUp
{
// First thing in main(), before any thread or window exists: unless Mesa's shader cache is
// filled or off, starts the helpers (forks of this process, each drawing one scene and ending)
// and prints one line saying which. Never waits for them.
void Start();

// Mesa's shader cache folder as the environment names it (XDG_CACHE_HOME and the rest); empty
// when the cache is switched off.
QString MesaCacheFolder();

// Whether a shader cache folder already holds compiled shaders.
bool CacheFilled(const QString& folder);

// The scenes, one a helper.
int SceneCount();

// What a helper does, in a process with a QGuiApplication: draws scene `index` once into a
// hidden window. False, with the reason in `why`, where no GL context, surface or scene can be
// made.
bool DrawScene(int index, QString* why);
} // namespace GlWarmUp
