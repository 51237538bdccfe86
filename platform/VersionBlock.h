#pragma once

// The version block of the running program. It is compiled into the program's own file
// (target quillon_version_block), not into the libraries, so a program linked without it
// has no version block at all.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform
{
struct VersionString
{
    const char* name;
    const char* value;
};

struct VersionBlock
{
    // The single translation entry: language id and code page of the string table.
    uint16_t language;
    uint16_t codePage;
    uint16_t fileVersion[4];
    uint16_t productVersion[4];
    const VersionString* strings;
    size_t stringCount;
};

// The program's version block; null when the program carries none.
const VersionBlock* ProgramVersionBlock();

// Looks a string value up by its path in the block, e.g.
// "\\StringFileInfo\\040904b0\\ProductVersion"; null when there is no such value.
const char* QueryVersionString(const VersionBlock& block, const std::string& subBlock);
} // namespace Platform
