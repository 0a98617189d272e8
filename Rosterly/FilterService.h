// Saved filters and field expressions: the SQL of the current saved filter built from its
// clauses, field expressions expanded into an SQL text, a text tested read-only before it is
// stored, the grid's contacts tagged in one transaction, and the e-mail texts of the contacts
// the grid selects. It works on the data module's filter and expression tables and its utility
// and grid queries, and keeps the words that stand in for SQL symbols while expressions are
// expanded.
#pragma once

#include <QString>

#include <utility>
#include <vector>

class TcvnxQuery;
class TDataSet;

/// The clause for which a field expression is rendered.
enum TsqlClause { sqlNONE, sqlCOLUMN, sqlWHERE, sqlORDERBY, sqlDATA };

class TFilterService {
public:
    /// `filters` is ContactQueries, `expressions` the expression table, `util` the query tests
    /// and statements run on, `grid` the grid's query.
    TFilterService(TDataSet& filters, TDataSet& expressions, TcvnxQuery& util, TcvnxQuery& grid);

    /// The SQL text of the current ContactQueries row, expressions expanded with display names.
    QString BuildFilterQuery();
    /// The text with every field expression identifier replaced by its expression; LabelData
    /// titles columns by display name (the grid), else by identifier (labels, SMS recipients).
    /// Raises EDatabaseError when the text is, or would grow, too long to use.
    QString ParseExpressions(const QString& SQL, bool LabelData);
    /// The SQL of one expression for one clause; empty when no row has that identifier.
    QString GetExpression(const QString& Identifier, TsqlClause Clause, bool UseDisplayName);
    /// True when the text opens on the utility query, read-only as one statement; else the
    /// numbered listing has been shown.
    bool TestQuerySyntax(const QString& SQL);
    /// Sets USER_TAG of every contact of the grid query's conditions, in one transaction, then
    /// refreshes the grid on its contact. Raises the engine's error (nothing changed) on failure.
    void TagUnTagFilteredData(bool TagUnTag);
    /// The e-mail texts of the contacts that the grid's FROM and WHERE select, non-empty ones
    /// only, joined with commas by one read-only statement. When the statement fails it is
    /// shown with the engine's message under "Error [SQL GetEmailList]" and the answer is empty.
    QString GetEmailList();
    /// The filter part of a grid SQL text: what follows its first FROM up to its first ORDER BY
    /// (both whole words outside quoted text and comments), trimmed; empty without a FROM.
    static QString EmailFilterPart(const QString& SQL);
    /// The address statement GetEmailList runs for a grid SQL text.
    static QString EmailListSQL(const QString& GridSQL);
    /// Before-post of the filter table: aborts the post unless the filter's SQL opens.
    void FilterBeforePost();
    /// Before-post of the expression table: aborts the post unless the identifier is sound and
    /// the expression opens on its own as one value.
    void ExpressionBeforePost();

    /// The symbols hidden while field expressions are expanded, with their names, in order.
    const std::vector<std::pair<QString, QString>>& SQLProtect() const { return sqlProtect_; }

private:
    TDataSet& filters_;
    TDataSet& expressions_;
    TcvnxQuery& util_;
    TcvnxQuery& grid_;
    std::vector<std::pair<QString, QString>> sqlProtect_;
};
