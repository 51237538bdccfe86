/*
 * Finds a string in a version block by matching a path in three steps: the fixed prefix, the
 * block's one language table, then the string's name. The returned text belongs to the block.
 */
#include "VersionBlock.h"

#include <cstdio>
#include <cstring>

namespace Platform
{
const char* QueryVersionString(const VersionBlock& block, const std::string& subBlock)
{
    static const char prefix[] = "\\StringFileInfo\\";
    const size_t prefixLength = sizeof(prefix) - 1;
    if (subBlock.compare(0, prefixLength, prefix) != 0)
    {
        return nullptr;
    }
    char table[16];
    // Language 0x0409 with code page 0x04b0 gives "040904b0\", nine characters, hence the 9s
    // below.
    snprintf(table, sizeof(table), "%04x%04x\\", block.language, block.codePage);
    // Table names are hexadecimal; either case names the same table.
    if (subBlock.size() < prefixLength + 9 || strncasecmp(subBlock.c_str() + prefixLength, table, 9) != 0)
    {
        return nullptr;
    }
    const char* name = subBlock.c_str() + prefixLength + 9;
    for (size_t i = 0; i < block.stringCount; ++i)
    {
        // Unlike the table name, the string's name must match in case.
        if (strcmp(block.strings[i].name, name) == 0)
        {
            return block.strings[i].value;
        }
    }
    return nullptr;
}
} // namespace Platform
