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
//
// Between the first file's commit and the decision the files disagree. For that time the commit
// carries a mark in the data folder (CommitGate), so that no session of any process starts
// reading while a commit is half-way: a reader that finds a mark waits for the commit to end, or,
// when its writer died, finishes what it left (RecoverMultiFileCommits) before it reads.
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

/// The marks of commits over several files that are in progress in a data folder, as one
/// connection sees and makes them.
///
/// A writer's mark is a file of its connection in .commits/ (locked while the connection lives),
/// which says "1" from before the first file commits until the decision is written. Beside the
/// marks, the folder's corvane-commits.lock holds a count of the commits marked so, which every
/// process maps into its memory: a reader tells at one look of that count, no system call,
/// whether any commit is half-way or was cut short. While its mark says so, the writer holds a
/// shared flock on the lock file, and it changes the count only while it holds it; a reader
/// that found the count above zero takes the lock exclusively, which it gets once no live
/// writer is in the middle of a commit: every mark that then says "1" is of a writer that died.
/// It finishes their commits under the recovery lock, then removes their marks and their share
/// of the count (under the exclusive lock again, so counts left by writers that died between
/// two steps are put right too) before it reads. Marks of connections that are gone are removed
/// on the way. A read that starts as a writer begins may still take one file before its commit
/// and another after it: a count of the commits ever marked tells it so after its first step,
/// and it reads again.
class CommitGate {
public:
    /// The gate of `installation`'s data folder; opens the lock file (made when missing). On a
    /// folder where it can be neither made nor opened, nobody can write, and the gate is open.
    explicit CommitGate(const Installation& installation);
    ~CommitGate();
    CommitGate(const CommitGate&) = delete;
    CommitGate& operator=(const CommitGate&) = delete;

    /// True when a commit over several files is half-way or was cut short in the folder.
    bool Pending() const noexcept;
    /// Counts the commits over several files ever marked in the folder: a read that saw it
    /// change from its start to its first row may have met one (read a file before it and
    /// another after it).
    std::int64_t Generation() const noexcept;
    /// Waits until no commit over several files is half-way (up to `waitMs`), then finishes
    /// what writers that died left. Throws EnxDatabaseError when the wait runs out or the
    /// recovery fails.
    void Settle(int waitMs);

    /// Marks a commit of this connection as half-way, until Close. Throws EnxDatabaseError when
    /// the mark cannot be made (the commit must not go on unmarked).
    void Open();
    /// Removes the mark, if any.
    void Close() noexcept;

private:
    // Changes the shared count of marks by `delta`, or sets it (`set`), under the lock file's lock.
    void count(std::int64_t delta, bool set = false) noexcept;

    const Installation& installation_;
    QString lockPath_;
    QString marksPath_;
    int fd_ = -1;
    // The count of marks and the generation, mapped from the lock file (shared by every process).
    static constexpr std::size_t SharedBytes = 2 * sizeof(std::int64_t);
    std::int64_t* marks_ = nullptr;
    bool writable_ = false;
    int markFd_ = -1; // this connection's mark, locked while it lives; "1" while a commit is half-way
    QString markPath_;
    bool open_ = false; // between Open and Close
};

class UndoLog {
public:
    /// Keeps before-images of the changes made inside explicit transactions on `db`; its hooks
    /// tell it how each transaction ends, whichever statement ends it. `gate`, when given,
    /// marks its commits over several files.
    explicit UndoLog(sqlite3* db, CommitGate* gate = nullptr);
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
    void forget(); // Clear, the commit's mark left as it is
    void removeRecords();

    sqlite3* db_;
    CommitGate* gate_;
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
