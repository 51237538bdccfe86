// Shared set-up of the tests that go through the shipped library: the settings file beside the
// test executable points the objects at a fixture server.
#pragma once

#include "FixtureServer.h"
#include "vtHttps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

const char kUserAgent[] = "Quillon_teacher/2.1.3.2 (Debian GNU/Linux 12)";
// User information as a login hands it out.
const char kUserInfo[] = "{\"nick\":\"Amy\",\"passToken\":\"tok\",\"userId\":12}\n";
const char kTeacherInfo[] = "{\"serviceToken\":\"st\",\"userId\":3}\n";

void WriteSettings(const std::string& content);
void RemoveSettings();

// A fresh folder under /tmp, removed with everything in it at destruction.
class CScratchFolder
{
public:
    CScratchFolder();
    ~CScratchFolder();
    const std::string& Path() const { return m_sPath; }

private:
    std::string m_sPath;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool Exists(const std::string& path);

struct SStudentDeleter
{
    void operator()(vtHttp::IVTStudentHttpInterface* p) const { vtHttp::FreeStudentObject(p); }
};
struct STeacherDeleter
{
    void operator()(vtHttp::IVTTeacherHttpInterface* p) const { vtHttp::FreeTeacherObject(p); }
};
using StudentPtr = std::unique_ptr<vtHttp::IVTStudentHttpInterface, SStudentDeleter>;
using TeacherPtr = std::unique_ptr<vtHttp::IVTTeacherHttpInterface, STeacherDeleter>;

// Objects whose host is the fixture server (plain HTTP).
class CServiceTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CFixtureServer m_server;
    StudentPtr m_pStudent;
};
