// A prepared SQLite statement that finalizes itself: the one owner of every statement the
// engine prepares.
#pragma once

#include <QByteArray>

#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane::dbengine {

class StatementHandle {
public:
    StatementHandle() noexcept = default;
    ~StatementHandle();
    StatementHandle(StatementHandle&& other) noexcept : st_(std::exchange(other.st_, nullptr)) {}
    StatementHandle& operator=(StatementHandle&& other) noexcept {
        std::swap(st_, other.st_);
        return *this;
    }
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;

    /// Prepares the first statement of `sql`, dropping what the handle held; the handle stays
    /// empty when the prepare fails or the text holds no statement. Answers SQLite's result
    /// code; `tail`, when given, receives where the text goes on after that statement.
    int Prepare(sqlite3* db, const char* sql, int size, unsigned flags = 0, const char** tail = nullptr);
    int Prepare(sqlite3* db, const QByteArray& sql) { return Prepare(db, sql.constData(), int(sql.size())); }

    sqlite3_stmt* get() const noexcept { return st_; }
    explicit operator bool() const noexcept { return st_ != nullptr; }

private:
    sqlite3_stmt* st_ = nullptr;
};

} // namespace corvane::dbengine
