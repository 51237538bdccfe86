#pragma once

// Unpacking of courseware packages (and the other archive kinds the engine knows).

#include <string>

// Told the full path of every item just before it is written.
class IArchiveItemObserver
{
public:
    virtual void OnArchiveItem(const std::wstring& fullPath) = 0;

protected:
    ~IArchiveItemObserver() = default;
};

// Blocks until every item of archivePath is written below outFolder. The format comes from the
// extension (.7z, .rar, .zip/.apk/.jar, .tar, any letter case); outFolder is created when missing
// (one level: its parent must exist). Items that would land outside outFolder (absolute paths, "..",
// links pointing out) and encrypted items fail the whole call, and so do items that together expand
// past limitBytes or a file larger than the free space. Diagnostics go to stderr and the log.
bool ExtractArchive(const std::wstring& archivePath, const std::wstring& outFolder,
                    IArchiveItemObserver* observer, unsigned long long limitBytes);

// The same with the limit of the program's settings (ExtractLimit.h).
bool ExtractArchive(const std::wstring& archivePath, const std::wstring& outFolder,
                    IArchiveItemObserver* observer = nullptr);
