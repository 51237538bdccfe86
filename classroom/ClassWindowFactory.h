#pragma once

// The lesson window of a class manager, wired to it: made by the program's lesson module at the
// first need, or linked in (the tests). Null when the module cannot be loaded.

#include <QtGlobal>

class CClassManager;
class QObject;

QObject* CreateClassWindow(CClassManager* pManager);

// The lesson module's one entry point.
extern "C" Q_DECL_EXPORT QObject* quillon_lesson_create_window(CClassManager* pManager);
