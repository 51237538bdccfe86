#pragma once

// Programs the service starts and owns (the media server, the lessons' scripted participants):
// never left running when their owner goes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace quillon
{

// The argument vector of exec: the texts, then null. Points into `texts`.
std::vector<char*> ExecArgv(const std::vector<std::string>& texts);

// Starts args[0] (looked up in PATH when it has no '/') with standard input from `input` and
// output and errors into `output`, in the environment `env` (null = this process's). Its stop
// signals are unblocked whatever its starter blocks, and it gets SIGTERM when the starting thread
// ends. The child's pid, or -1 when it could not be started.
pid_t StartTiedChild(const std::vector<std::string>& args, int input, int output,
                     const std::vector<std::string>* env = nullptr);

// Asks the child to end (SIGTERM) and waits for it; kills it after graceMs.
void EndTiedChild(pid_t pid, int graceMs);

} // namespace quillon
