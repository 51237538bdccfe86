#include "Download.h"

#include "Text.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace vtHttp
{
namespace
{

using Clock = std::chrono::steady_clock;

const long kDownloadBufferBytes = 512 * 1024;
// Longest validator kept; real ones are a few dozen characters.
const std::size_t kMaxValidatorBytes = 256;

struct SFileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, SFileCloser>;

// Where the body of the answer now arriving goes.
enum class EBody
{
    Undecided, // no byte yet
    ToFile,
    Discard, // an answer that is not the file (an error page): the partial file stays as it was
    Refused, // a 206 that does not continue the partial file: ends the transfer
};

// The headers of the answer now arriving; a redirect or an interim answer starts them again.
struct SAnswerHeaders
{
    std::string etag;
    std::string lastModified;
    std::string contentRange;
};

struct SDownloadContext
{
    const std::atomic<bool>* closing = nullptr;
    const SDownloadPaths* paths = nullptr;
    const SDownloadRules* rules = nullptr;
    CURL* transfer = nullptr;
    int64_t resumeFrom = 0;            // bytes of the partial file asked to be continued, 0 for none
    const SResumeInfo* kept = nullptr; // what those bytes are checked against
    SAnswerHeaders headers;
    EBody body = EBody::Undecided;
    bool appended = false;     // the answer continues the partial file
    bool partialValid = false; // the file on disk and the kept information belong together
    FilePtr file;
};

struct SProgressContext
{
    const std::atomic<bool>* closing = nullptr;
    IVTProgressSink* sink = nullptr;
    int64_t lastReport = 0;
    CURL* transfer = nullptr;
    const SDownloadContext* download = nullptr;
    Clock::duration stallLimit{};
    curl_off_t lastBytes = 0;
    Clock::time_point lastChange;
    bool stalled = false;
};

bool IsHeaderSafe(const std::string& value)
{
    if (value.empty() || value.size() > kMaxValidatorBytes)
    {
        return false;
    }
    for (const unsigned char c : value)
    {
        if (c < 0x20 || c > 0x7E)
        {
            return false;
        }
    }
    return true;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
    {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool NameIs(const std::string& line, std::size_t colon, const char* name)
{
    const std::size_t length = std::strlen(name);
    return colon == length && strncasecmp(line.c_str(), name, length) == 0;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user)
{
    auto* context = static_cast<SDownloadContext*>(user);
    const std::string line(data, size * count);
    if (line.compare(0, 5, "HTTP/") == 0)
    {
        // A further answer (after a redirect): its body is judged afresh.
        context->headers = SAnswerHeaders();
        if (context->body == EBody::Discard)
        {
            context->body = EBody::Undecided;
        }
        return size * count;
    }
    const auto colon = line.find(':');
    if (colon != std::string::npos)
    {
        const std::string value = Trimmed(line.substr(colon + 1));
        if (NameIs(line, colon, "etag"))
        {
            context->headers.etag = value;
        }
        else if (NameIs(line, colon, "last-modified"))
        {
            context->headers.lastModified = value;
        }
        else if (NameIs(line, colon, "content-range"))
        {
            context->headers.contentRange = value;
        }
    }
    return size * count;
}

// A 206 continues the partial file only when it starts where the file ends, names the same whole
// length and, where it names a validator, the same one.
bool ContinuesPartial(const SDownloadContext& context)
{
    int64_t first = 0;
    int64_t last = 0;
    int64_t total = 0;
    if (!ParseContentRange(context.headers.contentRange, first, last, total) || first != context.resumeFrom ||
        total != context.kept->length || last != total - 1)
    {
        return false;
    }
    const std::string& named = context.kept->bEtag ? context.headers.etag : context.headers.lastModified;
    return named.empty() || named == context.kept->validator;
}

void DecideBody(SDownloadContext& context)
{
    long status = 0;
    curl_easy_getinfo(context.transfer, CURLINFO_RESPONSE_CODE, &status);
    if (context.resumeFrom > 0 && status == 206)
    {
        context.appended = ContinuesPartial(context);
        context.body = context.appended ? EBody::ToFile : EBody::Refused;
        return;
    }
    if (status != 200 && !(context.rules->accept226 && status == 226))
    {
        context.body = EBody::Discard;
        return;
    }
    // A whole answer (also one to a request for the rest): the file starts again from its first byte.
    context.body = EBody::ToFile;
    context.partialValid = false;
}

// Keeps the whole answer's validator beside the file it is being written to, so a cut transfer can
// be continued; without one the file is not worth keeping.
void KeepResumeInfo(SDownloadContext& context)
{
    curl_off_t length = -1;
    curl_easy_getinfo(context.transfer, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    SResumeInfo info;
    if (MakeResumeInfo(context.headers.etag, context.headers.lastModified, length, info))
    {
        std::ofstream out(context.paths->resumeInfo, std::ios::binary | std::ios::trunc);
        out << FormatResumeInfo(info);
        out.close();
        context.partialValid = static_cast<bool>(out);
    }
    if (!context.partialValid)
    {
        std::remove(context.paths->resumeInfo.c_str());
    }
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user)
{
    auto* context = static_cast<SDownloadContext*>(user);
    if (context->closing->load())
    {
        return 0;
    }
    if (context->body == EBody::Undecided)
    {
        DecideBody(*context);
    }
    if (context->body == EBody::Discard)
    {
        return size * count;
    }
    if (context->body == EBody::Refused)
    {
        return 0;
    }
    if (!context->file)
    {
        context->file.reset(std::fopen(context->paths->temporary.c_str(), context->appended ? "ab" : "wb"));
        if (!context->file)
        {
            return 0;
        }
        if (!context->appended && context->rules->resumable)
        {
            KeepResumeInfo(*context);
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
    const Clock::time_point tick = Clock::now();
    if (dlnow != context->lastBytes)
    {
        context->lastBytes = dlnow;
        context->lastChange = tick;
    }
    else if (tick - context->lastChange >= context->stallLimit)
    {
        context->stalled = true;
        return 1;
    }
    // Before the first byte it is not known yet whether the answer continues the partial file, so
    // its length could not be told from the whole file's.
    if (dltotal == 0 || context->download->body == EBody::Undecided || !context->sink->HasReceiver() ||
        now - context->lastReport < 1)
    {
        return 0;
    }
    // A continued download counts from the share that was already there.
    const curl_off_t before = context->download->appended ? context->download->resumeFrom : 0;
    curl_off_t speed = 0;
    curl_easy_getinfo(context->transfer, CURLINFO_SPEED_DOWNLOAD_T, &speed);
    const double total = static_cast<double>(dltotal + before);
    const double downloaded = static_cast<double>(dlnow + before);
    const SProgressTexts texts = FormatProgress(static_cast<double>(speed), total, downloaded);
    context->lastReport = now;
    context->sink->Report(texts, total, downloaded, static_cast<double>(ultotal), static_cast<double>(ulnow));
    return 0;
}

int64_t FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

void RemovePartial(const SDownloadPaths& paths)
{
    std::remove(paths.temporary.c_str());
    std::remove(paths.resumeInfo.c_str());
}

// The bytes of a kept partial download that the next request may continue; 0 (and nothing left
// on disk) when there is none or it cannot be checked.
int64_t KeptPartial(const SDownloadPaths& paths, SResumeInfo& info)
{
    const int64_t size = FileSize(paths.temporary);
    std::ifstream in(paths.resumeInfo, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (size > 0 && ParseResumeInfo(text, info) && size < info.length)
    {
        return size;
    }
    RemovePartial(paths);
    return 0;
}

struct SAttempt
{
    int result = 0;
    bool restart = false; // the server cannot continue the partial file: ask again for all of it
};

SAttempt RunAttempt(const std::string& url, const SDownloadPaths& paths, const STransferSettings& settings,
                    const std::atomic<bool>& closing, IVTProgressSink& sink, const SDownloadRules& rules,
                    int64_t resumeFrom, const SResumeInfo& kept)
{
    SAttempt attempt;
    CCurlHolder holder;
    CURL* h = holder.Handle();
    if (h == nullptr || !ApplyCommonOptions(holder, url, settings))
    {
        attempt.result = CURLE_FAILED_INIT;
        return attempt;
    }
    const std::string range = std::to_string(resumeFrom) + "-";
    const std::string ifRange = "If-Range: " + kept.validator;
    if (resumeFrom > 0 &&
        (!holder.AddHeader(ifRange.c_str()) || curl_easy_setopt(h, CURLOPT_RANGE, range.c_str()) != CURLE_OK))
    {
        attempt.result = CURLE_OUT_OF_MEMORY;
        return attempt;
    }
    SDownloadContext download;
    download.closing = &closing;
    download.paths = &paths;
    download.rules = &rules;
    download.transfer = h;
    download.resumeFrom = resumeFrom;
    download.kept = &kept;
    download.partialValid = resumeFrom > 0;
    SProgressContext progress;
    progress.closing = &closing;
    progress.sink = &sink;
    progress.lastReport = static_cast<int64_t>(std::time(nullptr));
    progress.transfer = h;
    progress.download = &download;
    progress.stallLimit = std::chrono::seconds(settings.stallSeconds);
    progress.lastChange = Clock::now();
    curl_easy_setopt(h, CURLOPT_POST, 0L);
    // No limit for the whole transfer: only a stall ends a slow one.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings.stallSeconds);
    // Packages are tens of megabytes: larger reads mean fewer callbacks and writes.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &download);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
    CURLcode code = curl_easy_perform(h);
    if (progress.stalled && code == CURLE_ABORTED_BY_CALLBACK)
    {
        code = CURLE_OPERATION_TIMEDOUT;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    attempt.result = code != CURLE_OK ? static_cast<int>(code) : static_cast<int>(status);
    if (code == CURLE_OK &&
        (status == 200 || (rules.accept226 && status == 226) || (status == 206 && download.appended)))
    {
        attempt.result = 0;
    }
    attempt.restart = !closing.load() && resumeFrom > 0 &&
                      (download.body == EBody::Refused || (code == CURLE_OK && status == 416));

    const bool opened = static_cast<bool>(download.file);
    // A buffered write can still fail when the file is closed.
    if (opened && std::fclose(download.file.release()) != 0 && attempt.result == 0)
    {
        attempt.result = CURLE_WRITE_ERROR;
    }
    if (attempt.result == 0 && download.appended && FileSize(paths.temporary) != kept.length)
    {
        // The pieces do not add up to the file the server named: nothing of it can be trusted.
        attempt.result = CURLE_PARTIAL_FILE;
        download.partialValid = false;
    }
    if (attempt.result != 0)
    {
        if (!rules.resumable || !download.partialValid || FileSize(paths.temporary) <= 0)
        {
            RemovePartial(paths);
        }
        return attempt;
    }
    std::remove(paths.resumeInfo.c_str());
    if (!opened)
    {
        // An empty whole answer: nothing to replace the target with, and no partial file to keep.
        std::remove(paths.temporary.c_str());
        return attempt;
    }
    if (std::rename(paths.temporary.c_str(), paths.target.c_str()) != 0)
    {
        // The old target stays as it was; report the failed replacement.
        std::remove(paths.temporary.c_str());
        attempt.result = CURLE_WRITE_ERROR;
    }
    return attempt;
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
    built.resumeInfo = built.temporary + ".resume";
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

bool MakeResumeInfo(const std::string& etag, const std::string& lastModified, int64_t length,
                    SResumeInfo& info)
{
    if (length <= 0)
    {
        return false;
    }
    // A weak ETag ("W/...") may not be sent as If-Range.
    const bool strongEtag = etag.size() >= 2 && etag.front() == '"' && etag.back() == '"';
    SResumeInfo made;
    made.bEtag = strongEtag && IsHeaderSafe(etag);
    made.validator = made.bEtag ? etag : lastModified;
    made.length = length;
    if (!IsHeaderSafe(made.validator))
    {
        return false;
    }
    info = made;
    return true;
}

std::string FormatResumeInfo(const SResumeInfo& info)
{
    return "length " + std::to_string(info.length) + "\n" + (info.bEtag ? "etag " : "last-modified ") +
           info.validator + "\n";
}

bool ParseResumeInfo(const std::string& text, SResumeInfo& info)
{
    std::istringstream in(text);
    std::string lengthLine;
    std::string validatorLine;
    std::string rest;
    if (!std::getline(in, lengthLine) || !std::getline(in, validatorLine) || std::getline(in, rest) ||
        lengthLine.compare(0, 7, "length ") != 0)
    {
        return false;
    }
    const std::string digits = lengthLine.substr(7);
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
    {
        return false;
    }
    const int64_t length = std::stoll(digits);
    if (validatorLine.compare(0, 5, "etag ") == 0)
    {
        return MakeResumeInfo(validatorLine.substr(5), std::string(), length, info) && info.bEtag;
    }
    if (validatorLine.compare(0, 14, "last-modified ") == 0)
    {
        return MakeResumeInfo(std::string(), validatorLine.substr(14), length, info);
    }
    return false;
}

bool ParseContentRange(const std::string& value, int64_t& first, int64_t& last, int64_t& total)
{
    long long a = 0;
    long long b = 0;
    long long t = 0;
    int consumed = 0;
    if (std::sscanf(value.c_str(), "bytes %lld-%lld/%lld%n", &a, &b, &t, &consumed) != 3 ||
        static_cast<std::size_t>(consumed) != value.size() || a < 0 || b < a || t <= b)
    {
        return false;
    }
    first = a;
    last = b;
    total = t;
    return true;
}

int PerformDownload(const std::string& url, const SDownloadPaths& paths, const STransferSettings& settings,
                    const std::atomic<bool>& closing, IVTProgressSink& sink, const SDownloadRules& rules)
{
    CreateFoldersOf(paths.temporary);
    SResumeInfo kept;
    int64_t resumeFrom = rules.resumable ? KeptPartial(paths, kept) : 0;
    SAttempt attempt = RunAttempt(url, paths, settings, closing, sink, rules, resumeFrom, kept);
    if (attempt.restart)
    {
        RemovePartial(paths);
        attempt = RunAttempt(url, paths, settings, closing, sink, rules, 0, SResumeInfo());
    }
    return attempt.result;
}

} // namespace vtHttp
