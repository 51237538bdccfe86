// Unpacks each input as a zip, 7z or tar (by its leading magic) into a fresh folder and aborts
// when anything appears beside that folder or a link inside it resolves to a place outside it.
#include "ArchiveExtract.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
const fs::path& Box()
{
    static const fs::path box =
        fs::temp_directory_path() / ("quillon_fuzz_extract_" + std::to_string(getpid()));
    return box;
}

void Check(bool ok, const char* what, const fs::path& path)
{
    if (!ok)
    {
        std::fprintf(stderr, "extraction escaped its folder: %s %s\n", what, path.c_str());
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string head(reinterpret_cast<const char*>(data), size < 2 ? size : 2);
    const char* extension = head == "PK" ? ".zip" : head == "7z" ? ".7z" : ".tar";
    const fs::path box = Box();
    std::error_code error;
    fs::remove_all(box, error);
    fs::create_directories(box / "walled");
    const fs::path archive = box / (std::string("in") + extension);
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const fs::path out = box / "walled" / "out";
    // A small limit keeps every run short; expansion past it is refused like the program's.
    ExtractArchive(archive.wstring(), out.wstring(), nullptr, 64ULL << 20);

    for (const auto& entry : fs::directory_iterator(box))
    {
        Check(entry.path() == archive || entry.path() == box / "walled", "beside the folder:", entry.path());
    }
    for (const auto& entry : fs::directory_iterator(box / "walled"))
    {
        Check(entry.path() == out, "beside the folder:", entry.path());
    }
    if (fs::exists(out))
    {
        const fs::path root = fs::canonical(out);
        for (auto it = fs::recursive_directory_iterator(out, error); it != fs::recursive_directory_iterator();
             it.increment(error))
        {
            if (it->is_symlink(error))
            {
                const fs::path target = fs::weakly_canonical(it->path(), error);
                const std::string text = target.native();
                Check(error || text == root.native() || text.rfind(root.native() + "/", 0) == 0,
                      "link out:", it->path());
            }
        }
        // Read-only folders from the archive must not stop the next run's cleanup.
        for (auto it = fs::recursive_directory_iterator(out, error); it != fs::recursive_directory_iterator();
             it.increment(error))
        {
            if (it->is_directory(error) && !it->is_symlink(error))
            {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
            }
        }
    }
    fs::remove_all(box, error);
    return 0;
}
