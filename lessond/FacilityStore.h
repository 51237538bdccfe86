#pragma once

// Device reports: what a client's camera, loudspeaker, microphone and network checks
// found, kept for the teacher to read.

#include "Identity.h"
#include "StoreDatabase.h"

#include <json/json.h>

#include <mutex>

namespace lessond
{
class CFacilityStore
{
public:
    explicit CFacilityStore(CStoreDatabase& database);

    int AddFacility(const SIdentity& who, const Json::Value& report);
    // The latest reports first.
    Json::Value FacilityReports();

private:
    std::mutex& m_mutex;
    CDatabase& m_db;
};
} // namespace lessond
