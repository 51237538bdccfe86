// Watches pixels of the X screen, so a step of the real program can be timed by what it shows.
//
//   bench_screen_probe read X,Y [X,Y ...]
//       prints the colour of each point, "rrggbb" separated by spaces.
//   bench_screen_probe wait SECONDS LOOK [LOOK ...]
//       LOOK is "X,Y=rrggbb/X,Y=rrggbb/...". Prints "ready" once polling runs, then, when every
//       point of one look shows its colour, "seen N T" (N: the look's index, T: the wall-clock
//       time of that poll in seconds since the epoch); exits 1 with "timeout" otherwise.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
struct Point
{
    int x = 0;
    int y = 0;
    unsigned colour = 0;
};

using Look = std::vector<Point>;

// Channels may differ by this much: a screen of the same content draws the same here, and the
// margin only absorbs dithering of soft shadows.
const int kTolerance = 12;

double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool ParsePoint(const char* text, Point& point, bool withColour)
{
    char tail = 0;
    if (withColour)
    {
        return std::sscanf(text, "%d,%d=%x%c", &point.x, &point.y, &point.colour, &tail) == 3;
    }
    return std::sscanf(text, "%d,%d%c", &point.x, &point.y, &tail) == 2;
}

bool ParseLook(const std::string& text, Look& look)
{
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t end = text.find('/', start);
        const std::string part =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        Point point;
        if (!ParsePoint(part.c_str(), point, true))
        {
            return false;
        }
        look.push_back(point);
        if (end == std::string::npos)
        {
            break;
        }
        start = end + 1;
    }
    return !look.empty();
}

unsigned PixelAt(Display* display, Window root, int x, int y)
{
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        return 0xffffffffu;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<unsigned>(pixel & 0xffffff);
}

bool Near(unsigned a, unsigned b)
{
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const int ca = static_cast<int>((a >> shift) & 0xff);
        const int cb = static_cast<int>((b >> shift) & 0xff);
        if (std::abs(ca - cb) > kTolerance)
        {
            return false;
        }
    }
    return true;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: bench_screen_probe read X,Y ... | wait SECONDS X,Y=rrggbb[/X,Y=rrggbb...] ...\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        return Usage();
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "bench_screen_probe: no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);

    if (std::strcmp(argv[1], "read") == 0)
    {
        for (int i = 2; i < argc; ++i)
        {
            Point point;
            if (!ParsePoint(argv[i], point, false))
            {
                return Usage();
            }
            std::printf("%s%06x", i > 2 ? " " : "", PixelAt(display, root, point.x, point.y));
        }
        std::printf("\n");
        return 0;
    }

    if (std::strcmp(argv[1], "wait") != 0 || argc < 4)
    {
        return Usage();
    }
    const double dDeadline = Now() + std::atof(argv[2]);
    std::vector<Look> looks;
    for (int i = 3; i < argc; ++i)
    {
        Look look;
        if (!ParseLook(argv[i], look))
        {
            return Usage();
        }
        looks.push_back(look);
    }
    bool bReady = false;
    while (Now() < dDeadline)
    {
        const double dPoll = Now();
        for (size_t n = 0; n < looks.size(); ++n)
        {
            bool bAll = true;
            for (const Point& point : looks[n])
            {
                if (!Near(PixelAt(display, root, point.x, point.y), point.colour))
                {
                    bAll = false;
                    break;
                }
            }
            if (bAll && bReady)
            {
                std::printf("seen %zu %.6f\n", n, dPoll);
                return 0;
            }
        }
        if (!bReady)
        {
            // The first poll only tells the caller that watching has begun.
            bReady = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
        usleep(1000);
    }
    std::printf("timeout\n");
    return 1;
}
