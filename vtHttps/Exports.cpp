// The library's exported factories.
#include "internal/StudentObject.h"
#include "internal/TeacherObject.h"
#include "vtHttps.h"

namespace vtHttp
{

IVTStudentHttpInterface* CreateStudentObject(const std::string& userAgent)
{
    return new CVTStudentObject(userAgent);
}

void FreeStudentObject(IVTStudentHttpInterface* p)
{
    // A null pointer and an object of another class both come out of the cast as null and are left
    // alone. Close runs while the object is still whole, before delete ends it.
    auto* object = dynamic_cast<CVTStudentObject*>(p);
    if (object == nullptr)
    {
        return;
    }
    object->Close();
    delete object;
}

IVTTeacherHttpInterface* CreateTeacherObject(const std::string& userAgent)
{
    return new CVTTeacherObject(userAgent);
}

void FreeTeacherObject(IVTTeacherHttpInterface* p)
{
    // Same order as FreeStudentObject: test the type, close, delete.
    auto* object = dynamic_cast<CVTTeacherObject*>(p);
    if (object == nullptr)
    {
        return;
    }
    object->Close();
    delete object;
}

} // namespace vtHttp
