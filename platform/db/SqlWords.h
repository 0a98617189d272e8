// The words of an SQL text as a reader of its clauses sees them: quoted names, literals and
// comments are stepped over, so "Elsewhere", 'ORDER BY date' or a commented-out WHERE are never
// taken for keywords. Used where a client looks into a statement's text without parsing it (the
// count around an opened query, the parts of a saved filter).
#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

namespace corvane::db {

/// Letters, digits, "_" and "$": the characters of a word.
bool IsSqlWordChar(QChar c);

/// The index just after the quoted text ('...', "...", `...` or [...]), "--" comment (to the end
/// of its line, CR or LF) or "/* */" comment that starts at `i`; `i` itself when none starts
/// there. One that is never closed runs to the end of the text.
qsizetype SkipQuotedOrComment(QStringView text, qsizetype i);

/// One word outside quoted text and comments.
struct SqlWord {
    qsizetype Start = 0;
    qsizetype End = 0;        // just after the word
    int Depth = 0;            // open brackets before it
    bool Qualified = false;   // written right after a "." (a column of a table, not a keyword)
    bool FollowsWord = false; // only blanks or comments stand between it and the word before
};

class SqlWords {
public:
    /// With `stopAtSemicolon`, the words end at the first ";" outside brackets: what follows
    /// belongs to no statement the reader looks at.
    explicit SqlWords(QStringView text, bool stopAtSemicolon = false);

    /// The next word; false at the end.
    bool Next(SqlWord& word);

    /// True when the word is `upper` (ASCII letters compared in either case).
    bool Is(const SqlWord& word, QLatin1StringView upper) const;

private:
    QStringView text_;
    bool stopAtSemicolon_;
    qsizetype at_ = 0;
    int depth_ = 0;
    bool afterWord_ = false;
};

/// Where the first whole word `upper` stands outside quoted text and comments, not qualified by
/// a "."; -1 when it does not.
qsizetype FindSqlKeyword(QStringView text, QLatin1StringView upper);

} // namespace corvane::db
