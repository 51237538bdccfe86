// The teachers' service object behind IVTTeacherHttpInterface.
#pragma once

#include "InterfaceManager.h"
#include "ServiceObject.h"

namespace vtHttp
{

// Teacher counterpart of the student object on the same base template, with its own interface and
// manager as arguments. It overrides just the calls whose path, fields or parameters are specific
// to teachers.
class CVTTeacherObject final : public CVTServiceObject<IVTTeacherHttpInterface, CVTTeacherInterfaceManager>
{
public:
    // Leaving out mainAddress uses the teacher manager's built-in address, not the student's.
    explicit CVTTeacherObject(const std::string& userAgent,
                              const std::string& mainAddress = CVTTeacherInterfaceManager::BuiltInAddress());
    ~CVTTeacherObject() override;

    int LoginByPassword(const std::string& account, const std::string& password,
                        std::string& userInfo) override;
    int CheckLoginToken(int userId, const std::string& serviceToken) override;
    int GetTeacherInfo(const std::string& userInfo, std::string& info) override;
    int GetUserCourseInfoList(const std::string& userInfo, int64_t startTime, int64_t endTime,
                              std::string& info) override;
};

} // namespace vtHttp
