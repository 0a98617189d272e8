// One prepared statement of a connection, fetched step by step. Made by Connection::Prepare or
// Connection::OpenTable; must not outlive its connection. One thread at a time.
#pragma once

#include "platform/dbengine/RowSink.h"
#include "platform/dbengine/SqlTypes.h"
#include "platform/dbengine/StatementHandle.h"

#include <memory>

namespace corvane::dbengine {

class Connection;

class Statement {
public:
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    /// The result's columns (empty for statements that give no rows).
    const QVector<ColumnInfo>& Columns() const noexcept { return columns_; }
    /// True for a SELECT (or anything else that gives rows).
    bool ReturnsRows() const noexcept { return !columns_.isEmpty(); }
    /// True when the statement cannot change data.
    bool IsReadOnly() const;
    /// The parameter names the text uses, without ":", in order of first use.
    const QStringList& ParamNames() const noexcept { return paramNames_; }
    /// The text as the program sent it.
    const QString& Sql() const noexcept { return sql_; }

    /// Sets the parameters; names are matched without regard to case; names the text does not
    /// use are ignored; parameters not given are NULL. Resets the statement.
    void Bind(const QVector<Param>& params);

    /// Steps to the next row; true while a row is current. A statement that gives no rows runs
    /// to its end on the first call and answers false. Throws EnxDatabaseError.
    bool Next();
    /// The value of a column of the current row (see SqlTypes.h for the QVariant kinds).
    QVariant Value(int column) const;
    /// When a column of the current row holds text that reads as text (a string, memo or
    /// untyped column), points `utf8` at its UTF-8 (valid until the next step) and answers
    /// true; otherwise answers false (read the value with Value).
    bool PlainText(int column, const char*& utf8, int& size) const;
    /// Every column of the current row.
    QVector<QVariant> Row() const;
    /// The row key of the current row, for statements made by OpenTable (0 otherwise).
    RowKey Key() const;
    /// Hands every column of the current row to a row builder, read as Value reads it, without
    /// a QVariant per value (the client's packed rows).
    void ReadRow(RowSink& row) const;
    /// Rows delivered since the last Reset or Bind.
    std::int64_t RowsFetched() const noexcept { return fetched_; }
    /// Back before the first row; bindings are kept.
    void Reset();
    /// Rows changed by the last run (INSERT/UPDATE/DELETE).
    std::int64_t RowsAffected() const noexcept { return affected_; }

private:
    friend class Connection;
    Statement(Connection& connection, StatementHandle stmt, QString sql, int keyColumn, int timeOutMs,
              QString errorPrefix, std::shared_ptr<const void> positions);

    Connection& connection_;
    StatementHandle handle_;
    sqlite3_stmt* stmt_; // handle_'s statement
    QString sql_;
    int keyColumn_; // -1 when the statement has no hidden key column
    int timeOutMs_;
    QString errorPrefix_;                   // "" or "Filter: "
    std::shared_ptr<const void> positions_; // the translator's map back to the sent text
    QVector<ColumnInfo> columns_;
    QVector<int> columnIndex_; // result column -> SQLite column
    QStringList paramNames_;
    QVector<std::pair<QString, int>> paramIndexes_; // name without ":" -> SQLite's index
    QVector<QByteArray> bound_;                     // text and blobs bound without a copy
    bool done_ = false;
    QString createdViewSchema_; // the view a CREATE VIEW makes: checked once it has run
    QString createdView_;
    bool changesSchema_ = false; // DDL: the connection's descriptions and plans go once it has run
    bool reusable_ = false;      // a query that only reads: its statement goes back to the connection
    bool started_ = false;
    std::int64_t fetched_ = 0;
    std::int64_t affected_ = 0;
    std::int64_t totalBefore_ = 0;
};

} // namespace corvane::dbengine
