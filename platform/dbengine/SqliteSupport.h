// The engine's own SQLite plumbing, shared by the connection and its statements: a column's
// text, binding a value, reading a column by its field kind (the one reader of every row the
// engine hands out) and SQLite's result codes as the engine's error codes.
#pragma once

#include "platform/dbengine/RowSink.h"
#include "platform/dbengine/SqlTypes.h"
#include "platform/dbengine/StatementHandle.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace corvane::dbengine {

/// The text of a column of the current row (empty for NULL), NUL characters included.
inline QString ColumnText(sqlite3_stmt* st, int column) {
    // The text first: its length is known once SQLite has converted the value to it.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(st, column));
}

/// Binds a text as UTF-8 (SQLite keeps its own copy).
inline void BindText(sqlite3_stmt* st, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text64(st, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

/// Binds a value (see SqlTypes.h for the QVariant kinds). With `keep`, text and blobs are kept
/// there (alive until the next binding) and bound without a copy.
void BindValue(sqlite3_stmt* st, int index, const QVariant& value, QByteArray* keep = nullptr);

/// Reads a column of the current row as a field of `kind` holds it: integers of a boolean field
/// as booleans and of a float field as doubles, text of a date-time field as a UTC date-time
/// (when it reads as one), text of a blob field as its bytes.
QVariant ReadValue(sqlite3_stmt* st, int column, FieldKind kind);
/// The same, handed to a row builder without a QVariant (text stays UTF-8).
void ReadValue(sqlite3_stmt* st, int column, FieldKind kind, RowSink& row);

/// The engine's error code (nxErrorCodes) for a SQLite result code and its message.
int ErrorCodeFor(int rc, const QString& message);

} // namespace corvane::dbengine
