// The suite's one rule for text files: UTF-8 when the bytes are valid UTF-8 (a byte-order
// mark is dropped), else Windows-1252; lines split at CR LF, CR or LF; files the system
// writes join lines with CR LF.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// Decodes a file's bytes: UTF-8 when valid (without its byte-order mark), else Windows-1252.
QString DecodeFileText(const QByteArray& bytes);

/// Decodes bytes as Windows-1252 (the five unassigned bytes map to the same code points).
QString DecodeWindows1252(const QByteArray& bytes);

/// Splits text into lines at CR LF, CR or LF. A final line break ends the last line and gives
/// no empty line after it; empty text gives no lines.
QStringList SplitLines(const QString& text);

/// Joins lines with CR LF after each line, as files written by the system are.
QString JoinLinesCrLf(const QStringList& lines);

/// Writes bytes to a file through a temporary file renamed over it, so a reader never sees half
/// a file; the file gets owner-only permissions when `ownerOnly`. False on failure, with the
/// reason in `error` when given.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, bool ownerOnly,
                         QString* error = nullptr);
