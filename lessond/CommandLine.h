#pragma once

// lessond's command line: the options, their defaults and the --help text.

#include "LessonService.h"
#include "ServiceLog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lessond
{
struct SOptions
{
    SServiceOptions service;
    std::string sDb;
    std::string sData = "lessond-data";
    std::string sCourseware;
    std::string sSeed;
    std::string sDemoPhone = "13800138000";
    std::string sDemoPassword = "demo1234";
    std::string sTeacherAccount = "teacher";
    std::string sTeacherPassword = "teach1234";
    int64_t nCodeIntervalMs = 30 * 1000;
    int64_t nCodeLifetimeMs = 5 * 60 * 1000;
    int64_t nDisconnectMs = 60 * 1000;
    int64_t nLogMaxBytes = CServiceLog::kDefaultMaxBytes;
    bool bMediaServer = false;
    // Ways through home routers handed out with the media server (see README.md).
    std::string sMediaStun;
    std::vector<std::string> mediaTurn;
    std::string sMediaTurnSecretFile; // the TURN servers' shared secret; never logged
    bool bMediaRelayOnly = false;
};

enum class EParse
{
    kRun,
    kHelp,
    kError,
};

// kError comes with *pError saying which argument and why.
EParse ParseCommandLine(int argc, char** argv, SOptions* pOptions, std::string* pError);
// Every option on a line of its own with what it means.
std::string HelpText();
} // namespace lessond
