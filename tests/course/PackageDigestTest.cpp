/*
 * Checks the MD5 helpers for package files from two sides. Small files go through
 * IsPackageFileMatchedMD5 with digests written down in a table, and one large file goes through
 * ComputeFileMD5 and is compared with what Qt computes over the same bytes in memory. The files
 * lie in the shared test folder, so their names carry the process id to keep parallel runs apart.
 */
#include "PackageDigest.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
struct DigestCase
{
    const char* name;
    const char* content; // null: no file at all
    const char* md5;
    bool matched;
};

// MD5("") and MD5("courseware") as the service sends them.
const char kEmpty[] = "d41d8cd98f00b204e9800998ecf8427e";
const char kCourseware[] = "de86dfdd29a4b3f2e1693612f7aa888d";

class PackageDigestTest : public ::testing::TestWithParam<DigestCase>
{
};

TEST_P(PackageDigestTest, Matches)
{
    const DigestCase& c = GetParam();
    const fs::path file = fs::path(::testing::TempDir()) / ("quillon_digest_" + std::to_string(::getpid()) +
                                                            "_" + std::string(c.name) + ".zip");
    // A leftover of the same name would give the missing-file cases a file to find; removing one
    // that does not exist is no error.
    fs::remove(file);
    if (c.content != nullptr)
    {
        std::ofstream(file, std::ios::binary) << c.content;
    }
    EXPECT_EQ(c.matched,
              IsPackageFileMatchedMD5(QString::fromStdString(file.string()), QString::fromLatin1(c.md5)));
    fs::remove(file);
}

// The missing-file cases expect no match: with kEmpty, a file that cannot be opened must not count
// as one without bytes.
const DigestCase kCases[] = {
    {"empty_file", "", kEmpty, true},
    {"present_matching", "courseware", kCourseware, true},
    {"upper_case_digest", "courseware", "DE86DFDD29A4B3F2E1693612F7AA888D", true},
    {"mismatching", "courseware!", kCourseware, false},
    {"unreadable_missing", nullptr, kEmpty, false},
    {"unreadable_with_empty_digest", nullptr, "", false},
};

// The name becomes part of the test name as well as the file name, so it must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, PackageDigestTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DigestCase>& info)
                         { return std::string(info.param.name); });

TEST(PackageDigest, LargeFileAcrossManyReads)
{
    // Spans many 4096-byte reads and ends in a partial one.
    const fs::path file =
        fs::path(::testing::TempDir()) / ("quillon_digest_large_" + std::to_string(::getpid()) + ".zip");
    std::string data;
    for (int i = 0; i < 100000; ++i)
    {
        // 100000 bytes make 24 reads of 4096 and a last one of 1696.
        data += static_cast<char>(i * 7 + 3);
    }
    std::ofstream(file, std::ios::binary) << data;
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(QByteArray(data.data(), static_cast<int>(data.size())),
                                                     QCryptographicHash::Md5)
                                .toHex());
    EXPECT_EQ(expected, ComputeFileMD5(QString::fromStdString(file.string())));
    // A folder of the package's name is no package.
    EXPECT_TRUE(ComputeFileMD5(QString::fromStdString(::testing::TempDir())).isEmpty());
    fs::remove(file);
}
} // namespace
