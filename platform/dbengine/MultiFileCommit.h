// Transactions that write more than one database file, all or nothing across a crash.
//
// In WAL mode SQLite commits each attached file on its own, so a crash between two of them
// leaves one file with the transaction and the other without. Such a transaction therefore
// carries an undo record: while it runs, the before-image of every row it changes is kept in
// memory; at commit, when more than one file was written, each file gets the before-images of
// its own changes (table cvx_Undo) inside the same transaction. After SQLite's commit the
// transaction's id goes into the decider table (cvx_Committed of rlCommon) in a commit of its
// own, and only then is the commit acknowledged; the undo records are then removed.
// When the databases are opened next, undo records of a process that is gone are replayed
// backwards (their transaction never reached the decider) or dropped (it did).
// Transactions that write one file (the usual case) take none of this and keep WAL's speed.
#pragma once

#include "platform/dbengine/Installation.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

struct sqlite3;

namespace corvane::dbengine {

class UndoLog {
public:
    /// Keeps before-images of the changes made inside explicit transactions on `db`.
    explicit UndoLog(sqlite3* db);
    ~UndoLog();
    UndoLog(const UndoLog&) = delete;
    UndoLog& operator=(const UndoLog&) = delete;

    /// Changes noted so far; TruncateTo(mark) forgets those after a mark (ROLLBACK TO).
    std::size_t Mark() const { return changes_.size(); }
    void TruncateTo(std::size_t mark);
    /// Forgets every change (after a commit or rollback).
    void Clear();
    /// The schemas (files, not temp) the open transaction wrote, in the order first written.
    QVector<QString> WrittenSchemas() const;

    /// Commits the open transaction of the connection: a plain COMMIT when at most one file was
    /// written, else the protocol above with the decider table in `deciderSchema`. `exec` runs a
    /// statement of the engine's own and throws on failure.
    void Commit(const QString& deciderSchema, const std::function<void(const QByteArray&)>& exec);

    struct Change {
        QString Schema;
        QString Table;
        int Op = 0; // SQLITE_INSERT, SQLITE_UPDATE or SQLITE_DELETE
        std::int64_t OldKey = 0;
        std::int64_t NewKey = 0;
        QByteArray OldRow; // encoded before-image (UPDATE, DELETE)
    };

private:
    static void Hook(void* self, sqlite3* db, int op, const char* schema, const char* table, long long key1,
                     long long key2);
    void Store(const QString& txId, const QString& owner);

    sqlite3* db_;
    bool recording_ = true;
    QVector<Change> changes_;
};

/// Finishes what crashed processes left of transactions over several files in the installation:
/// undone where they did not reach the decider, their records dropped where they did. Records of
/// processes that still run are left alone. Throws EnxDatabaseError when a file cannot be read.
void RecoverMultiFileCommits(const Installation& installation);

} // namespace corvane::dbengine
