/*
 * Runs ExtractLimitBytes over a table of settings texts, giving each case its own temporary
 * folder, and compares the byte count with the configured megabytes or, for a missing or unusable
 * value, the default.
 */
#include "ExtractLimit.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

TEST(ExtractLimit, SettingOrDefault)
{
    // Being 64 bits wide keeps the products exact: 2048 * kMiB is 2147483648, one more than a
    // 32-bit int holds.
    const unsigned long long kMiB = 1024 * 1024;
    const unsigned long long kDefault = kDefaultExtractLimitMb * kMiB;
    const struct
    {
        const char* content; // null: no settings file
        unsigned long long bytes;
    } cases[] = {
        {nullptr, kDefault},
        {"[region]\ndomain=http://127.0.0.1\n", kDefault},
        {"[course]\nextract_limit_mb=64\n", 64 * kMiB},
        {"[course]\nextract_limit_mb= 2048 \n", 2048 * kMiB},
        {"[course]\nextract_limit_mb=0\n", kDefault},
        {"[course]\nextract_limit_mb=-5\n", kDefault},
        {"[course]\nextract_limit_mb=lots\n", kDefault},
        {"[course]\nextract_limit_mb=\n", kDefault},
        // The byte count would overflow.
        {"[course]\nextract_limit_mb=18446744073709551615\n", kDefault},
    };
    for (const auto& c : cases)
    {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("interface.ini"));
        if (c.content != nullptr)
        {
            // The unnamed stream is closed at the end of this statement, so the text is on disk
            // before ExtractLimitBytes reads it.
            std::ofstream(file.toStdString()) << c.content;
        }
        EXPECT_EQ(c.bytes, ExtractLimitBytes(file)) << (c.content != nullptr ? c.content : "no file");
    }
}
