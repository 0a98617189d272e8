// Writes what an installation's content ships into a new database: the rows of each table
// through one prepared statement per table, then the statements that follow the rows. Every
// value is bound, never spliced into SQL text, and table and column names are quoted.
#pragma once

#include "platform/dbengine/InstallationContent.h"

struct sqlite3;

namespace corvane::dbengine {

class ShippedContents {
public:
    /// Writes `shipped`'s rows and statements (not its schema) inside the caller's
    /// transaction. Throws EnxDatabaseError naming the table or statement that failed.
    static void Write(sqlite3* db, const ShippedDatabase& shipped);
};

} // namespace corvane::dbengine
