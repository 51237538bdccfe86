#pragma once

// A small RAII layer over SQLite: one connection, prepared statements with bound
// parameters only (no SQL is ever built from request text).

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class CStatement
{
public:
    CStatement(sqlite3* pDb, const char* sql);
    ~CStatement();
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    CStatement& Bind(int index, int64_t value);
    CStatement& Bind(int index, const std::string& value);
    CStatement& BindNull(int index);

    // True while a row is available; false when the statement is done.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();

    int64_t Int(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3* m_pDb;
    sqlite3_stmt* m_pStmt = nullptr;
};

class CDatabase
{
public:
    // Opens (creating) the file; throws std::runtime_error when that fails.
    explicit CDatabase(const std::string& path);
    ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    void Exec(const char* sql);
    CStatement Prepare(const char* sql) { return CStatement(m_pDb, sql); }
    int64_t LastInsertId() const;
    int Changes() const;

private:
    sqlite3* m_pDb = nullptr;
};
