// Items are written by a writer of our own rather than libarchive's archive_write_disk. Tried with
// its secure flags (symlinks, "..", times, permissions) and our link checks on top, it unpacked the
// 200 MiB bench package in 1.11-1.15 x the time of bsdtar -x, against 0.88-0.93 x for this writer:
// it walks every item's path by name again, where this writer keeps each folder open (O_NOFOLLOW)
// and writes relative to it. Links still need our own checks either way (a hard link to a symlink,
// chains of symlinks).
#include "ArchiveExtract.h"

#include "ExtractLimit.h"
#include "LogQt.h"

#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

namespace
{
const char kNoFormat[] = "Can not get class object";
const char kNoArchiveFile[] = "Can not open archive file";
const char kNoArchive[] = "Can not open archive";
const char kNoFolder[] = "Can not CreateDirectory";
const char kExtractError[] = "Extract Error";

// The engine's diagnostics: the system's debug stream here is stderr.
void Diagnose(const char* text)
{
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    QLOG(2) << "ExtractArchive: " << text;
}

enum class EFormat
{
    None,
    SevenZip,
    Rar,
    Zip,
    Tar
};

EFormat FormatOf(const QString& archivePath)
{
    const QString fileName = archivePath.mid(archivePath.lastIndexOf('/') + 1);
    const int dot = fileName.lastIndexOf('.');
    if (dot < 0)
    {
        return EFormat::None;
    }
    const QString ext = fileName.mid(dot).toLower();
    if (ext == ".7z")
    {
        return EFormat::SevenZip;
    }
    if (ext == ".rar")
    {
        return EFormat::Rar;
    }
    if (ext == ".zip" || ext == ".apk" || ext == ".jar")
    {
        return EFormat::Zip;
    }
    if (ext == ".tar")
    {
        return EFormat::Tar;
    }
    return EFormat::None;
}

void EnableFormat(archive* a, EFormat format)
{
    switch (format)
    {
    case EFormat::SevenZip:
        archive_read_support_format_7zip(a);
        break;
    case EFormat::Rar:
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
        break;
    case EFormat::Zip:
        // The central directory is the truth for a file on disk (streamed local headers can lie).
        archive_read_support_format_zip_seekable(a);
        break;
    case EFormat::Tar:
        archive_read_support_format_tar(a);
        break;
    case EFormat::None:
        break;
    }
}

struct ArchiveFree
{
    void operator()(archive* a) const { archive_read_free(a); }
};

class CFd
{
public:
    explicit CFd(int fd = -1) : m_nFd(fd) {}
    ~CFd() { Reset(); }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_nFd; }
    void Reset(int fd = -1)
    {
        if (m_nFd >= 0)
        {
            ::close(m_nFd);
        }
        m_nFd = fd;
    }
    int Release()
    {
        const int fd = m_nFd;
        m_nFd = -1;
        return fd;
    }

private:
    int m_nFd;
};

// Splits an item path into its components. False for a path that would leave the output folder
// (absolute, or with a ".." component).
bool SplitItemPath(const std::string& path, std::vector<std::string>& parts)
{
    parts.clear();
    if (!path.empty() && path.front() == '/')
    {
        return false;
    }
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
        {
            end = path.size();
        }
        const std::string part = path.substr(start, end - start);
        if (part == "..")
        {
            return false;
        }
        if (!part.empty() && part != ".")
        {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

std::string JoinParts(const std::vector<std::string>& parts, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0)
        {
            text += '/';
        }
        text += parts[i];
    }
    return text;
}

// A link target resolved from the link's own folder must stay inside the output folder.
bool LinkTargetStaysInside(const std::vector<std::string>& linkParts, const std::string& target)
{
    if (target.empty() || target.front() == '/')
    {
        return false;
    }
    std::vector<std::string> resolved(linkParts.begin(), linkParts.end() - 1);
    size_t start = 0;
    while (start <= target.size())
    {
        size_t end = target.find('/', start);
        if (end == std::string::npos)
        {
            end = target.size();
        }
        const std::string part = target.substr(start, end - start);
        if (part == "..")
        {
            if (resolved.empty())
            {
                return false;
            }
            resolved.pop_back();
        }
        else if (!part.empty() && part != ".")
        {
            resolved.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

struct FolderFix
{
    std::string path;
    mode_t mode;
    bool hasTime;
    timespec mtime;
};

struct CreatedLink
{
    std::string path;
    std::string parent;
    std::string target;
};

// Writes items below one folder without ever following a link on the way: every folder is
// opened relative to its parent with O_NOFOLLOW, so neither a link from the archive nor one that
// was already there can carry a write outside.
class CFolderWriter
{
public:
    explicit CFolderWriter(int rootFd) : m_nRootFd(rootFd) {}
    ~CFolderWriter() { Forget(); }
    CFolderWriter(const CFolderWriter&) = delete;
    CFolderWriter& operator=(const CFolderWriter&) = delete;

    // A descriptor for the folder of the first `count` parts, creating missing folders. The writer
    // keeps it. Folders are never removed during an extraction, so a kept descriptor stays the
    // folder of its path.
    int OpenFolder(const std::vector<std::string>& parts, size_t count, bool create)
    {
        // Start below the deepest folder already open.
        size_t depth = count;
        int fd = m_nRootFd;
        std::string key = JoinParts(parts, count);
        while (depth > 0)
        {
            const auto found = m_folders.find(key);
            if (found != m_folders.end())
            {
                fd = found->second;
                break;
            }
            --depth;
            key.resize(depth == 0 ? 0 : key.rfind('/'));
        }
        if (depth == count)
        {
            return fd;
        }
        if (m_folders.size() + (count - depth) > kMaxOpenFolders)
        {
            Forget();
            return OpenFolder(parts, count, create);
        }
        for (size_t i = depth; i < count; ++i)
        {
            int next = ::openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && errno == ENOENT && create)
            {
                if (::mkdirat(fd, parts[i].c_str(), 0755) != 0 && errno != EEXIST)
                {
                    return -1;
                }
                next = ::openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (next < 0)
            {
                return -1;
            }
            key += (key.empty() ? "" : "/") + parts[i];
            m_folders.emplace(key, next);
            fd = next;
        }
        return fd;
    }

    // Removes whatever non-folder item holds the name, so a read-only file is replaced too.
    static bool ClearName(int folderFd, const std::string& name)
    {
        if (::unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT)
        {
            return true;
        }
        return false;
    }

private:
    static constexpr size_t kMaxOpenFolders = 256;

    void Forget()
    {
        for (const auto& folder : m_folders)
        {
            ::close(folder.second);
        }
        m_folders.clear();
    }

    int m_nRootFd;
    std::unordered_map<std::string, int> m_folders;
};

mode_t PermissionsOf(archive_entry* entry, mode_t fallback)
{
    // Permission bits only: set-id bits from a download are never applied.
    const mode_t mode = archive_entry_perm(entry) & 0777;
    return mode == 0 ? fallback : mode;
}

void ApplyTime(int fd, archive_entry* entry)
{
    if (!archive_entry_mtime_is_set(entry))
    {
        return;
    }
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = archive_entry_mtime(entry);
    times[1].tv_nsec = archive_entry_mtime_nsec(entry);
    ::futimens(fd, times);
}

class CExtraction
{
public:
    CExtraction(archive* a, int rootFd, const std::string& outFolder, IArchiveItemObserver* observer,
                unsigned long long limitBytes)
        : m_pArchive(a), m_writer(rootFd), m_sOutFolder(outFolder), m_pObserver(observer),
          m_nLimit(limitBytes)
    {
    }

    // Extracts from the item already read (null at the archive's end) to the last one.
    bool Run(archive_entry* entry)
    {
        bool ok = true;
        while (entry != nullptr)
        {
            if (!ExtractItem(entry))
            {
                ok = false;
                break;
            }
            const int r = archive_read_next_header(m_pArchive, &entry);
            if (r == ARCHIVE_EOF)
            {
                break;
            }
            if (r < ARCHIVE_WARN)
            {
                QLOG(2) << "ExtractArchive: "
                        << "\nHeader " << archive_error_string(m_pArchive);
                ok = false;
                break;
            }
        }
        FixFolders();
        if (!CheckLinks())
        {
            ok = false;
        }
        return ok;
    }

private:
    bool ExtractItem(archive_entry* entry)
    {
        const char* rawPath = archive_entry_pathname_utf8(entry);
        if (rawPath == nullptr)
        {
            rawPath = archive_entry_pathname(entry);
        }
        std::string path = rawPath == nullptr ? std::string() : std::string(rawPath);
        if (path.empty())
        {
            path = "[Content]";
        }
        std::vector<std::string> parts;
        if (!SplitItemPath(path, parts))
        {
            QLOG(2) << "ExtractArchive: refused item outside the folder"
                    << "\nPath " << path;
            return false;
        }
        if (archive_entry_is_encrypted(entry))
        {
            QLOG(2) << "ExtractArchive: encrypted item, no password"
                    << "\nPath " << path;
            return false;
        }
        const mode_t type = archive_entry_filetype(entry);
        const bool isFolder = type == AE_IFDIR;
        if (parts.empty())
        {
            // "./" names the output folder itself.
            return isFolder;
        }
        const std::string relative = JoinParts(parts, parts.size());
        if (m_pObserver != nullptr)
        {
            const std::string full = m_sOutFolder + "/" + relative;
            m_pObserver->OnArchiveItem(QString::fromUtf8(full.c_str()).toStdWString());
        }
        if (isFolder)
        {
            if (m_writer.OpenFolder(parts, parts.size(), true) < 0)
            {
                return Fail("folder", relative);
            }
            FolderFix fix{relative, PermissionsOf(entry, 0755), archive_entry_mtime_is_set(entry) != 0, {}};
            fix.mtime.tv_sec = archive_entry_mtime(entry);
            fix.mtime.tv_nsec = archive_entry_mtime_nsec(entry);
            m_folderFixes.push_back(fix);
            return true;
        }
        const int parentFd = m_writer.OpenFolder(parts, parts.size() - 1, true);
        if (parentFd < 0)
        {
            return Fail("parent folder", relative);
        }
        const std::string& name = parts.back();
        if (!CFolderWriter::ClearName(parentFd, name))
        {
            return Fail("replace", relative);
        }
        const char* hardlink = archive_entry_hardlink_utf8(entry);
        if (hardlink == nullptr)
        {
            hardlink = archive_entry_hardlink(entry);
        }
        if (hardlink != nullptr)
        {
            return WriteHardlink(parts, hardlink);
        }
        if (type == AE_IFLNK)
        {
            const char* target = archive_entry_symlink_utf8(entry);
            if (target == nullptr)
            {
                target = archive_entry_symlink(entry);
            }
            return WriteSymlink(parts, parentFd, target == nullptr ? std::string() : std::string(target));
        }
        if (type != AE_IFREG && type != 0)
        {
            // Devices, pipes and sockets are not courseware; nothing is created for them.
            QLOG(2) << "ExtractArchive: skipped special item"
                    << "\nPath " << relative;
            return true;
        }
        if (!HasRoomFor(entry, parentFd, relative))
        {
            return false;
        }
        return WriteFile(entry, parentFd, name, relative);
    }

    // The size an item announces must fit both the limit and the free space, before anything is written.
    bool HasRoomFor(archive_entry* entry, int parentFd, const std::string& relative)
    {
        if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) <= 0)
        {
            return true;
        }
        const unsigned long long size = static_cast<unsigned long long>(archive_entry_size(entry));
        if (!WithinLimit(size, relative))
        {
            return false;
        }
        struct statvfs fs;
        if (::fstatvfs(parentFd, &fs) == 0 &&
            size > static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize)
        {
            QLOG(2) << "ExtractArchive: refused item larger than the free space"
                    << "\nPath " << relative << "\nSize " << size << "\nFree "
                    << static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
            return false;
        }
        return true;
    }

    // itemBytes: how far the current item reaches; the items before it are counted in m_nExpanded.
    bool WithinLimit(unsigned long long itemBytes, const std::string& relative)
    {
        if (itemBytes <= m_nLimit && m_nExpanded <= m_nLimit - itemBytes)
        {
            return true;
        }
        QLOG(2) << "ExtractArchive: refused archive expanding past the limit"
                << "\nPath " << relative << "\nLimit " << m_nLimit;
        return false;
    }

    bool WriteFile(archive_entry* entry, int parentFd, const std::string& name, const std::string& relative)
    {
        CFd out(::openat(parentFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.Get() < 0)
        {
            return Fail("create", relative);
        }
        int64_t written = 0; // end of the data written
        int64_t end = 0;     // end of the item, a sparse tail included
        for (;;)
        {
            const void* buffer = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(m_pArchive, &buffer, &size, &offset);
            if (r == ARCHIVE_EOF)
            {
                break;
            }
            if (r < ARCHIVE_WARN)
            {
                // A data error of one item still leaves the item's file; only fatal errors stop.
                QLOG(2) << "ExtractArchive: "
                        << "\nData " << archive_error_string(m_pArchive) << "\nPath " << relative;
                if (r == ARCHIVE_FATAL || archive_entry_is_encrypted(entry))
                {
                    return false;
                }
                ++m_nFailedItems;
                break;
            }
            if (r == ARCHIVE_WARN)
            {
                ++m_nFailedItems;
            }
            if (offset < 0 || !WithinLimit(static_cast<unsigned long long>(offset) + size, relative))
            {
                return false;
            }
            const char* bytes = static_cast<const char*>(buffer);
            size_t done = 0;
            while (done < size)
            {
                const ssize_t n = ::pwrite(out.Get(), bytes + done, size - done, offset + done);
                if (n <= 0)
                {
                    return Fail("write", relative);
                }
                done += static_cast<size_t>(n);
            }
            end = std::max<int64_t>(end, offset + static_cast<int64_t>(size));
            if (size > 0)
            {
                written = std::max<int64_t>(written, offset + static_cast<int64_t>(size));
            }
        }
        if (written < end && ::ftruncate(out.Get(), end) != 0)
        {
            return Fail("size", relative);
        }
        m_nExpanded += static_cast<unsigned long long>(end);
        ::fchmod(out.Get(), PermissionsOf(entry, 0644));
        ApplyTime(out.Get(), entry);
        if (::close(out.Release()) != 0)
        {
            return Fail("close", relative);
        }
        return true;
    }

    bool WriteSymlink(const std::vector<std::string>& parts, int parentFd, const std::string& target)
    {
        const std::string relative = JoinParts(parts, parts.size());
        if (!LinkTargetStaysInside(parts, target))
        {
            QLOG(2) << "ExtractArchive: refused link pointing out"
                    << "\nPath " << relative << "\nTarget " << target;
            return false;
        }
        if (::symlinkat(target.c_str(), parentFd, parts.back().c_str()) != 0)
        {
            return Fail("link", relative);
        }
        m_links.push_back({relative, JoinParts(parts, parts.size() - 1), target});
        return true;
    }

    bool WriteHardlink(const std::vector<std::string>& parts, const std::string& target)
    {
        const std::string relative = JoinParts(parts, parts.size());
        std::vector<std::string> targetParts;
        if (!SplitItemPath(target, targetParts) || targetParts.empty())
        {
            QLOG(2) << "ExtractArchive: refused link pointing out"
                    << "\nPath " << relative << "\nTarget " << target;
            return false;
        }
        // The writer's folder cache holds one folder; keep our own descriptor for the target's.
        const int cachedTargetFd = m_writer.OpenFolder(targetParts, targetParts.size() - 1, false);
        if (cachedTargetFd < 0)
        {
            return Fail("link target", relative);
        }
        CFd targetFd(::dup(cachedTargetFd));
        const int linkParentFd = m_writer.OpenFolder(parts, parts.size() - 1, true);
        if (targetFd.Get() < 0 || linkParentFd < 0)
        {
            return Fail("hard link", relative);
        }
        // A hard link to a symlink would carry the link's text to another folder, where it may point
        // out: it becomes a symlink of its own, checked where it stands.
        std::string symlinkTarget;
        if (ReadSymlink(targetFd.Get(), targetParts.back(), symlinkTarget))
        {
            return WriteSymlink(parts, linkParentFd, symlinkTarget);
        }
        if (::linkat(targetFd.Get(), targetParts.back().c_str(), linkParentFd, parts.back().c_str(), 0) != 0)
        {
            return Fail("hard link", relative);
        }
        return true;
    }

    // True with the link's text when name in the folder is a symlink.
    static bool ReadSymlink(int folderFd, const std::string& name, std::string& target)
    {
        struct stat st;
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        {
            return false;
        }
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t n = ::readlinkat(folderFd, name.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<size_t>(n) >= buffer.size())
        {
            // Unreadable: an empty target, which the link check refuses.
            target.clear();
            return true;
        }
        target.assign(buffer.data(), static_cast<size_t>(n));
        return true;
    }

    // Folder times and permissions last, deepest first: writing their items changed the times, and a
    // read-only folder must not block its own items.
    void FixFolders()
    {
        std::sort(m_folderFixes.begin(), m_folderFixes.end(),
                  [](const FolderFix& a, const FolderFix& b) { return a.path.size() > b.path.size(); });
        std::vector<std::string> parts;
        for (const FolderFix& fix : m_folderFixes)
        {
            SplitItemPath(fix.path, parts);
            const int fd = m_writer.OpenFolder(parts, parts.size(), false);
            if (fd < 0)
            {
                continue;
            }
            ::fchmod(fd, fix.mode);
            if (fix.hasTime)
            {
                timespec times[2];
                times[0].tv_sec = 0;
                times[0].tv_nsec = UTIME_OMIT;
                times[1] = fix.mtime;
                ::futimens(fd, times);
            }
        }
    }

    // Each link checked alone stays inside, but one may lead through another; resolve them on disk.
    bool CheckLinks()
    {
        if (m_links.empty())
        {
            return true;
        }
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path root = fs::canonical(fs::path(m_sOutFolder), error);
        if (error)
        {
            return false;
        }
        bool ok = true;
        for (const CreatedLink& link : m_links)
        {
            const fs::path resolved = fs::weakly_canonical(root / link.parent / link.target, error);
            const std::string text = resolved.native();
            const bool inside = !error && (text == root.native() || text.compare(0, root.native().size() + 1,
                                                                                 root.native() + "/") == 0);
            if (!inside)
            {
                QLOG(2) << "ExtractArchive: removed link leading out"
                        << "\nPath " << link.path;
                std::vector<std::string> parts;
                SplitItemPath(link.path, parts);
                const int fd = m_writer.OpenFolder(parts, parts.size() - 1, false);
                if (fd >= 0)
                {
                    ::unlinkat(fd, parts.back().c_str(), 0);
                }
                ok = false;
            }
        }
        return ok;
    }

    bool Fail(const char* step, const std::string& relative)
    {
        const int error = errno;
        QLOG(2) << "ExtractArchive: " << step << " failed"
                << "\nPath " << relative << "\nerrno " << error;
        return false;
    }

    archive* m_pArchive;
    CFolderWriter m_writer;
    std::string m_sOutFolder;
    IArchiveItemObserver* m_pObserver;
    std::vector<FolderFix> m_folderFixes;
    std::vector<CreatedLink> m_links;
    int m_nFailedItems = 0;
    unsigned long long m_nLimit;
    unsigned long long m_nExpanded = 0; // bytes of the items written so far
};
} // namespace

bool ExtractArchive(const std::wstring& archivePath, const std::wstring& outFolder,
                    IArchiveItemObserver* observer)
{
    return ExtractArchive(archivePath, outFolder, observer, ProgramExtractLimitBytes());
}

bool ExtractArchive(const std::wstring& archivePath, const std::wstring& outFolder,
                    IArchiveItemObserver* observer, unsigned long long limitBytes)
{
    const QString archiveText = QString::fromStdWString(archivePath);
    QString folderText = QString::fromStdWString(outFolder);
    while (folderText.size() > 1 && folderText.endsWith('/'))
    {
        folderText.chop(1);
    }
    QLOG(2) << "ExtractArchive: "
            << "\nArchive " << archiveText << "\nFolder " << folderText;

    const EFormat format = FormatOf(archiveText);
    if (format == EFormat::None)
    {
        Diagnose(kNoFormat);
        return false;
    }
    const QByteArray archiveBytes = archiveText.toUtf8();
    CFd archiveFd(::open(archiveBytes.constData(), O_RDONLY | O_CLOEXEC));
    if (archiveFd.Get() < 0)
    {
        Diagnose(kNoArchiveFile);
        return false;
    }
    std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    EnableFormat(reader.get(), format);
    // Opening includes reading the first header: that is where a file of another kind fails.
    archive_entry* first = nullptr;
    int r = archive_read_open_fd(reader.get(), archiveFd.Get(), 64 * 1024);
    if (r == ARCHIVE_OK)
    {
        r = archive_read_next_header(reader.get(), &first);
    }
    if (r == ARCHIVE_EOF)
    {
        first = nullptr;
    }
    else if (r < ARCHIVE_WARN)
    {
        QLOG(2) << "ExtractArchive: "
                << "\nOpen " << archive_error_string(reader.get());
        Diagnose(kNoArchive);
        return false;
    }

    const QByteArray folderBytes = folderText.toUtf8();
    struct stat st;
    if (::stat(folderBytes.constData(), &st) != 0 && ::mkdir(folderBytes.constData(), 0755) != 0)
    {
        Diagnose(kNoFolder);
        return false;
    }
    CFd rootFd(::open(folderBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.Get() < 0)
    {
        Diagnose(kNoFolder);
        return false;
    }

    CExtraction extraction(reader.get(), rootFd.Get(), folderBytes.toStdString(), observer, limitBytes);
    if (!extraction.Run(first))
    {
        Diagnose(kExtractError);
        return false;
    }
    return true;
}
