// The package extraction of a join, alone: the lesson's downloaded package unpacked with the
// program's own routine into a fresh folder, as the lesson window does before opening the page.
//   bench_extract_alone PACKAGE ROUNDS
// Prints one line per round: "round MS".

#include "ArchiveExtract.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: bench_extract_alone PACKAGE ROUNDS\n");
        return 2;
    }
    const std::filesystem::path package = argv[1];
    const int nRounds = std::max(1, std::atoi(argv[2]));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quillon_bench_join_" + std::to_string(::getpid()));
    int nResult = 0;
    for (int n = 0; n < nRounds; ++n)
    {
        std::filesystem::remove_all(folder);
        const auto start = std::chrono::steady_clock::now();
        if (!ExtractArchive(package.wstring(), folder.wstring()))
        {
            std::fprintf(stderr, "bench_extract_alone: %s did not unpack\n", argv[1]);
            nResult = 1;
            break;
        }
        const double dMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("round %.3f\n", dMs);
    }
    std::filesystem::remove_all(folder);
    return nResult;
}
