// Files a rich-text editor reads and writes: picture files checked before they are decoded, and
// documents opened and saved in the stored form (readable by any browser) or as plain text.
#pragma once

#include "platform/richtext/RichTextDocument.h"

#include <QImage>
#include <QString>

/// A file that cannot be used as asked; the message names the file and says why.
CORVANE_DECLARE_EXCEPTION(ERichTextFileError, Exception);

/// The name filter of a picture-file dialog, in the "Caption|*.a;*.b|..." form: every format
/// the image reader knows, then all files.
QString PictureFileFilter();

/// Reads a picture file. Its format and dimensions are read first: an unknown, truncated or
/// corrupt file, or a picture of more than TRichTextDocument::kMaxPicturePixels pixels, raises
/// ERichTextFileError without decoding it.
QImage ReadPictureFile(const QString& path);
/// The same for picture bytes from elsewhere (the clipboard); `what` names them in messages.
QImage ReadPictureData(const QByteArray& bytes, const QString& what);
/// True when `path` names a file the image reader takes for a picture (by its content).
bool IsPictureFile(const QString& path);

/// The name filter of the editor's Open and Save dialogs.
QString DocumentFileFilter();

/// Reads a document file into `document`: a stored document (the envelope), HTML, or plain
/// text (set on the document's page as it stands). A file that is none of these (a picture, a
/// program, any binary file), an unreadable or a damaged one raises ERichTextFileError and
/// leaves the document as it was. Nothing the file names is ever loaded.
void LoadDocumentFile(TRichTextDocument& document, const QString& path);

/// Writes `document` to `path` atomically: as plain text (paragraphs joined by CR LF, UTF-8)
/// when the name ends in ".txt", else in the stored form. Raises ERichTextFileError when the
/// file cannot be written.
void SaveDocumentFile(const TRichTextDocument& document, const QString& path);
