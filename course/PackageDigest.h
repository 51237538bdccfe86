#pragma once

// MD5 of a courseware package file, for the check against the service's digest.

#include <QString>

// 32 lower-case hexadecimal characters, or an empty text when the file cannot be opened.
QString ComputeFileMD5(const QString& filePath);

// True when the file's digest equals md5, whatever the letter case of md5. Logs the verdict.
bool IsPackageFileMatchedMD5(const QString& filePath, const QString& md5);
