// The functions and the collation the dialect adds to SQLite, registered on every connection:
// LIST (string aggregate), Unicode UPPER and LOWER, the case-insensitive LIKE behind
// "LIKE ... IGNORE CASE" (registered as regexp, see SqlTranslator), the strict conversion to
// BOOLEAN, the truncating conversion to VARCHAR(n), and the collation cv_text that sorts text
// without regard to case in the order of the user's locale.
#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace corvane::dbengine {

/// Registers the dialect's functions and collation on a connection. Throws EnxDatabaseError.
void RegisterSqlFunctions(sqlite3* db);

/// The locale the process's cv_text sorts by (its name, as "en_US"); the C locale sorts as
/// English.
QString TextCollationLocale();
/// What decides the order of cv_text for a locale (empty = the process's): the locale and a
/// digest of the order it gives a fixed set of texts. Indexes sorted with cv_text are valid only
/// under the identity they were built with.
QString TextCollationIdentity(const QString& localeName);
/// Registers cv_text on a connection for a locale (empty = the process's), replacing the one
/// RegisterSqlFunctions registered. No statement of the connection may be running.
void RegisterTextCollation(sqlite3* db, const QString& localeName);

/// The strict reading of a text as a boolean: True/False, T/F, Yes/No, 1/0 (case and
/// surrounding blanks ignored). False in `ok` for anything else.
bool ParseStrictBoolean(const QString& text, bool* ok);

/// The case-insensitive LIKE of the dialect: "%" any run, "_" one character; Unicode case folding.
bool LikeIgnoreCase(const QString& pattern, const QString& value);

/// Compares two texts as ORDER BY sorts them (negative, 0, positive).
int CompareText(const QString& a, const QString& b);

/// The names of the functions the engine accepts in expressions, for FunctionsHelp, each with
/// the text inserted for it into an expression.
struct FunctionHelp {
    QString Name;
    QString HelperString;
};
QList<FunctionHelp> AcceptedFunctions();

} // namespace corvane::dbengine
