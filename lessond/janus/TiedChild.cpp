/*
 * Starts programs as children whose life is bound to the thread that started them, and ends them
 * on request. The argument and environment vectors are built first, fork and exec follow, and the
 * caller keeps the pid. EndTiedChild takes that pid and reaps the child, so no zombie stays.
 */
#include "TiedChild.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace quillon
{

std::vector<char*> ExecArgv(const std::vector<std::string>& texts)
{
    std::vector<char*> argv;
    for (const std::string& text : texts)
    {
        argv.push_back(const_cast<char*>(text.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

pid_t StartTiedChild(const std::vector<std::string>& args, int input, int output,
                     const std::vector<std::string>* env)
{
    std::vector<char*> argv = ExecArgv(args);
    std::vector<char*> envp = env != nullptr ? ExecArgv(*env) : std::vector<char*>();
    char** environment = env != nullptr ? envp.data() : environ;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls until exec. The starter may block its stop signals (a
        // service waiting for them on a thread of its own); the child must get them.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The starter may have ended between fork and prctl, and then no death signal would come;
        // a changed parent pid shows that.
        if (getppid() != parent)
        {
            _exit(127);
        }
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execvpe(argv[0], argv.data(), environment);
        _exit(127);
    }
    return pid;
}

void EndTiedChild(pid_t pid, int graceMs)
{
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    int status = 0;
    // waitpid gives 0 while the child still runs; any other result ends the loop without a kill.
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace quillon
