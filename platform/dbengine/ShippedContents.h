// What a new installation's databases hold: the common database's shipped rows (address
// formats, SMS profiles, label sheets, maintenance scripts, the functions help, the help
// tables and documents), and the sample contacts of rlSample. Every shipped SQL text is
// written in this engine's dialect.
#pragma once

#include <QString>

struct sqlite3;

namespace corvane::dbengine {

class ShippedContents {
public:
    /// Fills a new common database (inside the caller's transaction). Throws EnxDatabaseError.
    static void FillCommon(sqlite3* db);
    /// Fills a new contact database: the saved filters, categories, expressions and notes
    /// templates every contact database starts with, and with `sample` the sample contacts.
    static void FillContact(sqlite3* db, bool sample);
};

} // namespace corvane::dbengine
