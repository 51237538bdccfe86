#pragma once

// Who is asking: a signed-in account and its role.

#include <cstdint>
#include <string>

namespace lessond
{
enum class ERole
{
    kNone,
    kStudent,
    kTeacher,
};

struct SIdentity
{
    int64_t nAccountId = 0;
    ERole eRole = ERole::kNone;
    explicit operator bool() const { return nAccountId != 0; }
};

// The role as the database and the answers spell it ("teacher" or "student").
const char* RoleName(ERole eRole);
ERole RoleOf(const std::string& name);
} // namespace lessond
