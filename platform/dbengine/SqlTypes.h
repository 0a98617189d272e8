// Plain value types of the SQL engine: field kinds, table and result metadata, parameters and
// options. Everything here is a copyable value so that a server can send it over a wire.
//
// Values: a field value is a QVariant holding one of
//   null (an invalid or null QVariant)   NULL
//   qlonglong                            small integer, integer, auto-increment
//   bool                                 boolean (stored 0/1)
//   double                               float
//   QString                              string, memo (may hold NUL characters)
//   QByteArray                           blob
//   QDateTime (UTC)                      date-time (stored as text "yyyy-MM-dd hh:mm:ss.zzz")
#pragma once

#include "platform/dbengine/FieldKind.h"

#include <atomic>
#include <optional>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cstdint>

namespace corvane::dbengine {

/// A row's key inside its table (SQLite's row id).
using RowKey = std::int64_t;

/// The kind a declared column type stands for; `size` receives n of VARCHAR(n) (else 0).
FieldKind KindOfDeclaredType(const QString& declaredType, int* size = nullptr);
/// The declared type the engine writes for a kind ("VARCHAR(40)", "BOOLEAN", ...).
QString DeclaredTypeOf(FieldKind kind, int size = 0);

/// One field of a table, in physical order.
struct FieldInfo {
    QString Name;
    FieldKind Kind = FieldKind::Unknown;
    int Size = 0;            ///< characters for String, 0 otherwise
    bool NotNull = false;    ///< the table refuses a null value once defaults are applied
    bool HasDefault = false; ///< the table gives a value when none is written
    QString DefaultSql;      ///< the default's SQL text when HasDefault
    bool Required = false;   ///< NotNull without a default: a writer must give a value
    bool ReadOnly = false;   ///< auto-increment fields
    QString DeclaredType;    ///< as stored in the schema
    friend bool operator==(const FieldInfo&, const FieldInfo&) = default;
};

/// One index of a table.
struct IndexInfo {
    QString Name;
    QStringList Fields; ///< in key order
    bool Unique = false;
    bool Primary = false; ///< the table's key
    friend bool operator==(const IndexInfo&, const IndexInfo&) = default;
};

/// What a table is made of.
struct TableInfo {
    QString Name;  ///< as stored
    QString Alias; ///< the database (alias) holding it; "temp" for memory tables
    QVector<FieldInfo> Fields;
    QVector<IndexInfo> Indexes;
    bool Protected = false; ///< needs a table password (the connection holds it if described)
    bool Temporary = false; ///< a memory table of the connection
};

/// One column of a statement's result.
struct ColumnInfo {
    QString Name;         ///< as the result names it; names may repeat ("SELECT *,*")
    QString DeclaredType; ///< of the table column it comes from; empty for expressions
    FieldKind Kind = FieldKind::Unknown;
    int Size = 0;
    QString TableName;  ///< the table the column comes from; empty for expressions
    QString OriginName; ///< the table column's own name; empty for expressions
    friend bool operator==(const ColumnInfo&, const ColumnInfo&) = default;
};

/// A named parameter: ":SeqNo" in the text is Name "SeqNo" (case ignored; a name may occur
/// several times in the text and takes one value).
struct Param {
    QString Name;
    QVariant Value;
};

/// How a statement or script is run.
struct StatementOptions {
    bool ReadOnly = false; ///< refuse any statement that would change data
    int TimeOutMs = 0;     ///< 0 = the connection's default; beyond it the statement stops with an error
    /// A WHERE condition over the result's columns, run as SELECT * FROM (<sql>) WHERE (<filter>)
    /// keeping the result's order. Errors in it start "Filter: Line n Pos m: ". SELECT only.
    QString Filter;
};

/// What one statement reads, as SQLite reports it while preparing the statement: the tables
/// as "schema.Table" (schema "main", "temp" for memory tables, or an attached alias; a view as
/// itself and the tables it reads), spelt as the text or the
/// schema spells them (compare them without regard to case), and the functions it calls, in
/// lower case. Each is listed once, in the order first met.
struct StatementReads {
    QStringList Tables;
    QStringList Functions;
    friend bool operator==(const StatementReads&, const StatementReads&) = default;
};

/// The outcome of running a statement or script to its end.
struct ExecResult {
    std::int64_t RowsAffected = 0; ///< rows changed by INSERT/UPDATE/DELETE (summed over a script)
    std::int64_t LastInsertId = 0; ///< row id of the last row inserted on the connection
    int Statements = 0;            ///< statements run
};

/// Reading a table in an index's order.
struct TableSelect {
    QString TableName;        ///< a table of the main alias, "alias.Table", or a memory table
    QString IndexName;        ///< rows in this index's order; empty = insertion order (row id)
    QString Filter;           ///< a WHERE condition over the table's fields; empty = all rows
    QStringList Fields = {};  ///< only these fields, in this order, after the key; empty = every field
    std::int64_t FromRow = 0; ///< rows before this one (0-based, in the order above) are passed over
    /// Only rows whose key is above this one (in key order only, without IndexName); FromRow
    /// then counts from the first of them.
    std::optional<std::int64_t> AfterKey = std::nullopt;
};

/// A value written to a field, by field name (case ignored).
struct FieldValue {
    QString Field;
    QVariant Value;
};

/// Settings of a connection.
struct ConnectionOptions {
    int BusyTimeOutMs = 10000; ///< how long a writer waits for another process's write lock
    int DefaultTimeOutMs = 0;  ///< statement time-out when a statement gives 0; 0 = none
    int MaxTimeOutMs = 0;      ///< no statement runs longer, whatever it gives; 0 = no limit
    /// When set and true, every statement stops at once (the session is ending). Read from the
    /// connection's thread while another thread may set it.
    const std::atomic<bool>* Cancel = nullptr;
    bool FullSync = false; ///< commits wait until the data is on the disk (survive a power cut)
    /// The most temporary storage (memory tables, temporary tables; bytes) the connection may
    /// hold; a statement that needs more fails and the connection goes on.
    std::int64_t TemporaryStorageBytes = std::int64_t(256) << 20;
};

/// The largest text, blob or result row one statement may make (bytes): well below the memory of
/// a machine and within what one reply of the wire can carry.
constexpr int MaxValueBytes = 64 * 1024 * 1024;

} // namespace corvane::dbengine
