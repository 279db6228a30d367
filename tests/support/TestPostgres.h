#pragma once
// A database of its own for a test, on the PostgreSQL that tools/with-postgres.sh started, and
// statements run beside the code under test as the database's administrator would.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace td::test {

/// The server tools/with-postgres.sh started (a libpq connection string), or none.
inline const char* TestPostgres() {
    return std::getenv("TILEDRIFT_TEST_POSTGRES");
}

class PostgresAdmin {
public:
    explicit PostgresAdmin(const char* conninfo = TestPostgres()) : db_(PQconnectdb(conninfo)) {
        EXPECT_EQ(PQstatus(db_), CONNECTION_OK) << PQerrorMessage(db_);
    }
    ~PostgresAdmin() { PQfinish(db_); }
    PostgresAdmin(const PostgresAdmin&) = delete;
    PostgresAdmin& operator=(const PostgresAdmin&) = delete;

    /// The first value of the answer, or empty.
    std::string Run(const std::string& sql) {
        PGresult* r = PQexec(db_, sql.c_str());
        std::string value = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
        EXPECT_NE(PQresultStatus(r), PGRES_FATAL_ERROR) << sql << ": " << PQerrorMessage(db_);
        PQclear(r);
        return value;
    }

    /// A fresh, empty database named after the test (lower case, letters and digits); its
    /// connection string.
    std::string FreshDatabase(std::string& name) {
        for (char& c : name)
            c = std::isalnum((unsigned char)c) ? char(std::tolower((unsigned char)c)) : '_';
        Run("DROP DATABASE IF EXISTS " + name);
        Run("CREATE DATABASE " + name);
        return std::string(TestPostgres()) + " dbname=" + name;
    }

    /// Ends the database's other sessions that match which, as a restart does, and waits
    /// until they are gone.
    void EndSessions(const std::string& database, const std::string& which = "true") {
        std::string others = "FROM pg_stat_activity WHERE datname = '" + database +
                             "' AND pid <> pg_backend_pid() AND " + which;
        Run("SELECT pg_terminate_backend(pid) " + others);
        for (int i = 0; i < 500 && Run("SELECT COUNT(*) " + others) != "0"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

private:
    PGconn* db_;
};

} // namespace td::test
