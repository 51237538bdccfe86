#pragma once

// The service's one SQLite file and the one lock around every use of it, shared by the
// stores of accounts, the course, classrooms and device reports.

#include "Database.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace lessond
{
class CStoreDatabase
{
public:
    explicit CStoreDatabase(const std::string& path) : m_db(path) {}

    CDatabase& Db() { return m_db; }
    std::mutex& Mutex() { return m_mutex; }

private:
    CDatabase m_db;
    std::mutex m_mutex;
};

// Milliseconds since 1970: every time the service keeps or hands out.
int64_t NowMs();
} // namespace lessond
