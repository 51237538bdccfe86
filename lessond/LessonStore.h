#pragma once

// Everything the service keeps, in one SQLite file behind one lock: accounts with their
// codes and sessions, the course with its schedules and packages, classrooms with their
// state and command queues, and device reports. Each part is a store of its own; this
// opens them together over the same database.

#include "AccountStore.h"
#include "ClassroomStore.h"
#include "CourseStore.h"
#include "FacilityStore.h"
#include "StoreDatabase.h"

#include <cstdint>
#include <string>

namespace lessond
{
// The database is the first base, so it is open before the stores that use it.
class CLessonStore : private CStoreDatabase,
                     public CCourseStore,
                     public CAccountStore,
                     public CClassroomStore,
                     public CFacilityStore
{
public:
    // nCodeLifetimeMs / nCodeIntervalMs: how long a code stays valid, and how soon the
    // same phone may ask again.
    explicit CLessonStore(const std::string& dbPath, int64_t nCodeLifetimeMs = 5 * 60 * 1000,
                          int64_t nCodeIntervalMs = 30 * 1000)
        : CStoreDatabase(dbPath), CCourseStore(static_cast<CStoreDatabase&>(*this)),
          CAccountStore(static_cast<CStoreDatabase&>(*this), *this, nCodeLifetimeMs, nCodeIntervalMs),
          CClassroomStore(static_cast<CStoreDatabase&>(*this)),
          CFacilityStore(static_cast<CStoreDatabase&>(*this))
    {
    }

    static int64_t NowMs() { return lessond::NowMs(); }
};
} // namespace lessond
