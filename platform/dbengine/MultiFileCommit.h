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
#include <QSet>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

struct sqlite3;

namespace corvane::dbengine {

class UndoLog {
public:
    /// Keeps before-images of the changes made inside explicit transactions on `db`; its hooks
    /// tell it how each transaction ends, whichever statement ends it.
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
    const QVector<QString>& WrittenSchemas() const { return schemas_; }
    /// True when the open transaction wrote more than one file, so that its commit needs the
    /// undo records.
    bool SpansFiles() const { return schemas_.size() > 1; }

    /// Makes the open transaction ready to commit: when it wrote more than one file, the
    /// before-images not yet written go into cvx_Undo of their files, inside the transaction.
    /// Run before any statement that may end the transaction.
    void Prepare();
    /// A statement that may have ended the transaction left it open (SAVEPOINT, ROLLBACK TO, an
    /// inner RELEASE): the records written so far may no longer match and are written afresh by
    /// the next Prepare.
    void Withdraw();
    /// The transaction has ended (the connection is in autocommit mode again). When SQLite
    /// committed a prepared transaction over several files, its id goes into the decider table
    /// (cvx_Committed of `deciderSchema`), and only then are its records removed. The changes
    /// are forgotten in every case. Throws EnxDatabaseError when the decision cannot be written.
    void Ended(const QString& deciderSchema);

    /// Commits the open transaction of the connection: Prepare, SQLite's COMMIT through `exec`
    /// (a statement of the engine's own that throws on failure), then Ended.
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
    void store(std::size_t from);
    void removeRecords();

    sqlite3* db_;
    bool recording_ = true;
    bool committed_ = false; // SQLite's commit hook ran since the last end
    QVector<Change> changes_;
    QVector<QString> schemas_;
    QString txId_;              // the id of the open transaction's records, once some are written
    std::size_t stored_ = 0;    // changes_[0, stored_) are in cvx_Undo under txId_
    bool storedValid_ = true;   // false: the records written may not match changes_ any more
    QSet<QString> afterColumn_; // schemas whose cvx_Undo has the AfterRow column
};

/// Test facility: with the environment variable CORVANE_TEST_KILL_AT=<point>[:<n>] the process
/// kills itself (SIGKILL) the n-th time (default the first) it reaches the named point of the
/// commit path, so that a test can stop it at an exact place. Points: "multi-file-commit"
/// (every file committed, the decision not yet written), "multi-file-prepared" (records
/// written, nothing committed), "recovery-undone" (a file's undo done, not yet committed).
void KillPointReached(const char* point);

/// Finishes what crashed processes left of transactions over several files in the installation:
/// undone where they did not reach the decider, their records dropped where they did. Records of
/// processes that still run are left alone. Throws EnxDatabaseError when a file cannot be read.
void RecoverMultiFileCommits(const Installation& installation);

} // namespace corvane::dbengine
