/*
 * Stores clients' device reports and lists the newest ones for reading. AddFacility checks the
 * whole report before it takes the lock, so a refused one leaves no row; FacilityReports joins the
 * account names on. Both use the mutex and connection of the CStoreDatabase, which must outlive
 * the store.
 */
#include "FacilityStore.h"

#include "ServiceErrors.h"

namespace lessond
{
CFacilityStore::CFacilityStore(CStoreDatabase& database) : m_mutex(database.Mutex()), m_db(database.Db())
{
    // The account_id has no foreign key, so a report stays when its account is deleted.
    m_db.Exec(R"(
CREATE TABLE IF NOT EXISTS facility(
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL, role TEXT NOT NULL, camera INTEGER NOT NULL,
  loudspeaker INTEGER NOT NULL, microphone INTEGER NOT NULL, network TEXT NOT NULL, system TEXT NOT NULL,
  device TEXT NOT NULL, created INTEGER NOT NULL);
)");
}

int CFacilityStore::AddFacility(const SIdentity& who, const Json::Value& report)
{
    for (const char* key : {"camera", "loudspeaker", "microphone"})
    {
        // A missing key reads as null, which is not an int, so all three results are required;
        // true or false is refused as well.
        if (!report[key].isInt())
        {
            return kBadParameter;
        }
    }
    // The network and system texts are required, at most 8192 bytes each. The device may be left
    // out, but if present it must be a string, so an explicit null is refused.
    if (!report["network"].isString() || !report["system"].isString() ||
        (report.isMember("device") && !report["device"].isString()) ||
        report["network"].asString().size() > 8192 || report["system"].asString().size() > 8192)
    {
        return kBadParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Account, role and time come from the identity and the service's clock, not from the report,
    // so a client cannot set them there. A missing device is stored as an empty string.
    m_db.Prepare("INSERT INTO facility(account_id, role, camera, loudspeaker, microphone, network, system, "
                 "device, "
                 "created) VALUES(?,?,?,?,?,?,?,?,?)")
        .Bind(1, who.nAccountId)
        .Bind(2, std::string(RoleName(who.eRole)))
        .Bind(3, int64_t(report["camera"].asInt()))
        .Bind(4, int64_t(report["loudspeaker"].asInt()))
        .Bind(5, int64_t(report["microphone"].asInt()))
        .Bind(6, report["network"].asString())
        .Bind(7, report["system"].asString())
        .Bind(8, report.get("device", "").asString())
        .Bind(9, NowMs())
        .Run();
    return kOk;
}

Json::Value CFacilityStore::FacilityReports()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    // New rows take higher ids, so descending order puts the latest first, and the list stops at
    // 200. The LEFT JOIN keeps reports without an account; their name is an empty string.
    CStatement rows =
        m_db.Prepare("SELECT f.id, f.account_id, a.nick_name, f.role, f.camera, f.loudspeaker, "
                     "f.microphone, f.network, f.system, f.device, f.created FROM facility f "
                     "LEFT JOIN accounts a ON a.id = f.account_id ORDER BY f.id DESC LIMIT 200");
    while (rows.Step())
    {
        Json::Value r(Json::objectValue);
        r["id"] = Json::Int64(rows.Int(0));
        r["userId"] = Json::Int64(rows.Int(1));
        r["name"] = rows.Text(2);
        r["role"] = rows.Text(3);
        r["camera"] = static_cast<int>(rows.Int(4));
        r["loudspeaker"] = static_cast<int>(rows.Int(5));
        r["microphone"] = static_cast<int>(rows.Int(6));
        r["network"] = rows.Text(7);
        r["system"] = rows.Text(8);
        r["device"] = rows.Text(9);
        r["created"] = Json::Int64(rows.Int(10));
        list.append(r);
    }
    return list;
}
} // namespace lessond
