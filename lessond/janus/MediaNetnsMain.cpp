// quillon-media-netns CMD [ARGS...]: runs CMD in a private network namespace of its own with the
// media network (lo and MEDIA_NETWORK_ADDRESS on a veth), so that the lesson service with
// --media-server and the lesson window it serves (both started from CMD) share the media server.
// As root the namespace is the machine's; an ordinary user gets it in a user namespace of her own.
// Unix sockets are files, so the display and the sound server still work inside. Exits with
// REFUSED when the kernel refuses an ordinary user what that needs, 1 on any other failure.

#include "JanusServer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr int REFUSED = 3;
}

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s COMMAND [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    std::string error;
    bool refused = false;
    if (!quillon::EnterPrivateMediaNetwork(error, &refused))
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return refused ? REFUSED : 1;
    }
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 127;
}
