#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Bench
{
// Seconds of the fastest of `rounds` runs.
double Best(int rounds, const std::function<void()>& run);

// Runs a program with its arguments (no shell) and waits; false unless it exits with 0.
bool RunProgram(const std::vector<std::string>& argv);

// A fresh folder below the system's temporary folder.
std::string MakeScratchFolder(const char* name);
void RemoveTree(const std::string& path);
} // namespace Bench
