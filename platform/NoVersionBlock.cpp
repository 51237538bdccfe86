#include "VersionBlock.h"

namespace Platform
{
// A program that does not link quillon_version_block has no version block. The program's
// own block, when linked, is a strong definition and takes the place of this one.
__attribute__((weak)) const VersionBlock* ProgramVersionBlock()
{
    return nullptr;
}
} // namespace Platform
