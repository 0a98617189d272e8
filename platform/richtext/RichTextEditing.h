// What the suite's rich-text editors share when text comes in or goes out: pictures embedded
// at a cursor, and the clipboard's and drops' content inserted so that nothing it names by a
// file or network address is ever loaded, and taken out with its pictures embedded.
#pragma once

#include <QImage>

class QMimeData;
class QTextCursor;
class TRichTextDocument;

/// Inserts `image` at `cursor` as a picture embedded in the text (a data URI).
void InsertPictureAt(QTextCursor& cursor, TRichTextDocument& document, const QImage& image);

/// True when `source` holds anything InsertMimeDataAt can insert.
bool CanInsertMimeData(const QMimeData& source);

/// Inserts pasted or dropped content at `cursor` (replacing its selection): pictures are
/// embedded (scaled down beyond 2000 pixels a side), picture files the user dropped are read
/// once and embedded, other addresses become text, and pictures of pasted HTML that are not
/// embedded already are left out. Form feeds become page breaks.
void InsertMimeDataAt(QTextCursor& cursor, TRichTextDocument& document, const QMimeData& source);

/// The selection of `cursor` as rich text (HTML with its pictures embedded) and plain text;
/// the caller owns the result.
QMimeData* MimeDataOfSelection(const QTextCursor& cursor);
