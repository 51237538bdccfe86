// File downloads: temporary file beside the target, folder creation, once-a-second progress, a
// stall limit instead of a time limit, and packages continued where a cut download stopped.
#pragma once

#include "Transfer.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace vtHttp
{

// Longest folder, file name or path a download accepts, in UTF-16 units.
const std::size_t kMaxPathUnits = 259;

struct SDownloadPaths
{
    std::string target;
    std::string temporary;  // target + ".tmp"
    std::string resumeInfo; // temporary + ".resume": what a kept partial download continues against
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

// The server's word for one version of a file, so that a later request for the rest of it can be
// refused by the server (If-Range) when the file has changed meanwhile.
struct SResumeInfo
{
    std::string validator; // a strong ETag, or else a Last-Modified date
    bool bEtag = false;
    int64_t length = 0; // of the whole file
};

// From a whole answer's ETag, Last-Modified and length. False when nothing can be checked against
// later: no strong ETag and no date, an unknown or zero length, or a value unfit for a header line.
bool MakeResumeInfo(const std::string& etag, const std::string& lastModified, int64_t length,
                    SResumeInfo& info);
// The text kept beside a partial download, and its reading (false for anything MakeResumeInfo
// would not have made).
std::string FormatResumeInfo(const SResumeInfo& info);
bool ParseResumeInfo(const std::string& text, SResumeInfo& info);

// "bytes first-last/total" of a 206 answer; false for another form or an unknown total.
bool ParseContentRange(const std::string& value, int64_t& first, int64_t& last, int64_t& total);

struct SDownloadRules
{
    bool accept226 = false;
    // A failed or cut transfer keeps its partial file where the server named a validator, and the
    // next download to the same target asks only for the rest.
    bool resumable = false;
};

// Runs one download. Result: 0, the libcurl code of a failed transfer (28 once nothing arrived for
// settings.stallSeconds), or the status that was not accepted (200, and 226 when accept226). The
// target is replaced only on success.
int PerformDownload(const std::string& url, const SDownloadPaths& paths, const STransferSettings& settings,
                    const std::atomic<bool>& closing, IVTProgressSink& sink, const SDownloadRules& rules);

} // namespace vtHttp
