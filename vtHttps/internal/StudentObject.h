// The student service object behind IVTStudentHttpInterface.
#pragma once

#include "InterfaceManager.h"
#include "ServiceObject.h"

namespace vtHttp
{

// Joins the operations shared through CVTServiceObject with the student's own requests. The
// template arguments supply the public interface and the matching interface manager; interface
// operations not overridden here, such as Logout and DownloadPackage, are left to the base.
class CVTStudentObject final : public CVTServiceObject<IVTStudentHttpInterface, CVTStudentInterfaceManager>
{
public:
    // The default address is evaluated anew for each construction that omits it. Because of
    // explicit, a lone user agent string does not silently convert to a service object.
    explicit CVTStudentObject(const std::string& userAgent,
                              const std::string& mainAddress = CVTStudentInterfaceManager::BuiltInAddress());
    ~CVTStudentObject() override;

    int LoginByPassword(const std::string& phone, const std::string& password,
                        std::string& userInfo) override;
    int GetRegisterCode(const std::string& phone, const std::string& icode) override;
    int RegisterByPhone(const std::string& phone, const std::string& password, const std::string& code,
                        const std::string& name) override;
    int GetResetPwdCode(const std::string& phone, const std::string& icode) override;
    int ResetPassword(const std::string& phone, const std::string& password,
                      const std::string& code) override;
    int GetStudentInfo(const std::string& userInfo, std::string& info) override;
    int UpdateStudentInfo(const std::string& userInfo, const std::string& name, int64_t birthday) override;
    int CheckLoginToken(int userId, const std::string& passToken) override;
    int CheckPhoneNumber(const std::string& phone) override;
    int GetUserCourseInfoList(const std::string& userInfo, std::string& info) override;

private:
    // Common part of GetRegisterCode and GetResetPwdCode, which differ only in the path they pass.
    int SendCode(const char* path, const std::string& phone, const std::string& icode);
};

} // namespace vtHttp
