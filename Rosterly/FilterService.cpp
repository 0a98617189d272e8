#include "Rosterly/FilterService.h"

#include "Library/NexusCorvaneQuery.h"
#include "Library/cvStrUtils.h"
#include "Rosterly/ExpressionIdentifier.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/db/SqlWords.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "platform/os/TextFiles.h"

#include <algorithm>
#include <array>

namespace {

const QString crlf = QStringLiteral("\r\n");
// Stands in for one identifier while it is replaced, so the replacement is never searched again.
const QString expressionMarker = QStringLiteral("<1AFA686A99F1>");
// The longest SQL text these services build or test. A text past this is no filter anyone
// wrote; refusing it keeps a runaway expansion (an expression naming the next one twice, row
// after row) from filling memory, and keeps the error listing readable.
constexpr qsizetype maxFilterSqlLength = qsizetype(1) << 20;

// Where the conditions part (from the keyword WHERE) and the order part (from ORDER BY) of an
// SQL text begin; -1 for a missing part. Both are whole words outside quoted text and
// comments, so "Elsewhere" or 'ORDER BY date' never cut the text; the first ORDER BY ends the
// search, and a WHERE after it belongs to the order part.
struct SqlCut {
    qsizetype where = -1;
    qsizetype orderBy = -1;
};

SqlCut cutSql(const QString& text) {
    SqlCut cut;
    corvane::db::SqlWords words(text);
    corvane::db::SqlWord word;
    bool afterOrder = false;
    while (words.Next(word)) {
        if (word.Qualified) {
            afterOrder = false;
            continue;
        }
        if (afterOrder && word.FollowsWord && words.Is(word, QLatin1StringView("BY")))
            return cut;
        afterOrder = false;
        if (words.Is(word, QLatin1StringView("WHERE")) && cut.where < 0) {
            cut.where = word.Start;
        } else if (words.Is(word, QLatin1StringView("ORDER"))) {
            cut.orderBy = word.Start;
            afterOrder = true;
        }
    }
    cut.orderBy = -1;
    return cut;
}

// The column, conditions and order parts of an SQL text, in this order.
std::array<QString, 3> sqlParts(const QString& text) {
    const SqlCut cut = cutSql(text);
    const qsizetype orderAt = cut.orderBy < 0 ? text.size() : cut.orderBy;
    const qsizetype whereAt = cut.where < 0 ? orderAt : cut.where;
    return {text.left(whereAt), text.mid(whereAt, orderAt - whereAt), text.mid(orderAt)};
}

// True when a ";" outside quoted text and comments is followed by more than blanks: the text
// would hold a second statement once it stands inside a script.
bool holdsSecondStatement(const QString& text) {
    const qsizetype n = text.size();
    bool ended = false;
    for (qsizetype i = 0; i < n;) {
        const qsizetype skipped = corvane::db::SkipQuotedOrComment(text, i);
        if (skipped != i) {
            if (ended && (text[i] == QLatin1Char('\'') || text[i] == QLatin1Char('"')))
                return true;
            i = skipped;
            continue;
        }
        const QChar c = text[i];
        if (c == QLatin1Char(';'))
            ended = true;
        else if (ended && !c.isSpace())
            return true;
        ++i;
    }
    return false;
}

// Drops every "//" line comment: the "//" and the rest of its line, unless the "//" stands in
// quoted text ('http://' is a text) or in another comment. Line breaks are kept.
QString dropLineComments(const QString& text) {
    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('/')) {
            while (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        const qsizetype skipped = corvane::db::SkipQuotedOrComment(text, i);
        if (skipped != i) {
            result += QStringView(text).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        result += c;
        ++i;
    }
    return result;
}

// Whether the text holds a ";" outside quoted text and comments: a statement separator.
bool holdsStatementSeparator(const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const qsizetype skipped = corvane::db::SkipQuotedOrComment(text, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (text[i] == QLatin1Char(';'))
            return true;
        ++i;
    }
    return false;
}

// Where a "/*" comment that is never closed starts, or -1. The engine, like SQLite, ends such a
// comment at the end of the text, so it would silently swallow what follows it (the order of a
// filter, the COMMIT of a script).
qsizetype unclosedComment(const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const qsizetype skipped = corvane::db::SkipQuotedOrComment(text, i);
        if (skipped == i) {
            ++i;
            continue;
        }
        if (text[i] == QLatin1Char('/') && !text.mid(i + 2, skipped - i - 2).endsWith(QLatin1String("*/")))
            return i;
        i = skipped;
    }
    return -1;
}

// "Line n Pos m: " of a character of a text, lines split at CR LF, CR or LF, both from 1.
QString placePrefix(const QString& text, qsizetype index) {
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < index; ++i) {
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) {
            if (text[i] == QLatin1Char('\r') && i + 1 < index && text[i + 1] == QLatin1Char('\n'))
                ++i;
            ++line;
            lineStart = i + 1;
        }
    }
    return QStringLiteral("Line %1 Pos %2: ").arg(line).arg(index - lineStart + 1);
}

void checkLength(qsizetype length) {
    if (length > maxFilterSqlLength)
        throw EDatabaseError(QStringLiteral("The SQL text would hold %1 characters, more than the %2 "
                                            "allowed; it is not used.")
                                 .arg(length)
                                 .arg(maxFilterSqlLength));
}

// Every occurrence of `pattern` in `text`, compared with ASCII letters in either case,
// replaced by `replacement`. Raises when the result would be too long.
QString replaceIgnoringCase(const QString& text, const QString& upper, const QString& pattern,
                            const QString& replacement) {
    if (pattern.isEmpty())
        return text;
    const QString upperPattern = AsciiUpper(pattern);
    std::vector<qsizetype> at;
    for (qsizetype i = upper.indexOf(upperPattern); i >= 0;
         i = upper.indexOf(upperPattern, i + pattern.size()))
        at.push_back(i);
    if (at.empty())
        return text;
    checkLength(text.size() + qsizetype(at.size()) * (replacement.size() - pattern.size()));
    QString result;
    result.reserve(text.size() + qsizetype(at.size()) * (replacement.size() - pattern.size()));
    qsizetype from = 0;
    for (qsizetype i : at) {
        result += QStringView(text).mid(from, i - from);
        result += replacement;
        from = i + pattern.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

QString replaceIgnoringCase(const QString& text, const QString& pattern, const QString& replacement) {
    return replaceIgnoringCase(text, AsciiUpper(text), pattern, replacement);
}

// One row of Expressions as stored.
struct ExpressionRow {
    QString Identifier;
    QString DisplayName;
    QString Expression;
};

// The rows of the expression table in its order, read without moving it (so it stays on its
// row, and a pending edit there is not posted by a move). A closed table is opened for the
// reading and closed again.
std::vector<ExpressionRow> expressionRows(TDataSet& table) {
    const bool wasOpen = table.Active();
    if (!wasOpen)
        table.Open();
    std::vector<ExpressionRow> rows;
    try {
        while (!table.AllRowsFetched() && table.FetchNextBlock()) {
        }
        const int identifier = table.FieldByName(QStringLiteral("Identifier"))->Index();
        const int displayName = table.FieldByName(QStringLiteral("DisplayName"))->Index();
        const int expression = table.FieldByName(QStringLiteral("Expression"))->Index();
        for (int row = 0; row < table.RowsFetched(); ++row)
            rows.push_back({table.RowText(row, identifier), table.RowText(row, displayName),
                            table.RowText(row, expression)});
    } catch (...) {
        if (!wasOpen)
            table.Close();
        throw;
    }
    if (!wasOpen)
        table.Close();
    return rows;
}

QString renderExpression(const std::vector<ExpressionRow>& rows, const QString& identifier, TsqlClause clause,
                         bool useDisplayName) {
    const QString wanted = AsciiUpper(TrimText(identifier));
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const ExpressionRow& row) {
        return AsciiUpper(row.Identifier) == wanted;
    });
    if (found == rows.end())
        return QString();
    QString text;
    for (const QString& line : SplitLines(dropLineComments(found->Expression)))
        text += line + crlf;
    const QString quotedName = QLatin1Char('"') + found->DisplayName + QLatin1Char('"');
    switch (clause) {
    case sqlCOLUMN:
        return text + QStringLiteral(" AS ") + (useDisplayName ? quotedName : found->Identifier);
    case sqlWHERE:
        return text;
    case sqlORDERBY:
        return useDisplayName ? quotedName : found->Identifier;
    case sqlNONE:
    case sqlDATA:
        break;
    }
    return QString();
}

} // namespace

TFilterService::TFilterService(TDataSet& filters, TDataSet& expressions, TcvnxQuery& util, TcvnxQuery& grid)
    : filters_(filters), expressions_(expressions), util_(util), grid_(grid) {
    sqlProtect_ = {
        {QStringLiteral("<>"), QStringLiteral("NotEqualTo")},
        {QStringLiteral("*"), QStringLiteral("Asterix")},
        {QStringLiteral("||"), QStringLiteral("Concat")},
        {QStringLiteral("+"), QStringLiteral("Plus")},
        {QStringLiteral("-"), QStringLiteral("Minus")},
        {QStringLiteral("\""), QStringLiteral("Quote")},
        {QStringLiteral("="), QStringLiteral("Equals")},
        {QStringLiteral("<"), QStringLiteral("LessThan")},
        {QStringLiteral(">"), QStringLiteral("GreaterThan")},
        {QStringLiteral(")"), QStringLiteral("CloseBrace")},
        {QStringLiteral("("), QStringLiteral("OpenBrace")},
        {QStringLiteral("/"), QStringLiteral("FwdSlash")},
        {QStringLiteral("\r\n"), QStringLiteral("CrLf")},
        {QStringLiteral(","), QStringLiteral("Comma")},
    };
}

QString TFilterService::BuildFilterQuery() {
    auto clauseLines = [this](const char* field) {
        QStringList lines;
        for (const QString& line : SplitLines(filters_.FieldByName(QString::fromLatin1(field))->AsString()))
            if (!TrimText(line).isEmpty())
                lines << TrimText(line);
        return lines;
    };
    QStringList sql{QStringLiteral("SELECT")};

    const QStringList columnLines =
        SplitLines(filters_.FieldByName(QStringLiteral("ColumnsClause"))->AsString());
    const bool namesSeqNo = std::any_of(columnLines.begin(), columnLines.end(), [](const QString& line) {
        const QString upper = AsciiUpper(line);
        return upper.contains(QLatin1String("SEQNO")) || upper.contains(QLatin1Char('*'));
    });
    if (!namesSeqNo)
        sql << QStringLiteral("SeqNo,");
    sql << clauseLines("ColumnsClause");

    sql << QStringLiteral("FROM Contact");

    const QStringList conditions = clauseLines("ConditionsClause");
    if (!conditions.isEmpty())
        sql << QStringLiteral("WHERE") << conditions;

    const QStringList order = clauseLines("OrderClause");
    if (!order.isEmpty()) {
        sql << QStringLiteral("ORDER BY") << order;
        if (filters_.FieldByName(QStringLiteral("OrderDir"))->AsInteger() == 2)
            sql << QStringLiteral("DESC");
    }

    QString text;
    for (const QString& line : sql)
        text += line + crlf;
    return ParseExpressions(text, true);
}

QString TFilterService::ParseExpressions(const QString& SQL, bool LabelData) {
    checkLength(SQL.size());
    const std::vector<ExpressionRow> rows = expressionRows(expressions_);

    // The text is cut where the keywords stand in the text as given, then each part has its
    // symbols hidden: the cut falls before a word, so no symbol of two characters is split.
    std::array<QString, 3> parts = sqlParts(SQL);
    for (QString& part : parts)
        for (const auto& [symbol, name] : sqlProtect_)
            part = replaceIgnoringCase(part, symbol, QStringLiteral(" %") + name + QStringLiteral("% "));

    static const TsqlClause clauses[3] = {sqlCOLUMN, sqlWHERE, sqlORDERBY};
    std::array<QString, 3> upperParts;
    for (int p = 0; p < 3; ++p)
        upperParts[p] = AsciiUpper(parts[p]);
    for (const ExpressionRow& row : rows) {
        // An identifier of blanks only would stand for every run of blanks.
        if (TrimText(row.Identifier).isEmpty())
            continue;
        const QString pattern = QLatin1Char(' ') + AsciiUpper(row.Identifier) + QLatin1Char(' ');
        for (int p = 0; p < 3; ++p) {
            if (!upperParts[p].contains(pattern))
                continue;
            parts[p] = replaceIgnoringCase(parts[p], upperParts[p], pattern, expressionMarker);
            const QString expression = renderExpression(rows, pattern, clauses[p], LabelData);
            parts[p] = replaceIgnoringCase(parts[p], expressionMarker,
                                           QLatin1Char(' ') + expression + QLatin1Char(' '));
            upperParts[p] = AsciiUpper(parts[p]);
        }
    }

    QString text = parts[0] + parts[1] + parts[2];
    for (auto it = sqlProtect_.rbegin(); it != sqlProtect_.rend(); ++it)
        text = replaceIgnoringCase(text, QStringLiteral(" %") + it->second + QStringLiteral("% "), it->first);
    return text;
}

QString TFilterService::GetExpression(const QString& Identifier, TsqlClause Clause, bool UseDisplayName) {
    return renderExpression(expressionRows(expressions_), Identifier, Clause, UseDisplayName);
}

bool TFilterService::TestQuerySyntax(const QString& SQL) {
    if (SQL.size() > maxFilterSqlLength) {
        MessageDlg(QStringLiteral("The SQL text holds %1 characters, more than the %2 that can be tested.")
                       .arg(SQL.size())
                       .arg(maxFilterSqlLength),
                   mtError, Buttons({mbOK}));
        return false;
    }
    if (const qsizetype open = unclosedComment(SQL); open >= 0) {
        MessageDlg(
            TcvnxQuery::BuildErrorListing(
                SQL, placePrefix(SQL, open) + QStringLiteral("The comment that starts here is never closed")),
            mtError, Buttons({mbOK}));
        return false;
    }
    // A test only reads and runs one statement, so a stored or imported text can never change
    // data by being tested.
    QueryModes modes(util_, true, false);
    util_.Close();
    util_.SetSQLText(SQL);
    return util_.Refresh();
}

void TFilterService::TagUnTagFilteredData(bool TagUnTag) {
    const QString conditions = sqlParts(grid_.SQLText())[1];
    // The grid's conditions went into one read-only SELECT; inside a script a ";" in them
    // would start a statement of its own.
    if (holdsSecondStatement(conditions))
        throw EDatabaseError(QStringLiteral(
            "The conditions of the filter hold more than one statement; no contact was tagged."));
    const QString script = QStringLiteral("START TRANSACTION;") + crlf + QStringLiteral("UPDATE Contact") +
                           crlf + QStringLiteral("SET User_Tag=") +
                           (TagUnTag ? QStringLiteral("True") : QStringLiteral("False")) + crlf + conditions +
                           QStringLiteral(";") + crlf + QStringLiteral("COMMIT;");
    {
        // One transaction: the engine rolls back what the script began when a statement fails,
        // and the error goes on to the caller.
        QueryModes modes(util_, false, true);
        util_.Close();
        util_.SetSQLText(script);
        util_.Open();
        util_.Close();
    }
    // The grid comes back on the contact it shows now.
    if (grid_.Active() && !grid_.IsEmpty() && grid_.HasLocateField()) {
        const QVariant current = grid_.FieldByName(grid_.LocateField())->Value();
        if (current != grid_.LocateValue())
            grid_.SetLocateValue(current);
    }
    grid_.Refresh();
}

QString TFilterService::EmailFilterPart(const QString& SQL) {
    const qsizetype from = corvane::db::FindSqlKeyword(SQL, QLatin1StringView("FROM"));
    if (from < 0)
        return QString();
    QString part = SQL.mid(from + 4).trimmed();
    if (const qsizetype order = cutSql(part).orderBy; order >= 0)
        part = part.left(order).trimmed();
    return part;
}

QString TFilterService::EmailListSQL(const QString& GridSQL) {
    // The contacts the grid's own FROM and WHERE select, without its columns and order.
    return QStringList{QStringLiteral("SELECT CAST(LIST(Email) AS CLOB) AS EmailList FROM ("),
                       QStringLiteral("SELECT Email FROM Contact"),
                       QStringLiteral("WHERE (SeqNo IN"),
                       QStringLiteral("("),
                       QStringLiteral("SELECT SeqNo FROM"),
                       EmailFilterPart(GridSQL),
                       QStringLiteral(")"),
                       QStringLiteral(")"),
                       QStringLiteral("AND (COALESCE(Email,'')<>''))"),
                       QStringLiteral("AS FilteredRecs")}
        .join(crlf);
}

QString TFilterService::GetEmailList() {
    try {
        // One read-only statement: the grid's text never changes data by being mailed to.
        QueryModes modes(util_, true, false);
        util_.Close();
        util_.SetSQLText(EmailListSQL(grid_.SQLText()));
        util_.Open();
        const QString list = util_.FieldByName(QStringLiteral("EmailList"))->AsString();
        util_.Close();
        return list;
    } catch (const Exception& error) {
        // The statement, and why the engine refused it.
        Dialogs().ShowText(QStringLiteral("Error [SQL GetEmailList]"),
                           util_.SQLText() + crlf + crlf + error.Message());
        util_.Close();
        return QString();
    }
}

void TFilterService::FilterBeforePost() {
    if (!TestQuerySyntax(BuildFilterQuery()))
        Abort(); // the listing has been shown
}

void TFilterService::ExpressionBeforePost() {
    if (const QString problem =
            ExpressionIdentifierProblem(expressions_.FieldByName(QStringLiteral("Identifier"))->AsString());
        !problem.isEmpty()) {
        MessageDlg(problem, mtError, Buttons({mbOK}));
        Abort();
    }
    // The expression alone, its "//" comments dropped as the expansion drops them: the engine
    // knows no "//" comments, and an expression must be storable with them.
    const QString expression =
        dropLineComments(expressions_.FieldByName(QStringLiteral("Expression"))->AsString());
    // An expression is put into the SELECT of filters and labels: a ";" would end that
    // statement and start another.
    if (holdsStatementSeparator(expression)) {
        MessageDlg(QStringLiteral("An expression is one value, such as UPPER(Surname), not a statement: it "
                                  "cannot hold a \";\" outside quotes."),
                   mtError, Buttons({mbOK}));
        Abort();
    }
    const QString cr = QStringLiteral("\r");
    const QString sql = QStringLiteral("SELECT ") + cr + expression + cr + QStringLiteral(" AS \"") +
                        expressions_.FieldByName(QStringLiteral("DisplayName"))->AsString() +
                        QStringLiteral("\"") + cr + QStringLiteral("FROM Contact") + cr +
                        QStringLiteral("WHERE False");
    if (!TestQuerySyntax(sql))
        Abort();
}
