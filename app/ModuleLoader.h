#pragma once

// Parts of the program kept out of its start-up (the lesson window, the media engine) are modules
// in the program's own folder, loaded at their first need. A module resolves the program's own
// code from the program itself, so each singleton of the program exists once.

#include <QString>

// The entry point `entry` of the module `fileName` in `folder`, loaded with every symbol resolved
// now and never unloaded; null, with a log line naming the feature and why, when it cannot be
// loaded or lacks the entry.
void* ResolveModuleEntry(const QString& folder, const QString& fileName, const char* entry,
                         const char* feature);

// The same in the program's own folder.
void* ResolveProgramModuleEntry(const QString& fileName, const char* entry, const char* feature);
