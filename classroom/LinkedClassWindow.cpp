// The lesson window linked into the program that uses it.

#include "ClassWindowFactory.h"

QObject* CreateClassWindow(CClassManager* pManager)
{
    return quillon_lesson_create_window(pManager);
}
