/*
 * Builds a full path from folder and file name, loads that library and looks up one symbol in it
 * by name. The program-folder variant only supplies the application's directory and hands over to
 * the general one.
 */
#include "ModuleLoader.h"

#include "LogQt.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

void* ResolveModuleEntry(const QString& folder, const QString& fileName, const char* entry,
                         const char* feature)
{
    const QString path = QDir(folder).filePath(fileName);
    // Never unloaded: the module's objects live as long as the program.
    auto* pLibrary = new QLibrary(path);
    pLibrary->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!pLibrary->load())
    {
        QLOG(2) << "ModuleLoader: " << feature << " unavailable, module not loaded"
                << "\nPath " << path << "\nError " << pLibrary->errorString();
        // Nothing was loaded, so only the wrapper object goes, after its error text has been
        // logged.
        delete pLibrary;
        return nullptr;
    }
    void* pEntry = reinterpret_cast<void*>(pLibrary->resolve(entry));
    // A missing entry leaves the library loaded; the null simply passes through to the caller.
    if (pEntry == nullptr)
    {
        QLOG(2) << "ModuleLoader: " << feature << " unavailable, module has no entry"
                << "\nPath " << path << "\nEntry " << entry;
    }
    return pEntry;
}

void* ResolveProgramModuleEntry(const QString& fileName, const char* entry, const char* feature)
{
    return ResolveModuleEntry(QCoreApplication::applicationDirPath(), fileName, entry, feature);
}
