// The package digest check against md5sum on a 512 MiB file, both with the file in the page cache.
#include "BenchCommon.h"
#include "PackageDigest.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

int main()
{
    const std::string folder = Bench::MakeScratchFolder("quillon_bench_md5");
    const std::string file = folder + "/2_5_13.zip";
    {
        // The inner block closes the stream, so the whole file is written out before it is hashed.
        std::ofstream out(file, std::ios::binary);
        std::mt19937_64 random(13);
        // 131072 words of 8 bytes make 1 MiB.
        std::vector<uint64_t> block(1 << 17);
        for (int i = 0; i < 512; ++i) // 512 x 1 MiB
        {
            for (uint64_t& word : block)
            {
                word = random();
            }
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * 8));
        }
    }
    const QString path = QString::fromStdString(file);
    // The expected digest is computed once, outside the timing, so the timed check has a value to
    // match.
    const QString digest = ComputeFileMD5(path);
    Bench::RunProgram({"md5sum", file}); // warms the page cache

    bool matched = true;
    // One mismatch keeps matched false, which skips the remaining checks and makes the program
    // exit with 1.
    const double ours = Bench::Best(5, [&] { matched = matched && IsPackageFileMatchedMD5(path, digest); });
    const double peer = Bench::Best(5, [&] { Bench::RunProgram({"md5sum", file}); });
    const double mib = 512.0;
    std::printf("isPackageFileMatchedMD5 512 MiB: %.3f s (%.0f MiB/s)\n", ours, mib / ours);
    std::printf("md5sum                  512 MiB: %.3f s (%.0f MiB/s)\n", peer, mib / peer);
    // Throughput is the inverse of time, so the peer's time is on top: 0.95 s / 1.00 s gives 0.95.
    std::printf("throughput ratio ours/md5sum: %.2f (goal >= 0.90)\n", peer / ours);
    Bench::RemoveTree(folder);
    return matched ? 0 : 1;
}
