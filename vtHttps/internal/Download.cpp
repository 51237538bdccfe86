#include "Download.h"

#include "Text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

namespace vtHttp
{
namespace
{

const long kDownloadBufferBytes = 512 * 1024;

struct SFileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, SFileCloser>;

struct SDownloadContext
{
    const std::atomic<bool>* closing;
    const std::string* temporaryPath;
    FilePtr file;
};

struct SProgressContext
{
    const std::atomic<bool>* closing;
    IVTProgressSink* sink;
    int64_t lastReport;
    CURL* transfer;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* user)
{
    auto* context = static_cast<SDownloadContext*>(user);
    if (context->closing->load())
    {
        return 0;
    }
    if (!context->file)
    {
        context->file.reset(std::fopen(context->temporaryPath->c_str(), "wb"));
        if (!context->file)
        {
            return 0;
        }
    }
    return std::fwrite(data, size, count, context->file.get()) * size;
}

int ReportProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto* context = static_cast<SProgressContext*>(user);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (context->closing->load())
    {
        return 1;
    }
    if (dltotal == 0 || !context->sink->HasReceiver() || now - context->lastReport < 1)
    {
        return 0;
    }
    curl_off_t speed = 0;
    curl_easy_getinfo(context->transfer, CURLINFO_SPEED_DOWNLOAD_T, &speed);
    const SProgressTexts texts =
        FormatProgress(static_cast<double>(speed), static_cast<double>(dltotal), static_cast<double>(dlnow));
    context->lastReport = now;
    context->sink->Report(texts, static_cast<double>(dltotal), static_cast<double>(dlnow),
                          static_cast<double>(ultotal), static_cast<double>(ulnow));
    return 0;
}

bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

bool MakeDownloadPaths(const std::string& url, const std::wstring& folder, const std::wstring& fileName,
                       const std::string& programFolder, SDownloadPaths& paths)
{
    const auto lastSeparator = url.find_last_of("/\\");
    const std::string urlName = lastSeparator == std::string::npos ? url : url.substr(lastSeparator + 1);
    if (Utf16Length(folder) > kMaxPathUnits || Utf16Length(fileName) > kMaxPathUnits)
    {
        return false;
    }
    std::string folderPath = folder.empty() ? programFolder + "download/" + urlName : WideToUtf8(folder);
    if (folder.empty() && (programFolder.empty() || !IsPlainFileName(urlName)))
    {
        return false;
    }
    if (!folderPath.empty() && folderPath.back() == '/')
    {
        folderPath.pop_back();
    }
    folderPath += '/';
    const std::string name = fileName.empty() ? urlName : WideToUtf8(fileName);
    if (!IsPlainFileName(name))
    {
        return false;
    }
    SDownloadPaths built;
    built.target = folderPath + name;
    built.temporary = built.target + ".tmp";
    if (Utf16Length(Utf8ToWide(built.temporary)) > kMaxPathUnits)
    {
        return false;
    }
    paths = built;
    return true;
}

void CreateFoldersOf(const std::string& path)
{
    for (auto pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
    {
        const std::string prefix = path.substr(0, pos + 1);
        struct stat st;
        if (stat(prefix.c_str(), &st) != 0)
        {
            mkdir(prefix.c_str(), 0777);
        }
    }
}

SProgressTexts FormatProgress(double bytesPerSecond, double total, double downloaded)
{
    SProgressTexts texts;
    char buffer[100];
    if (bytesPerSecond != 0)
    {
        std::snprintf(buffer, sizeof(buffer), "%d", static_cast<int>(downloaded / total * 100));
        texts.percent = buffer;
        double remain = (total - downloaded) / bytesPerSecond;
        const int hours = static_cast<int>(remain / 3600);
        remain -= hours * 3600.0;
        const int minutes = static_cast<int>(remain / 60);
        const int seconds = static_cast<int>(remain - minutes * 60.0);
        std::snprintf(buffer, sizeof(buffer), "%02d:%02d:%02d", hours, minutes, seconds);
        texts.remainTime = buffer;
    }
    const char* unit = "B";
    double speed = bytesPerSecond;
    if (speed > 1073741824.0)
    {
        unit = "G";
        speed /= 1073741824.0;
    }
    else if (speed > 1048576.0)
    {
        unit = "MB";
        speed /= 1048576.0;
    }
    else if (speed > 1024.0)
    {
        unit = "KB";
        speed /= 1024.0;
    }
    std::snprintf(buffer, sizeof(buffer), "%.2f %s/s", speed, unit);
    texts.speed = buffer;
    return texts;
}

int PerformDownload(const std::string& url, const SDownloadPaths& paths, const STransferSettings& settings,
                    const std::atomic<bool>& closing, IVTProgressSink& sink, bool accept226)
{
    CreateFoldersOf(paths.temporary);
    CCurlHolder holder;
    CURL* h = holder.Handle();
    if (h == nullptr || !ApplyCommonOptions(holder, url, settings))
    {
        return CURLE_FAILED_INIT;
    }
    SDownloadContext download{&closing, &paths.temporary, nullptr};
    SProgressContext progress{&closing, &sink, static_cast<int64_t>(std::time(nullptr)), h};
    curl_easy_setopt(h, CURLOPT_POST, 0L);
    // Packages are tens of megabytes: larger reads mean fewer callbacks and writes.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
    int result = TransferResult(curl_easy_perform(h), h, accept226);

    const bool opened = static_cast<bool>(download.file);
    // A buffered write can still fail when the file is closed.
    if (opened && std::fclose(download.file.release()) != 0 && result == 0)
    {
        result = CURLE_WRITE_ERROR;
    }
    if (result != 0)
    {
        std::remove(paths.temporary.c_str());
        return result;
    }
    if (opened && std::rename(paths.temporary.c_str(), paths.target.c_str()) != 0)
    {
        // The old target stays as it was; report the failed replacement.
        std::remove(paths.temporary.c_str());
        return CURLE_WRITE_ERROR;
    }
    return 0;
}

} // namespace vtHttp
