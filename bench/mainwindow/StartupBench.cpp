// Start-up benchmark: process start to the first frame of the main scene, against a minimal QML
// program showing one window, both started the same way in the same run. Prints the medians and
// their ratio (goal: at most 2).

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Milliseconds from fork to the child's "first-frame" line; negative when it never came.
double TimeToFirstFrame(const char* szProgram)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(szProgram, szProgram, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    double dMs = -1;
    std::string sOutput;
    char buffer[256];
    ssize_t nRead = 0;
    while ((nRead = read(fds[0], buffer, sizeof(buffer))) > 0)
    {
        sOutput.append(buffer, static_cast<size_t>(nRead));
        if (dMs < 0 && sOutput.find("first-frame") != std::string::npos)
        {
            dMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
    close(fds[0]);
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    return dMs;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    const int nRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // The service library of the main scene talks only to loopback here: a closed port.
    std::ofstream settings(std::string(QUILLON_MAIN_SCENE_DIR) + "/config/interface.ini");
    if (!settings)
    {
        std::fprintf(stderr, "cannot write config/interface.ini beside the main scene program\n");
        return 1;
    }
    settings << "[region]\ndomain=http://127.0.0.1:9\n";
    settings.close();

    std::vector<double> listMinimal;
    std::vector<double> listMainScene;
    // One warm-up of each, so both start from the same file cache.
    TimeToFirstFrame(QUILLON_MINIMAL_QML);
    TimeToFirstFrame(QUILLON_MAIN_SCENE);
    for (int n = 0; n < nRuns; ++n)
    {
        const double dMinimal = TimeToFirstFrame(QUILLON_MINIMAL_QML);
        const double dMainScene = TimeToFirstFrame(QUILLON_MAIN_SCENE);
        if (dMinimal < 0 || dMainScene < 0)
        {
            std::fprintf(stderr, "a program showed no frame (minimal %.1f, main scene %.1f)\n", dMinimal,
                         dMainScene);
            return 1;
        }
        listMinimal.push_back(dMinimal);
        listMainScene.push_back(dMainScene);
    }
    const double dMinimal = Median(listMinimal);
    const double dMainScene = Median(listMainScene);
    std::printf("start to first frame, median of %d runs\n", nRuns);
    std::printf("  minimal QML window: %8.1f ms\n", dMinimal);
    std::printf("  main scene:         %8.1f ms\n", dMainScene);
    std::printf("  ratio:              %8.2f (goal <= 2)\n", dMainScene / dMinimal);
    return 0;
}
