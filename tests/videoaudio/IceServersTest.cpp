// The channel's STUN and TURN servers: the addresses webrtcbin gets (credentials escaped into
// them), what is refused, what the log may say, and how the settings file and the class
// information combine.

#include "IceServers.h"

#include "ProgramSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace vtVideoAudio;

namespace
{

// The school's names, without asking any name server.
std::string SchoolNames(const std::string& host)
{
    if (host == "turn.school.example")
    {
        return "203.0.113.7";
    }
    if (host == "stun.school.example")
    {
        return "[2001:db8::8]";
    }
    return std::string();
}

TEST(IceServersTest, TurnAddressesBecomeWebrtcbinsWithTheCredentialEscaped)
{
    // A time-limited credential: a colon in the user, base64 in the password.
    const std::string user = "1767000000:42";
    const std::string password = "ab+/c=";
    const std::string escaped = "1767000000%3A42:ab%2B%2Fc%3D@";
    struct Case
    {
        const char* address;
        std::string uri;
    } const cases[] = {
        {"turn:turn.school.example:3478?transport=udp",
         "turn://" + escaped + "203.0.113.7:3478?transport=udp"},
        {"turn:turn.school.example", "turn://" + escaped + "203.0.113.7:3478?transport=udp"},
        {"turn://10.0.0.5:3479?transport=tcp", "turn://" + escaped + "10.0.0.5:3479?transport=tcp"},
        {"turns:turn.school.example", "turns://" + escaped + "203.0.113.7:5349"},
        {"turns:turn.school.example:443?transport=tcp", "turns://" + escaped + "203.0.113.7:443"},
        {"turn:[2001:db8::1]:3478", "turn://" + escaped + "[2001:db8::1]:3478?transport=udp"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_EQ(WebrtcTurnAddress(c.address, user, password, error, SchoolNames), c.uri)
            << c.address << ": " << error;
    }
}

TEST(IceServersTest, WhatIsNoServerAddressIsRefusedWithoutRepeatingIt)
{
    const char* const turns[] = {
        "turn:someone:secret@turn.school.example", // a credential of its own
        "turn:turn.school.example?transport=sctp",
        "turns:turn.school.example?transport=udp",
        "turn:turn.school.example?user=someone",
        "turn:turn.school.example:99999",
        "turn:turn.school.example:",
        "turn:turn school.example",
        "turn:",
        "stun:stun.school.example",
        "turn.school.example:3478",
        "turn:nowhere.school.example", // a name without an address
    };
    for (const char* address : turns)
    {
        std::string error;
        EXPECT_EQ(WebrtcTurnAddress(address, "user", "password", error, SchoolNames), "") << address;
        EXPECT_FALSE(error.empty()) << address;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_EQ(WebrtcTurnAddress("turn:turn.school.example", "", "password", error, SchoolNames), "");
    EXPECT_EQ(WebrtcStunAddress("stun:stun.school.example", error, SchoolNames), "stun://[2001:db8::8]:3478");
    EXPECT_EQ(WebrtcStunAddress("stun://10.0.0.5:19302", error, SchoolNames), "stun://10.0.0.5:19302");
    for (const char* address : {"stun:someone@stun.school.example", "turn:stun.school.example",
                                "stun:", "stun:nowhere.school.example"})
    {
        EXPECT_EQ(WebrtcStunAddress(address, error, SchoolNames), "") << address;
    }
    // The system's resolver, given addresses (which no name server is asked about).
    EXPECT_EQ(ResolveHost("127.0.0.3"), "127.0.0.3");
    EXPECT_EQ(ResolveHost("::1"), "[::1]");
}

TEST(IceServersTest, ThePeerSettingsLeaveOutWhatIsRefusedAndTheLogNamesNoCredential)
{
    MediaServerSettings server;
    server.iceAddress = "127.0.0.2";
    server.stunServer = "stun:stun.school.example";
    server.turnServers = {"turn:turn.school.example?transport=tcp",
                          "turn:x:hidden-secret@turn.school.example", "turns:turn.school.example"};
    server.turnUser = "student-7";
    server.turnPassword = "hidden-password";
    server.relayOnly = true;
    std::vector<std::string> problems;
    const WebrtcIceSettings ice = IceSettingsFor(server, problems, SchoolNames);
    EXPECT_EQ(ice.localAddress, "127.0.0.2");
    EXPECT_EQ(ice.stunServer, "stun://[2001:db8::8]:3478");
    ASSERT_EQ(ice.turnServers.size(), 2u);
    EXPECT_EQ(ice.turnServers[1], "turns://student-7:hidden-password@203.0.113.7:5349");
    EXPECT_TRUE(ice.relayOnly);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("TURN server 2"), std::string::npos) << problems[0];

    const std::string line = DescribeIce(server);
    EXPECT_EQ(line,
              "ICE: STUN stun:stun.school.example, TURN turn:turn.school.example?transport=tcp (refused) "
              "turns:turn.school.example with credential, relay only");
    for (const std::string& text : problems)
    {
        EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    }
    EXPECT_EQ(DescribeIce(MediaServerSettings()), "ICE: STUN none, TURN none, all candidates");

    // Forced to a relay that cannot be used: said, not hidden.
    MediaServerSettings stranded;
    stranded.relayOnly = true;
    stranded.turnServers = {"turns:turn.school.example"};
    problems.clear();
    EXPECT_TRUE(IceSettingsFor(stranded, problems, SchoolNames).turnServers.empty()); // no credential
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[1].find("no usable TURN server"), std::string::npos) << problems[1];
}

TEST(IceServersTest, TheSettingsFileOverridesTheClassInformationKeyByKey)
{
    MediaServerSettings fromService;
    fromService.url = "http://media.school.example/janus";
    fromService.room = 7;
    fromService.stunServer = "stun:stun.school.example";
    fromService.turnServers = {"turns:turn.school.example"};
    fromService.turnUser = "1767000000:42";
    fromService.turnPassword = "from-the-service";
    SetMediaServerSettings(fromService);

    struct Case
    {
        const char* media; // the [media] section
        std::string stun;
        std::vector<std::string> turn;
        std::string user;
        std::string password;
        bool relayOnly;
    } const cases[] = {
        {"",
         "stun:stun.school.example",
         {"turns:turn.school.example"},
         "1767000000:42",
         "from-the-service",
         false},
        {"relay_only=true\nstun=stun:stun.home.example\n",
         "stun:stun.home.example",
         {"turns:turn.school.example"},
         "1767000000:42",
         "from-the-service",
         true},
        // Relays of the file's own never get the service's credential.
        {"turn=turn:a.example, turns:b.example:443\n",
         "stun:stun.school.example",
         {"turn:a.example", "turns:b.example:443"},
         "",
         "",
         false},
        {"turn=turn:a.example\nturn_user=me\nturn_password=mine\nrelay_only=0\n",
         "stun:stun.school.example",
         {"turn:a.example"},
         "me",
         "mine",
         false},
        {"turn=\nstun=\n", "", {}, "", "", false},
    };
    const std::string file = Platform::ProgramSettingsFile();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    for (const Case& c : cases)
    {
        std::ofstream(file, std::ios::trunc) << "[media]\n" << c.media;
        const MediaServerSettings now = CurrentMediaServerSettings();
        EXPECT_EQ(now.url, fromService.url) << c.media;
        EXPECT_EQ(now.stunServer, c.stun) << c.media;
        EXPECT_EQ(now.turnServers, c.turn) << c.media;
        EXPECT_EQ(now.turnUser, c.user) << c.media;
        EXPECT_EQ(now.turnPassword, c.password) << c.media;
        EXPECT_EQ(now.relayOnly, c.relayOnly) << c.media;
    }
    std::remove(file.c_str());
}

} // namespace
