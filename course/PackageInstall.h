#pragma once

// A downloaded package lands beside the one in use and replaces it only once it is known whole.

#include <QString>

// Where the download of packagePath is written first.
QString StagedPackagePath(const QString& packagePath);

// Moves the staged download over packagePath when it matches md5 (or when there is no md5 to check
// against); otherwise removes it and keeps the previous package. With nothing staged (an empty
// answer) the package is whatever lies at packagePath. True when packagePath is then ready.
bool InstallStagedPackage(const QString& packagePath, const QString& md5);
