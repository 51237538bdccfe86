/*
 * Turns SQLite's C calls into objects that release their handles, and its error codes into
 * std::runtime_error where a call is checked. CDatabase opens the connection and runs plain SQL;
 * its Prepare yields a CStatement, which is bound, stepped and then read by column. Statements
 * must be gone before their connection closes.
 */
#include "Database.h"

#include <sqlite3.h>

#include <stdexcept>

namespace
{
[[noreturn]] void Fail(sqlite3* pDb, const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + (pDb ? sqlite3_errmsg(pDb) : "no database"));
}
} // namespace

CStatement::CStatement(sqlite3* pDb, const char* sql) : m_pDb(pDb)
{
    // Compiles the first statement of the text alone; several statements in one string need Exec.
    if (sqlite3_prepare_v2(pDb, sql, -1, &m_pStmt, nullptr) != SQLITE_OK)
    {
        Fail(pDb, "prepare");
    }
}

CStatement::~CStatement()
{
    sqlite3_finalize(m_pStmt);
}

// Parameters count from 1, while the columns read by Int, Text and IsNull count from 0.
CStatement& CStatement::Bind(int index, int64_t value)
{
    sqlite3_bind_int64(m_pStmt, index, value);
    return *this;
}

CStatement& CStatement::Bind(int index, const std::string& value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be bound.
    sqlite3_bind_text(m_pStmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

CStatement& CStatement::BindNull(int index)
{
    sqlite3_bind_null(m_pStmt, index);
    return *this;
}

bool CStatement::Step()
{
    const int rc = sqlite3_step(m_pStmt);
    if (rc == SQLITE_ROW)
    {
        return true;
    }
    if (rc == SQLITE_DONE)
    {
        return false;
    }
    Fail(m_pDb, "step");
}

void CStatement::Run()
{
    while (Step())
    {
    }
}

int64_t CStatement::Int(int column) const
{
    return sqlite3_column_int64(m_pStmt, column);
}

std::string CStatement::Text(int column) const
{
    // The text is fetched before its byte count, so the count fits the converted text. NULL reads
    // as an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_pStmt, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_pStmt, column))) : std::string();
}

// Ask before Int or Text reads the same column, since SQLite leaves the type undefined after a
// conversion.
bool CStatement::IsNull(int column) const
{
    return sqlite3_column_type(m_pStmt, column) == SQLITE_NULL;
}

CDatabase::CDatabase(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &m_pDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
    {
        // A failed open can still leave a handle, which holds the message and must be closed here
        // because the destructor will not run.
        std::string message = m_pDb ? sqlite3_errmsg(m_pDb) : "out of memory";
        sqlite3_close(m_pDb);
        m_pDb = nullptr;
        throw std::runtime_error("cannot open database " + path + ": " + message);
    }
    sqlite3_busy_timeout(m_pDb, 5000);
    // SQLite enforces foreign keys per connection, so ON DELETE CASCADE depends on this line.
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

CDatabase::~CDatabase()
{
    sqlite3_close(m_pDb);
}

void CDatabase::Exec(const char* sql)
{
    char* pError = nullptr;
    if (sqlite3_exec(m_pDb, sql, nullptr, nullptr, &pError) != SQLITE_OK)
    {
        std::string message = pError ? pError : "unknown";
        sqlite3_free(pError);
        throw std::runtime_error("exec: " + message);
    }
}

int64_t CDatabase::LastInsertId() const
{
    return sqlite3_last_insert_rowid(m_pDb);
}

// Counts the latest statement's direct changes, without rows removed by a cascade. Like
// LastInsertId it belongs to the connection, so read it before another thread can write.
int CDatabase::Changes() const
{
    return sqlite3_changes(m_pDb);
}
