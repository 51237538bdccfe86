/*
 * Table-driven tests of ExtractArchive: a row describes the archive to build, how to prepare the
 * disk, and the result, stderr text and files to expect. One parameterized test body runs the
 * rows. For each it writes the archive with libarchive into a sandbox folder, lets the row alter
 * the sandbox, makes the call with stderr captured, compares the outcome and the first reported
 * path, runs the row's own check and deletes the sandbox. The archive has to exist before the
 * prepare step, because some steps patch its bytes, and the check has to run before the sandbox
 * goes.
 */
#include "ArchiveExtract.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Set on each item written and compared with st_mtime after extraction. Being well in the past, it
// tells a restored time from the time at which the file was written.
const time_t kTime = 1577880000; // 2020-01-01 12:00:00 UTC

// Rows fill this by position, so the field order is part of the table's syntax, and trailing
// fields left out keep their defaults. {"h", "", AE_IFREG, 0644, "", "x"} has an empty symlink
// target and is a hard link to x.
struct Item
{
    std::string path;
    std::string data;
    // A hard link keeps AE_IFREG here too; only a non-empty hardlink field tells it from a regular
    // file.
    mode_t type = AE_IFREG;
    mode_t perm = 0644;
    std::string link;          // symlink target
    std::string hardlink;      // when set: a hard link to this earlier item
    la_int64_t sparseSize = 0; // when set: the data, then a hole up to this size
};

// Chooses the writer, independently of the archive's file name: the gz_is_no_format row stores zip
// content under the name pkg.gz.
enum class Kind
{
    Zip,
    StoredZip,
    EncryptedZip,
    SevenZip,
    Tar
};

// Writes the archive with libarchive's writers; any path is accepted, as a hostile package would.
void WriteArchive(const fs::path& file, Kind kind, const std::vector<Item>& items)
{
    archive* a = archive_write_new();
    switch (kind)
    {
    case Kind::Zip:
        archive_write_set_format_zip(a);
        break;
    case Kind::StoredZip:
        archive_write_set_format_zip(a);
        // Stored data appears in the file byte for byte, which lets crc_mismatch_still_written
        // find "hello" in the archive and change one letter. Compressed data would not contain
        // that text.
        ASSERT_EQ(ARCHIVE_OK, archive_write_set_options(a, "zip:compression=store"));
        break;
    case Kind::EncryptedZip:
        archive_write_set_format_zip(a);
        ASSERT_EQ(ARCHIVE_OK, archive_write_set_options(a, "zip:encryption=aes256"));
        // Only the writer gets the passphrase. The ExtractArchive calls below pass none, so the
        // encrypted row expects failure.
        ASSERT_EQ(ARCHIVE_OK, archive_write_set_passphrase(a, "secret"));
        break;
    case Kind::SevenZip:
        archive_write_set_format_7zip(a);
        break;
    case Kind::Tar:
        // This format is ustar plus extended headers where ustar's fields do not suffice, as for
        // the 8 TiB sparse item.
        archive_write_set_format_pax_restricted(a);
        break;
    }
    // The format and its options have to be set before the archive is opened for writing.
    ASSERT_EQ(ARCHIVE_OK, archive_write_open_filename(a, file.c_str()));
    for (const Item& item : items)
    {
        // A fresh entry per item keeps link targets and sparse blocks of one item from leaking
        // into the next.
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.path.c_str());
        archive_entry_set_filetype(e, item.type);
        archive_entry_set_perm(e, item.perm);
        archive_entry_set_mtime(e, kTime, 0);
        if (item.type == AE_IFLNK)
        {
            archive_entry_set_symlink(e, item.link.c_str());
        }
        if (!item.hardlink.empty())
        {
            archive_entry_set_hardlink(e, item.hardlink.c_str());
        }
        // Folders, symlinks and hard links carry no content, so their size is announced as 0 and
        // no data is written for them.
        const bool hasData = item.type == AE_IFREG && item.hardlink.empty();
        archive_entry_set_size(e, hasData ? static_cast<la_int64_t>(item.data.size()) : 0);
        if (item.sparseSize != 0)
        {
            // Replaces the size set just above with the full logical size, while only the first
            // data.size() bytes are marked as real data. For "start" and 8LL << 40 that is 5 bytes
            // of data in a file of 8 TiB, so the archive itself stays tiny.
            archive_entry_set_size(e, item.sparseSize);
            archive_entry_sparse_add_entry(e, 0, static_cast<la_int64_t>(item.data.size()));
        }
        ASSERT_EQ(ARCHIVE_OK, archive_write_header(a, e)) << archive_error_string(a);
        if (hasData && !item.data.empty())
        {
            archive_write_data(a, item.data.data(), item.data.size());
        }
        archive_entry_free(e);
    }
    // Closing writes the tail of the archive, such as zip's central directory, so the file must be
    // closed before a prepare step patches it or extraction reads it.
    archive_write_close(a);
    archive_write_free(a);
}

// Returns an empty string when the file can't be opened. An EXPECT_EQ against non-empty text
// therefore also proves that the file exists, whereas the EXPECT_NE of encrypted_zip also holds if
// no file was left. Symlinks are followed.
std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps the reported paths in call order; the test compares just the first one with the first item
// of the row.
class CRecorder : public IArchiveItemObserver
{
public:
    void OnArchiveItem(const std::wstring& fullPath) override { paths.push_back(fullPath); }
    std::vector<std::wstring> paths;
};

// Filled by position, like Item. A nullptr for diagnostic, prepare or check skips that step, and
// empty items mean that no archive is written, leaving it absent or up to prepare.
struct Case
{
    const char* name;
    const char* archiveName;
    Kind kind;
    std::vector<Item> items;
    bool ok;
    const char* diagnostic; // expected on stderr when the call fails
    // Prepares the sandbox (out is the output folder, box its parent) before the call.
    std::function<void(const fs::path& box, const fs::path& out)> prepare;
    // Runs after failed calls too, so refused rows can verify what was left on disk.
    std::function<void(const fs::path& box, const fs::path& out)> check;
    unsigned long long limitBytes = 0; // 0: the program's setting
};

const unsigned long long kMiB = 1024 * 1024;

// The announced size of every zip item becomes `size` (central directory and data descriptor).
void ShrinkAnnouncedZipSizes(const fs::path& file, uint32_t size)
{
    // Opening for both reading and writing keeps the existing content, so the patches below
    // overwrite bytes in place.
    std::fstream zip(file, std::ios::in | std::ios::out | std::ios::binary);
    // The iterators read straight from the stream buffer and so leave the stream's end-of-file
    // flag unset; the later seekp still works. No patch changes the length, so positions in this
    // copy remain valid file offsets.
    std::string bytes((std::istreambuf_iterator<char>(zip)), std::istreambuf_iterator<char>());
    const auto patch = [&](const std::string& signature, size_t offset)
    {
        for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1))
        {
            zip.seekp(static_cast<std::streamoff>(at + offset));
            for (int i = 0; i < 4; ++i)
            {
                // Zip numbers are little-endian, lowest byte first: 1000 is 0x3E8 and is written
                // as E8 03 00 00.
                zip.put(static_cast<char>((size >> (8 * i)) & 0xFF));
            }
        }
    };
    // Both offsets, counted from the signature, lead to the uncompressed size. The compressed size
    // before it stays intact, so the packed data can still be found and yields more than was
    // announced.
    patch(std::string("PK\x01\x02", 4), 24);
    patch(std::string("PK\x07\x08", 4), 12);
}

// No folder has an entry of its own, so extraction has to create mainCourse, img and a from the
// file paths. The modes differ from the usual 0644, which exposes a mode that was not restored.
// The explicit length 9 keeps the zero byte and the text after it.
const std::vector<Item> kCourseware = {
    {"mainCourse/demo.html", "<html>demo</html>", AE_IFREG, 0640},
    {"mainCourse/img/a/star.png", std::string("\x89PNG\0data", 9), AE_IFREG, 0600},
};

// Shared by several rows; the unnamed box parameter is there to match the signature of
// Case::check.
void CheckCourseware(const fs::path&, const fs::path& out)
{
    EXPECT_EQ("<html>demo</html>", ReadFile(out / "mainCourse/demo.html"));
    EXPECT_EQ(std::string("\x89PNG\0data", 9), ReadFile(out / "mainCourse/img/a/star.png"));
    struct stat st;
    ASSERT_EQ(0, ::stat((out / "mainCourse/demo.html").c_str(), &st));
    // The mask drops the file type bits, leaving the permissions to compare.
    EXPECT_EQ(0640u, st.st_mode & 0777);
    EXPECT_EQ(kTime, st.st_mtime);
    ASSERT_EQ(0, ::stat((out / "mainCourse/img/a/star.png").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

// Looks at the direct children of the sandbox only, which is where "../evil.txt" and
// "a/../../evil.txt" would land when resolved from out. A row that uses another archive name needs
// that name added to the list below.
void NothingOutside(const fs::path& box, const fs::path&)
{
    for (const auto& entry : fs::directory_iterator(box))
    {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name == "out" || name == "pkg.zip" || name == "pkg.tar") << "written outside: " << name;
    }
}

class ArchiveExtractTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(ArchiveExtractTest, Extracts)
{
    const Case& c = GetParam();
    // Private to this process: other runs of the suite may share the machine.
    const fs::path box = fs::path(::testing::TempDir()) /
                         ("quillon_extract_" + std::to_string(::getpid()) + "_" + std::string(c.name));
    // Clears what an interrupted run with the same process id may have left behind.
    fs::remove_all(box);
    fs::create_directories(box);
    const fs::path archiveFile = box / c.archiveName;
    if (!c.items.empty())
    {
        WriteArchive(archiveFile, c.kind, c.items);
    }
    // The folder is not created here, so in most rows ExtractArchive has to create it itself; its
    // parent, the box, exists.
    fs::path out = box / "out";
    if (c.prepare)
    {
        c.prepare(box, out);
    }
    // Case has no field for the output folder, so this row is recognised by its name; renaming it
    // in the table alone would lose the special path.
    if (std::string(c.name) == "missing_parent")
    {
        out = box / "missing" / "out";
    }

    CRecorder recorder;
    ::testing::internal::CaptureStderr();
    const bool ok = c.limitBytes == 0
                        ? ExtractArchive(archiveFile.wstring(), out.wstring(), &recorder)
                        : ExtractArchive(archiveFile.wstring(), out.wstring(), &recorder, c.limitBytes);
    // Ends the capture before any expectation runs; the text is then searched and also attached to
    // failure messages.
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(c.ok, ok) << diagnostics;
    if (c.diagnostic != nullptr)
    {
        EXPECT_NE(std::string::npos, diagnostics.find(c.diagnostic)) << diagnostics;
    }
    if (c.ok && !c.items.empty())
    {
        // Stops the test here if nothing was reported, since front() on an empty vector is
        // undefined.
        ASSERT_FALSE(recorder.paths.empty());
        // An item with an empty path is expected under the name "[Content]". A folder item counts
        // as well: in tar_with_folder_entry the first report has to be out/mainCourse.
        const std::string first = c.items.front().path.empty() ? "[Content]" : c.items.front().path;
        EXPECT_EQ((out / first).wstring(), recorder.paths.front());
    }
    if (c.check)
    {
        c.check(box, out);
    }
    fs::remove_all(box);
}

// The name becomes part of both the sandbox path and the test name, so it must be unique and use
// only letters, digits and underscores.
const Case kCases[] = {
    {"zip_entries_only_at_depth", "pkg.zip", Kind::Zip, kCourseware, true, nullptr, nullptr, CheckCourseware},
    {"upper_case_extension", "PKG.ZIP", Kind::Zip, kCourseware, true, nullptr, nullptr, CheckCourseware},
    {"seven_zip", "pkg.7z", Kind::SevenZip, kCourseware, true, nullptr, nullptr, CheckCourseware},
    {"tar_with_folder_entry",
     "pkg.tar",
     Kind::Tar,
     {{"mainCourse", "", AE_IFDIR, 0750},
      {"mainCourse/demo.html", "<html>demo</html>", AE_IFREG, 0640},
      {"mainCourse/img/a/star.png", std::string("\x89PNG\0data", 9), AE_IFREG, 0600}},
     true,
     nullptr,
     nullptr,
     [](const fs::path& box, const fs::path& out)
     {
         CheckCourseware(box, out);
         struct stat st;
         ASSERT_EQ(0, ::stat((out / "mainCourse").c_str(), &st));
         EXPECT_EQ(0750u, st.st_mode & 0777);
         // Creating files in a folder changes its modification time. The folder comes first in
         // this archive, so its time survives only if it is set after the items inside are
         // written.
         EXPECT_EQ(kTime, st.st_mtime);
     }},
    {"gz_is_no_format", "pkg.gz", Kind::Zip, kCourseware, false, "Can not get class object", nullptr,
     nullptr},
    {"missing_parent", "pkg.zip", Kind::Zip, kCourseware, false, "Can not CreateDirectory", nullptr,
     [](const fs::path& box, const fs::path&) { EXPECT_FALSE(fs::exists(box / "missing")); }},
    {"missing_archive", "absent.zip", Kind::Zip, {}, false, "Can not open archive file", nullptr, nullptr},
    {"not_an_archive",
     "pkg.zip",
     Kind::Zip,
     {},
     false,
     "Can not open archive",
     [](const fs::path& box, const fs::path&) { std::ofstream(box / "pkg.zip") << "plain text, not a zip"; },
     nullptr},
    {"read_only_target_replaced", "pkg.zip", Kind::Zip, kCourseware, true, nullptr,
     [](const fs::path&, const fs::path& out)
     {
         fs::create_directories(out / "mainCourse");
         // The temporary stream closes at the end of the statement, so the old text is on disk
         // before the file turns read-only.
         std::ofstream(out / "mainCourse/demo.html") << "old";
         ::chmod((out / "mainCourse/demo.html").c_str(), 0444);
         // An existing file that the archive doesn't mention must survive the extraction.
         std::ofstream(out / "kept.txt") << "not in the archive";
     },
     [](const fs::path& box, const fs::path& out)
     {
         CheckCourseware(box, out);
         EXPECT_EQ("not in the archive", ReadFile(out / "kept.txt"));
     }},
    {"encrypted_zip", "pkg.zip", Kind::EncryptedZip, kCourseware, false, "Extract Error", nullptr,
     [](const fs::path&, const fs::path& out)
     { EXPECT_NE("<html>demo</html>", ReadFile(out / "mainCourse/demo.html")); }},
    // A data check failure is the item's own: its file is still written and the rest goes on.
    {"crc_mismatch_still_written",
     "pkg.zip",
     Kind::StoredZip,
     {{"a.txt", "hello courseware"}, {"b.txt", "second"}},
     true,
     nullptr,
     [](const fs::path& box, const fs::path&)
     {
         std::fstream file(box / "pkg.zip", std::ios::in | std::ios::out | std::ios::binary);
         std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
         const size_t at = bytes.find("hello");
         ASSERT_NE(std::string::npos, at);
         file.seekp(static_cast<std::streamoff>(at));
         // Changes one letter of the stored data and leaves the recorded checksum alone, so the
         // two no longer agree while all sizes still do.
         file.put('j');
     },
     [](const fs::path&, const fs::path& out)
     {
         EXPECT_EQ("jello courseware", ReadFile(out / "a.txt"));
         EXPECT_EQ("second", ReadFile(out / "b.txt"));
     }},
    {"empty_path_is_content",
     "pkg.tar",
     Kind::Tar,
     {{"", "payload"}},
     true,
     nullptr,
     nullptr,
     [](const fs::path&, const fs::path& out) { EXPECT_EQ("payload", ReadFile(out / "[Content]")); }},
    {"dot_dot_refused",
     "pkg.zip",
     Kind::Zip,
     {{"ok.txt", "fine"}, {"../evil.txt", "evil"}},
     false,
     "Extract Error",
     nullptr,
     NothingOutside},
    {"nested_dot_dot_refused",
     "pkg.zip",
     Kind::Zip,
     {{"a/../../evil.txt", "evil"}},
     false,
     "Extract Error",
     nullptr,
     NothingOutside},
    {"absolute_refused",
     "pkg.tar",
     Kind::Tar,
     {{"/tmp/quillon_extract_absolute_evil.txt", "evil"}},
     false,
     "Extract Error",
     nullptr,
     [](const fs::path&, const fs::path&)
     { EXPECT_FALSE(fs::exists("/tmp/quillon_extract_absolute_evil.txt")); }},
    {"symlink_out_refused",
     "pkg.tar",
     Kind::Tar,
     {{"link", "", AE_IFLNK, 0777, "../"}, {"link/evil.txt", "evil"}},
     false,
     "Extract Error",
     nullptr,
     [](const fs::path& box, const fs::path& out)
     {
         NothingOutside(box, out);
         // Tests the link itself; exists() would follow it to its target.
         EXPECT_FALSE(fs::is_symlink(out / "link"));
     }},
    {"absolute_symlink_refused",
     "pkg.tar",
     Kind::Tar,
     {{"etc", "", AE_IFLNK, 0777, "/etc"}},
     false,
     "Extract Error",
     nullptr,
     [](const fs::path&, const fs::path& out) { EXPECT_FALSE(fs::is_symlink(out / "etc")); }},
    // Each link alone stays inside; together "x" leads to the folder above the output folder.
    {"chained_symlinks_refused",
     "pkg.tar",
     Kind::Tar,
     {{"deep/sub/w", "", AE_IFLNK, 0777, "../.."}, {"x", "", AE_IFLNK, 0777, "deep/sub/w/.."}},
     false,
     "Extract Error",
     nullptr,
     [](const fs::path&, const fs::path& out) { EXPECT_FALSE(fs::is_symlink(out / "x")); }},
    {"symlink_inside_kept_but_not_written_through",
     "pkg.tar",
     Kind::Tar,
     {{"mainCourse/demo.html", "<html>demo</html>"}, {"alias", "", AE_IFLNK, 0777, "mainCourse"}},
     true,
     nullptr,
     nullptr,
     [](const fs::path&, const fs::path& out)
     {
         EXPECT_TRUE(fs::is_symlink(out / "alias"));
         // Reading through the link shows that its target text was kept in a working form.
         EXPECT_EQ("<html>demo</html>", ReadFile(out / "alias/demo.html"));
     }},
    // Each link points inside where it stands; a hard link to a link moves its text elsewhere.
    {"hardlink_to_symlink_moved_out_refused",
     "pkg.tar",
     Kind::Tar,
     {{"a/b/c/l1", "", AE_IFLNK, 0777, "../../../etc/passwd"}, {"l2", "", AE_IFREG, 0644, "", "a/b/c/l1"}},
     false,
     "Extract Error",
     nullptr,
     [](const fs::path&, const fs::path& out) { EXPECT_FALSE(fs::is_symlink(out / "l2")); }},
    {"hardlink_to_symlink_inside_kept",
     "pkg.tar",
     Kind::Tar,
     {{"x.txt", "x"},
      {"l1", "", AE_IFLNK, 0777, "x.txt"},
      {"l2", "", AE_IFREG, 0644, "", "l1"},
      {"h.txt", "", AE_IFREG, 0644, "", "x.txt"}},
     true,
     nullptr,
     nullptr,
     [](const fs::path&, const fs::path& out)
     {
         // Both links sit in the same folder, so the text "x.txt" leads to the same file from l2
         // as from l1.
         EXPECT_EQ("x", ReadFile(out / "l2"));
         EXPECT_EQ("x", ReadFile(out / "h.txt"));
         // x.txt and h.txt share one file, giving 2; l2 reaches it through a symlink and adds
         // nothing to the count.
         EXPECT_EQ(2u, fs::hard_link_count(out / "x.txt"));
     }},
    {"hardlink_through_symlinked_folder_refused",
     "pkg.tar",
     Kind::Tar,
     {{"d/x.txt", "x"}, {"alias", "", AE_IFLNK, 0777, "d"}, {"h.txt", "", AE_IFREG, 0644, "", "alias/x.txt"}},
     false,
     "Extract Error",
     nullptr,
     [](const fs::path&, const fs::path& out) { EXPECT_FALSE(fs::exists(out / "h.txt")); }},
    {"hardlink_out_refused",
     "pkg.tar",
     Kind::Tar,
     {{"h", "", AE_IFREG, 0644, "", "../../../etc/passwd"}},
     false,
     "Extract Error",
     nullptr,
     [](const fs::path&, const fs::path& out) { EXPECT_FALSE(fs::exists(out / "h")); }},
    // Links from the other kinds of archive get the same checks.
    {"zip_symlink_out_refused",
     "pkg.zip",
     Kind::Zip,
     {{"etc", "", AE_IFLNK, 0777, "/etc"}},
     false,
     "Extract Error",
     nullptr,
     [](const fs::path&, const fs::path& out) { EXPECT_FALSE(fs::is_symlink(out / "etc")); }},
    {"seven_zip_symlink_out_refused",
     "pkg.7z",
     Kind::SevenZip,
     {{"up", "", AE_IFLNK, 0777, "../.."}},
     false,
     "Extract Error",
     nullptr,
     [](const fs::path&, const fs::path& out) { EXPECT_FALSE(fs::is_symlink(out / "up")); }},
    // Sizes: the limit counts what the items expand to, not what the archive holds.
    {"expands_past_limit_refused",
     "pkg.zip",
     Kind::Zip,
     {{"big.bin", std::string(3 * kMiB, '\0')}},
     false,
     "Extract Error",
     nullptr,
     [](const fs::path&, const fs::path& out) { EXPECT_FALSE(fs::exists(out / "big.bin")); },
     kMiB},
    {"items_together_past_limit_refused",
     "pkg.zip",
     Kind::Zip,
     {{"a", std::string(400 * 1024, 'a')},
      {"b", std::string(400 * 1024, 'b')},
      {"c", std::string(400 * 1024, 'c')}},
     false,
     "Extract Error",
     nullptr,
     [](const fs::path&, const fs::path& out)
     {
         // The limit is 1048576 bytes and each item has 409600. Two make 819200 and fit, the third
         // would make 1228800. Items finished before the refusal stay on disk complete.
         EXPECT_EQ(400u * 1024, fs::file_size(out / "b"));
         EXPECT_FALSE(fs::exists(out / "c"));
     },
     kMiB},
    {"items_up_to_the_limit_extracted",
     "pkg.zip",
     Kind::Zip,
     {{"a", std::string(512 * 1024, 'a')}, {"b", std::string(512 * 1024, 'b')}},
     true,
     nullptr,
     nullptr,
     [](const fs::path&, const fs::path& out) { EXPECT_EQ(512u * 1024, fs::file_size(out / "b")); },
     kMiB},
    {"data_past_announced_size_refused",
     "pkg.zip",
     Kind::Zip,
     {{"big.bin", std::string(3 * kMiB, '\0')}},
     false,
     "Extract Error",
     [](const fs::path& box, const fs::path&) { ShrinkAnnouncedZipSizes(box / "pkg.zip", 1000); },
     [](const fs::path&, const fs::path& out)
     {
         // Either outcome passes: no file at all, or a partial one no larger than the limit,
         // although the data runs to 3 MiB and the archive announces 1000 bytes.
         if (fs::exists(out / "big.bin"))
         {
             EXPECT_LE(fs::file_size(out / "big.bin"), kMiB);
         }
     },
     kMiB},
    // 8 TiB of hole: more than the disk holds, whatever the limit.
    {"larger_than_free_space_refused",
     "pkg.tar",
     Kind::Tar,
     {{"hole.bin", "start", AE_IFREG, 0644, "", "", 8LL << 40}},
     false,
     "Extract Error",
     nullptr,
     [](const fs::path&, const fs::path& out) { EXPECT_FALSE(fs::exists(out / "hole.bin")); },
     ~0ULL},
    {"write_through_symlink_refused",
     "pkg.tar",
     Kind::Tar,
     {{"mainCourse/x.txt", "x"}, {"alias", "", AE_IFLNK, 0777, "mainCourse"}, {"alias/evil.txt", "evil"}},
     false,
     "Extract Error",
     nullptr,
     [](const fs::path&, const fs::path& out) { EXPECT_FALSE(fs::exists(out / "mainCourse/evil.txt")); }},
};

// The generator names each test after its row instead of a running number, so a single case can be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Archives, ArchiveExtractTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info)
                         { return std::string(info.param.name); });
} // namespace
