// File downloads: temporary file beside the target, folder creation, once-a-second progress.
#pragma once

#include "Transfer.h"

#include <atomic>
#include <string>

namespace vtHttp
{

// Longest folder, file name or path a download accepts, in UTF-16 units.
const std::size_t kMaxPathUnits = 259;

struct SDownloadPaths
{
    std::string target;
    std::string temporary; // target + ".tmp"
};

// Builds the target and temporary paths. An empty folder means programFolder + "download/" + the
// URL's file name; an empty fileName means the URL's file name (the text after its last "/" or
// "\", query included). Returns false for a path over the limit or a name that is not a plain
// file name inside the folder.
bool MakeDownloadPaths(const std::string& url, const std::wstring& folder, const std::wstring& fileName,
                       const std::string& programFolder, SDownloadPaths& paths);

// Creates every missing folder along path (each prefix ending in "/", except a leading "/").
void CreateFoldersOf(const std::string& path);

struct SProgressTexts
{
    std::string speed;      // "%.2f %s/s" with B, KB, MB or G
    std::string remainTime; // "%02d:%02d:%02d", empty when speed is 0
    std::string percent;    // "%d", empty when speed is 0
};

SProgressTexts FormatProgress(double bytesPerSecond, double total, double downloaded);

// Where a download's progress goes; implemented by the service object.
class IVTProgressSink
{
public:
    virtual bool HasReceiver() = 0;
    virtual void Report(const SProgressTexts& texts, double dltotal, double dlnow, double ultotal,
                        double ulnow) = 0;

protected:
    ~IVTProgressSink() = default;
};

// Runs one download. Result: 0, the libcurl code of a failed transfer, or the status that was not
// accepted (200, and 226 when accept226). The target is replaced only on success.
int PerformDownload(const std::string& url, const SDownloadPaths& paths, const STransferSettings& settings,
                    const std::atomic<bool>& closing, IVTProgressSink& sink, bool accept226);

} // namespace vtHttp
