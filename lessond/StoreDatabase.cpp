/*
 * Turns the system clock's reading into the service's timestamps.
 */
#include "StoreDatabase.h"

#include <chrono>

namespace lessond
{
int64_t NowMs()
{
    using namespace std::chrono;
    // Can step backwards when the system clock is set.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace lessond
