// The check an expression's identifier passes before the expression is stored. The expansion of
// filter texts replaces the identifier wherever it stands as a word, so an identifier that is
// an SQL keyword (FROM, WHERE, AND, ...) would rewrite the structure of every filter, and one
// that is not a plain identifier would never be found or would end up inside the SQL as it is.
#pragma once

#include <QString>

/// True when `word` is a keyword of the SQL the programs write (compared without regard to case).
bool IsSqlKeyword(const QString& word);

/// Empty when `identifier` may name an expression: a letter or underscore, then letters, digits
/// and underscores (A to Z), and no SQL keyword. Otherwise the message that tells the user why not.
QString ExpressionIdentifierProblem(const QString& identifier);
