// The service calls between pressing sign-in and the lesson map, alone: sign-in, the student's
// information, the course configuration, the course list and the package information of every
// lesson on it, in the program's order through the same library (its host from
// config/interface.ini beside this program).
//   bench_service_calls ROUNDS PHONE PASSWORD
// Prints one line per round: "round MS_TO_LIST MS_WITH_PACKAGES LESSONS".

#include "vtHttps.h"

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool Parse(const std::string& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string error;
    return reader->parse(text.data(), text.data() + text.size(), &value, &error);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: bench_service_calls ROUNDS PHONE PASSWORD\n");
        return 2;
    }
    const int nRounds = std::max(1, std::atoi(argv[1]));
    // The program makes its service object at start-up, before the sign-in view shows.
    vtHttp::IVTStudentHttpInterface* pHttp = vtHttp::CreateStudentObject("QuillonStudent-bench");
    int nResult = 0;
    for (int n = 0; n < nRounds && nResult == 0; ++n)
    {
        const auto start = std::chrono::steady_clock::now();
        std::string sUser;
        std::string sInfo;
        std::string sConfig;
        std::string sList;
        if ((nResult = pHttp->LoginByPassword(argv[2], argv[3], sUser)) != 0 ||
            (nResult = pHttp->GetStudentInfo(sUser, sInfo)) != 0 ||
            (nResult = pHttp->GetUserCourseConfig(sUser, sConfig)) != 0 ||
            (nResult = pHttp->GetUserCourseInfoList(sUser, sList)) != 0)
        {
            break;
        }
        const double dToList = MsSince(start);
        Json::Value list;
        if (!Parse(sList, list) || !list.isObject())
        {
            nResult = -5001;
            break;
        }
        int nLessons = 0;
        for (const Json::Value& phase : list["course_list"])
        {
            for (const Json::Value& lesson : phase["course_list"])
            {
                if (nResult != 0)
                {
                    break;
                }
                std::string sPackage;
                nResult =
                    pHttp->GetUserCoursePackageInfo(sUser, lesson["level"].asInt(), lesson["unit"].asInt(),
                                                    lesson["lesson"].asInt(), sPackage);
                nLessons += nResult == 0 ? 1 : 0;
            }
        }
        if (nResult == 0)
        {
            std::printf("round %.3f %.3f %d\n", dToList, MsSince(start), nLessons);
            std::fflush(stdout);
        }
    }
    if (nResult != 0)
    {
        std::fprintf(stderr, "bench_service_calls: a call failed with %d (%s)\n", nResult,
                     pHttp->GetErrorMsg(nResult).c_str());
    }
    vtHttp::FreeStudentObject(pHttp);
    return nResult == 0 ? 0 : 1;
}
