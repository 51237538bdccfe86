#pragma once

// The media server for the channel tests: started once per test program inside the program's
// own network namespace (entered by the test main), with two lesson rooms, and stopped at exit.

#include "JanusServer.h"

#include <string>

namespace janustest
{

constexpr std::uint64_t ROOM = 4101;
constexpr std::uint64_t OTHER_ROOM = 4102;
constexpr const char* ROOM_PIN = "pin-4101";
constexpr const char* ROOM_SECRET = "secret-4101";
// Short, so that a session the client forgets to keep alive is gone within a test.
constexpr int SESSION_TIMEOUT_S = 4;
constexpr int KEEPALIVE_MS = 1000;

// The shared server; started by the test main.
quillon::CJanusServer& Server();
// A configuration with the test rooms in a fresh folder below the program's scratch folder.
quillon::JanusServerConfig Config(const std::string& name);

} // namespace janustest
