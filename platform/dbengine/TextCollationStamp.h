// The collation a database file's indexes were sorted with, kept in the file itself (table
// cvx_EngineInfo). cv_text follows a locale, and an index is valid only under the order it was
// built with: every connection to a file sorts with the locale the file was stamped with, so
// processes of different locales agree on one order, and a file whose stamp no longer matches
// what this machine's collation gives for that locale (a changed collation library) is
// reindexed when the installation is opened.
#pragma once

#include <QString>

struct sqlite3;

namespace corvane::dbengine {

class TextCollationStamp {
public:
    /// The stamp of a schema of the connection ("main" or an attached alias); empty when the
    /// file carries none (a database made before stamps, or not one of ours).
    static QString Stored(sqlite3* db, const QString& schema = QStringLiteral("main"));
    /// The locale named by a stamp; empty when there is none.
    static QString LocaleOf(const QString& stamp);
    /// Registers cv_text on the connection for the locale its main file was stamped with (the
    /// process's own when it carries no stamp). Call before any statement runs.
    static void UseStoredCollation(sqlite3* db);
    /// Writes the stamp of `localeName` (empty = the process's locale) into the main file of
    /// the connection, making the engine's table when it is missing. Throws EnxDatabaseError.
    static void Write(sqlite3* db, const QString& localeName);

    /// Brings one database file up to date: the stamp, the sort indexes of a contact database,
    /// and a REINDEX of cv_text when the stamp differs from the collation's identity here. Does
    /// nothing (and takes no write lock) when the file is up to date; two processes doing it at
    /// once are safe (the work is done under the write lock, after looking again). Throws
    /// EnxDatabaseError when the file cannot be opened or changed.
    static void Upgrade(const QString& path, bool contactDatabase);
};

} // namespace corvane::dbengine
