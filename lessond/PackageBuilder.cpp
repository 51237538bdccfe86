/*
 * Packs a courseware folder's mainCourse tree into a zip, with generated files added or put in
 * place of those on disk. BuildPackage collects and sorts the paths, writes each file through
 * ReadFile and WriteEntry, then the generated entries, and finally renames a temporary file to the
 * output path. Order, permissions and times come from the input and not from the clock, so that
 * equal input gives equal output.
 */
#include "PackageBuilder.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace lessond
{
namespace
{
using ArchivePtr = std::unique_ptr<archive, decltype(&archive_write_free)>;
using EntryPtr = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

// Media is already compressed; deflating it again only costs time.
bool IsCompressible(const fs::path& path)
{
    // The match is case-sensitive and looks at the last extension only: "app.min.js" is deflated,
    // "APP.JS" is stored as it is.
    static const char* kText[] = {".html", ".htm", ".js", ".css", ".json", ".svg", ".txt", ".md"};
    const std::string ext = path.extension().string();
    return std::find_if(std::begin(kText), std::end(kText), [&ext](const char* e) { return ext == e; }) !=
           std::end(kText);
}

// Compression is chosen before the header because libarchive applies the setting to the entries
// that follow. The fixed 0644 keeps the files' own permissions from changing the bytes.
bool WriteEntry(archive* pArchive, const std::string& name, const std::string& data, time_t mtime,
                bool bDeflate, std::string* pError)
{
    if (bDeflate)
    {
        archive_write_zip_set_compression_deflate(pArchive);
    }
    else
    {
        archive_write_zip_set_compression_store(pArchive);
    }
    EntryPtr entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
    archive_entry_set_mtime(entry.get(), mtime, 0);
    // An empty file is complete with its header, so no data is written for it. A mere warning from
    // the header call also counts as failure.
    if (archive_write_header(pArchive, entry.get()) != ARCHIVE_OK ||
        (!data.empty() && archive_write_data(pArchive, data.data(), data.size()) < 0))
    {
        *pError = archive_error_string(pArchive) ? archive_error_string(pArchive) : "archive write failed";
        return false;
    }
    return true;
}

bool ReadFile(const fs::path& path, std::string* pOut)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return false;
    }
    pOut->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
} // namespace

bool BuildPackage(const std::string& coursewareDir, const std::map<std::string, std::string>& generated,
                  const std::string& outPath, std::string* pError)
{
    const fs::path root = fs::path(coursewareDir) / "mainCourse";
    std::error_code ec;
    if (!fs::is_regular_file(root / "demo.html", ec))
    {
        *pError = "no mainCourse/demo.html in " + coursewareDir;
        return false;
    }
    // Sorted, so the same folder always gives the same bytes (and the same MD5).
    std::vector<fs::path> files;
    // The error_code overloads report instead of throwing. A failed step ends the loop, and the
    // check of ec after it tells that from a normal end.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    {
        // is_regular_file follows links, so the second test is what leaves symlinks to files out.
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
        {
            files.push_back(it->path());
        }
    }
    if (ec)
    {
        *pError = "cannot read " + root.string() + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());

    // Written beside the target, so the rename at the end stays within one folder and a failure
    // before it leaves an existing package untouched.
    const std::string tmpPath = outPath + ".tmp";
    ArchivePtr zip(archive_write_new(), &archive_write_free);
    archive_write_set_format_zip(zip.get());
    if (archive_write_open_filename(zip.get(), tmpPath.c_str()) != ARCHIVE_OK)
    {
        *pError = "cannot create " + tmpPath;
        return false;
    }
    time_t newest = 0;
    for (const auto& file : files)
    {
        std::string data;
        if (!ReadFile(file, &data))
        {
            *pError = "cannot read " + file.string();
            return false;
        }
        struct stat info
        {
        };
        const time_t mtime = ::stat(file.c_str(), &info) == 0 ? info.st_mtime : 0;
        // Counted before the skip below, so a file that is replaced still contributes its time.
        // With times 100, 300 and 200, generated entries get 300.
        newest = std::max(newest, mtime);
        const std::string relative = fs::relative(file, root).generic_string();
        // The generated version is written later; writing this one too would put the same name in
        // the zip twice.
        if (generated.count(relative))
        {
            continue;
        }
        const std::string name = "mainCourse/" + relative;
        if (!WriteEntry(zip.get(), name, data, mtime, IsCompressible(file), pError))
        {
            return false;
        }
    }
    // The map iterates in key order, which keeps these entries in a stable order too.
    for (const auto& [relative, data] : generated)
    {
        if (!WriteEntry(zip.get(), "mainCourse/" + relative, data, newest, true, pError))
        {
            return false;
        }
    }
    // Closing writes the zip's central directory. It is done explicitly because the deleter would
    // discard the result.
    if (archive_write_close(zip.get()) != ARCHIVE_OK)
    {
        *pError = "cannot finish " + tmpPath;
        return false;
    }
    // Replaces an earlier package in one step, after the archive is complete and closed.
    fs::rename(tmpPath, outPath, ec);
    if (ec)
    {
        *pError = "cannot move " + tmpPath + ": " + ec.message();
        return false;
    }
    return true;
}
} // namespace lessond
