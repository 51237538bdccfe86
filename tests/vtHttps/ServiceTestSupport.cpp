/*
 * Directs newly created service objects to a test's server through the settings file, and supplies
 * scratch folders and whole-file access. SetUp writes the settings before it creates the student
 * object, and TearDown releases the object before removing them. The settings have one fixed path,
 * so tests run in parallel from one folder would disturb each other.
 */
#include "ServiceTestSupport.h"

#include "Platform.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

void WriteSettings(const std::string& content)
{
    mkdir((Platform::ProgramFolder() + "config").c_str(), 0755);
    WriteFile(Platform::ProgramFolder() + "config/interface.ini", content);
}

void RemoveSettings()
{
    // The file goes first, since rmdir removes only an empty folder.
    std::remove((Platform::ProgramFolder() + "config/interface.ini").c_str());
    rmdir((Platform::ProgramFolder() + "config").c_str());
}

CScratchFolder::CScratchFolder()
{
    char pattern[] = "/tmp/vthttps-test.XXXXXX";
    const char* made = mkdtemp(pattern);
    m_sPath = made != nullptr ? made : "";
}

CScratchFolder::~CScratchFolder()
{
    if (!m_sPath.empty())
    {
        // FTW_DEPTH visits contents before their folder, and FTW_PHYS keeps links from being
        // followed.
        nftw(
            m_sPath.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void CServiceTest::SetUp()
{
    WriteSettings("[region]\ndomain=" + m_server.Base() + "\n");
    m_pStudent.reset(vtHttp::CreateStudentObject(kUserAgent));
}

void CServiceTest::TearDown()
{
    m_pStudent.reset();
    RemoveSettings();
}
