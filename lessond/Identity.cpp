/*
 * Converts roles to and from their exact lower-case words; RoleOf gives kNone for any other
 * spelling.
 */
#include "Identity.h"

namespace lessond
{
const char* RoleName(ERole eRole)
{
    return eRole == ERole::kTeacher ? "teacher" : "student";
}

ERole RoleOf(const std::string& name)
{
    if (name == "teacher")
    {
        return ERole::kTeacher;
    }
    return name == "student" ? ERole::kStudent : ERole::kNone;
}
} // namespace lessond
