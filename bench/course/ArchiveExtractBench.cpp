// Unpacking a 200 MiB courseware zip of 5000 files against bsdtar -xf into the same kind of folder.
#include "ArchiveExtract.h"
#include "BenchCommon.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
const int kFiles = 5000;
// Rounds down from 41943.04 to 41943 bytes, which leaves the total 200 bytes short of 200 MiB.
const size_t kFileSize = 200u * 1024 * 1024 / kFiles;

// Pictures and sounds do not compress; a third of the files are text that does.
void WriteCourseware(const std::string& zipPath)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, zipPath.c_str());
    // A fixed seed, so each run measures the same content.
    std::mt19937 random(7);
    std::vector<char> data(kFileSize);
    for (int i = 0; i < kFiles; ++i)
    {
        const bool text = i % 3 == 0;
        for (size_t j = 0; j < data.size(); ++j)
        {
            // About one character in 26 is a space, the others are letters. The inner choice is
            // unsigned: ' ' - 'a' is -65 and wraps, and adding 'a' (97) wraps it back to 32, the
            // space.
            data[j] = text ? static_cast<char>('a' + (random() % 26 == 0 ? ' ' - 'a' : random() % 26))
                           : static_cast<char>(random());
        }
        char name[128];
        // File 123 is text, as 123 divides by 3, and becomes
        // mainCourse/unit03/page023/script0123.js. The two remainders together give 100 different
        // folders of 50 files each.
        std::snprintf(name, sizeof name, "mainCourse/unit%02d/page%03d/%s%04d.%s", i % 20, i % 50,
                      text ? "script" : "image", i, text ? "js" : "png");
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name);
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // A constant time keeps the entries identical from run to run.
        archive_entry_set_mtime(e, 1577880000, 0);
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        archive_write_header(a, e);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}
} // namespace

int main()
{
    const std::string folder = Bench::MakeScratchFolder("quillon_bench_extract");
    const std::string zip = folder + "/2_5_13.zip";
    WriteCourseware(zip);
    Bench::RunProgram({"cat", zip}); // warms the page cache

    // Alternating rounds into fresh folders, so both meet the same cache and disk conditions.
    bool ok = true;
    double ours = 1e30;
    double peer = 1e30;
    for (int round = 0; round < 5; ++round)
    {
        const std::string oursOut = folder + "/ours";
        const std::string peerOut = folder + "/peer";
        // Best runs just once here; the minimum over the five outer rounds is what selects the
        // fastest, and this lets the two programs take turns.
        ours = std::min(ours, Bench::Best(1,
                                          [&]
                                          {
                                              // After a failure ok stays false, further
                                              // extractions are skipped and the program exits with
                                              // 1. Widening the path character by character holds
                                              // for ASCII paths.
                                              ok = ok && ExtractArchive(
                                                             std::wstring(zip.begin(), zip.end()),
                                                             std::wstring(oursOut.begin(), oursOut.end()));
                                          }));
        // bsdtar needs the folder given with -C to exist, so it is made outside the timed part.
        Bench::RunProgram({"mkdir", peerOut});
        peer = std::min(peer, Bench::Best(1,
                                          [&] {
                                              // The peer's time includes starting its process.
                                              Bench::RunProgram({"bsdtar", "-xf", zip, "-C", peerOut});
                                          }));
        Bench::RemoveTree(oursOut);
        Bench::RemoveTree(peerOut);
    }
    std::printf("ExtractArchive 200 MiB, %d files: %.3f s\n", kFiles, ours);
    std::printf("bsdtar -xf     200 MiB, %d files: %.3f s\n", kFiles, peer);
    // 1.05 s against 1.00 s prints 1.05 and meets the goal.
    std::printf("time ratio ours/bsdtar: %.2f (goal <= 1.10)\n", ours / peer);
    Bench::RemoveTree(folder);
    return ok ? 0 : 1;
}
