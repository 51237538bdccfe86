// Service client library: every HTTPS call of the student program to the school's service.
//
// The program creates its service objects with CreateStudentObject and releases them with
// FreeStudentObject; everything else goes through the operations of IVTStudentHttpInterface,
// whose order is fixed. Operations block the calling thread; calls on one object must not
// overlap (the owner serialises them). Every int result is 0 on success, a positive libcurl code
// for a failed transfer, an HTTP status other than 200, -5001 (a JSON text did not parse), -5002
// (not signed in), -5003 (payload missing) or the service's own "code". Output texts are
// assigned only on success.
//
// Redirects are followed, but credentials (the cookies, a posted body) go only to the origin
// (scheme, host and port) of the request, and https never leads to http: a redirect that would
// break either rule ends the call with 47 (CURLE_TOO_MANY_REDIRECTS: another origin with
// credentials, or more than 30 redirects) or 1 (CURLE_UNSUPPORTED_PROTOCOL: down to http). Downloads
// carry no credentials and follow redirects to any host, but not from https to http.
//
// A service call ends with 28 (CURLE_OPERATION_TIMEDOUT) after 60 seconds. A download has no such
// limit and ends with 28 only once nothing has arrived for 30 seconds. A failed or cut
// DownloadPackage keeps its partial file (target + ".tmp") where the server named a strong ETag or a
// Last-Modified date, and the next DownloadPackage to the same target asks for the rest (Range with
// If-Range), starting again from zero when the server sends the whole file or another version.
#pragma once

#include <cstdint>
#include <string>

#if defined(_WIN32)
#if defined(VTHTTPS_BUILDING)
#define VTHTTPS_EXPORT __declspec(dllexport)
#else
#define VTHTTPS_EXPORT __declspec(dllimport)
#endif
#else
#define VTHTTPS_EXPORT __attribute__((visibility("default")))
#endif

namespace vtHttp
{

// Download progress receiver. Not owned by the library; called on the downloading thread at most
// once a second, and never after the object it was registered with has been released.
class IVTHttpCallback
{
public:
    // speed: "1.50 MB/s"; remainTime: "hh:mm:ss" (empty while the speed is 0); percent: a bare
    // integer such as "50" (empty while the speed is 0). The byte counts are libcurl's.
    virtual void onProgressCallback(const std::string& speed, const std::string& remainTime,
                                    const std::string& percent, double dltotal, double dlnow, double ultotal,
                                    double ulnow) = 0;
};

// The student service interface. Slot order is part of the contract with the program.
class IVTStudentHttpInterface
{
public:
    virtual int LoginByPassword(const std::string& phone, const std::string& password,
                                std::string& userInfo) = 0;                              // 0
    virtual int Logout(const std::string& userInfo) = 0;                                 // 1
    virtual int GetRegisterCode(const std::string& phone, const std::string& icode) = 0; // 2
    virtual int RegisterByPhone(const std::string& phone, const std::string& password,
                                const std::string& code, const std::string& name) = 0;   // 3
    virtual int GetResetPwdCode(const std::string& phone, const std::string& icode) = 0; // 4
    virtual int ResetPassword(const std::string& phone, const std::string& password,
                              const std::string& code) = 0;                         // 5
    virtual int GetStudentInfo(const std::string& userInfo, std::string& info) = 0; // 6
    virtual int UpdateStudentInfo(const std::string& userInfo, const std::string& name,
                                  int64_t birthday) = 0;                       // 7
    virtual int CheckLoginToken(int userId, const std::string& passToken) = 0; // 8
    virtual int CheckPhoneNumber(const std::string& phone) = 0;                // 9
    virtual int FacilityAdd(const std::string& userInfo, const std::string& system,
                            const std::string& network, int camera, int loudspeaker,
                            int microphone) = 0;                                         // 10
    virtual void SetCallback(IVTHttpCallback* callback) = 0;                             // 11
    virtual std::string GetErrorMsg(int code) = 0;                                       // 12
    virtual std::string GetHost() = 0;                                                   // 13
    virtual int GetClientVersionInfo(std::string& info) = 0;                             // 14
    virtual int GetUserCourseConfig(const std::string& userInfo, std::string& info) = 0; // 15
    virtual int GetUserCoursePackageInfo(const std::string& userInfo, int level, int unit, int lesson,
                                         std::string& info) = 0;                           // 16
    virtual int GetUserCourseInfoList(const std::string& userInfo, std::string& info) = 0; // 17
    virtual int DownloadFile(const std::string& url, const std::wstring& folder,
                             const std::wstring& fileName) = 0; // 18
    virtual int DownloadPackage(const std::string& url, const std::wstring& folder,
                                const std::wstring& fileName) = 0; // 19
    virtual int DownloadResource(const std::string& url, const std::wstring& folder,
                                 const std::wstring& fileName) = 0; // 20
    virtual int GetUserClassRoomInfo(const std::string& userInfo, int64_t classStartTime,
                                     std::string& info) = 0; // 21
    virtual int GetUserClassRoomHistoryInfo(const std::string& userInfo, const std::string& classroomId,
                                            int64_t classStartTime, std::string& info) = 0; // 22
};

// The teachers' twin: "serviceToken" instead of "passToken", "sid=teacher", English texts.
class IVTTeacherHttpInterface
{
public:
    virtual int LoginByPassword(const std::string& account, const std::string& password,
                                std::string& userInfo) = 0;                         // 0
    virtual int Logout(const std::string& userInfo) = 0;                            // 1
    virtual int CheckLoginToken(int userId, const std::string& serviceToken) = 0;   // 2
    virtual int GetTeacherInfo(const std::string& userInfo, std::string& info) = 0; // 3
    virtual int FacilityAdd(const std::string& userInfo, const std::string& system,
                            const std::string& network, int camera, int loudspeaker,
                            int microphone) = 0;   // 4
    virtual std::string GetErrorMsg(int code) = 0; // 5
    virtual std::string GetHost() = 0;             // 6
    virtual int DownloadFile(const std::string& url, const std::wstring& folder,
                             const std::wstring& fileName) = 0; // 7
    virtual int DownloadPackage(const std::string& url, const std::wstring& folder,
                                const std::wstring& fileName) = 0; // 8
    virtual int DownloadResource(const std::string& url, const std::wstring& folder,
                                 const std::wstring& fileName) = 0;                      // 9
    virtual void SetCallback(IVTHttpCallback* callback) = 0;                             // 10
    virtual int GetClientVersionInfo(std::string& info) = 0;                             // 11
    virtual int GetUserCourseConfig(const std::string& userInfo, std::string& info) = 0; // 12
    virtual int GetUserCoursePackageInfo(const std::string& userInfo, int level, int unit, int lesson,
                                         std::string& info) = 0; // 13
    virtual int GetUserCourseInfoList(const std::string& userInfo, int64_t startTime, int64_t endTime,
                                      std::string& info) = 0; // 14
    virtual int GetUserClassRoomInfo(const std::string& userInfo, int64_t classStartTime,
                                     std::string& info) = 0; // 15
    virtual int GetUserClassRoomHistoryInfo(const std::string& userInfo, const std::string& classroomId,
                                            int64_t classStartTime, std::string& info) = 0; // 16
};

// Creates a service object; resolves its host first (config/interface.ini beside the running
// executable, else discovery), which may block for up to 60 seconds. userAgent, when not empty,
// is the User-Agent of every request. Never returns null.
VTHTTPS_EXPORT IVTStudentHttpInterface* CreateStudentObject(const std::string& userAgent);

// Stops a transfer still running on another thread, forgets the callback and destroys the
// object once that transfer has returned. Null does nothing.
VTHTTPS_EXPORT void FreeStudentObject(IVTStudentHttpInterface* p);

VTHTTPS_EXPORT IVTTeacherHttpInterface* CreateTeacherObject(const std::string& userAgent);
VTHTTPS_EXPORT void FreeTeacherObject(IVTTeacherHttpInterface* p);

} // namespace vtHttp
