#include "platform/richtext/RichTextFiles.h"

#include "platform/os/TextFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// A document file larger than this is no template.
constexpr qint64 kMaxDocumentBytes = 64 * 1024 * 1024;

QImage readPicture(QImageReader& reader, const QString& what) {
    if (!reader.canRead())
        throw ERichTextFileError(
            QStringLiteral("%1 is not a picture of a known format, or it is damaged.").arg(what));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw ERichTextFileError(QStringLiteral("%1 gives no picture size; it is damaged.").arg(what));
    if (qint64(size.width()) * size.height() > TRichTextDocument::kMaxPicturePixels)
        throw ERichTextFileError(QStringLiteral("%1 is a picture of %2 x %3 pixels, too large to insert.")
                                     .arg(what)
                                     .arg(size.width())
                                     .arg(size.height()));
    const QImage image = reader.read();
    if (image.isNull())
        throw ERichTextFileError(
            QStringLiteral("%1 cannot be read as a picture: %2.").arg(what, reader.errorString()));
    return image;
}

// True when the bytes look like text: no NUL byte and few control characters.
bool looksLikeText(const QByteArray& bytes) {
    if (bytes.contains('\0'))
        return false;
    qsizetype control = 0;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            ++control;
    }
    return control * 100 <= bytes.size();
}

// Pictures a document names by a file or network address are taken out: a document that is
// opened never reaches outside itself.
void removeOutsidePictures(QTextDocument& document) {
    QList<int> outside;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isImageFormat() && !f.charFormat().toImageFormat().name().startsWith(
                                                      QLatin1String("data:"), Qt::CaseInsensitive))
                for (int i = 0; i < f.length(); ++i)
                    outside << f.position() + i;
        }
    QTextCursor c(&document);
    for (qsizetype i = outside.size() - 1; i >= 0; --i) {
        c.setPosition(outside[i]);
        c.setPosition(outside[i] + 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
}

} // namespace

QString PictureFileFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Pictures|%1|All files|*.*").arg(patterns.join(u';'));
}

QImage ReadPictureFile(const QString& path) {
    const QString what = QStringLiteral("\"%1\"").arg(QFileInfo(path).fileName());
    QImageReader reader(path);
    // The file's content says what it is, not its name.
    reader.setDecideFormatFromContent(true);
    return readPicture(reader, what);
}

QImage ReadPictureData(const QByteArray& bytes, const QString& what) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    return readPicture(reader, what);
}

bool IsPictureFile(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

QString DocumentFileFilter() {
    return QStringLiteral(
        "Label templates (*.htm, *.html)|*.htm;*.html|Text files (*.txt)|*.txt|All files|*.*");
}

void LoadDocumentFile(TRichTextDocument& document, const QString& path) {
    const QString what = QStringLiteral("\"%1\"").arg(QFileInfo(path).fileName());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ERichTextFileError(QStringLiteral("%1 cannot be opened: %2.").arg(what, file.errorString()));
    if (file.size() > kMaxDocumentBytes)
        throw ERichTextFileError(QStringLiteral("%1 is too large for a template.").arg(what));
    const QByteArray bytes = file.readAll();
    if (IsPictureFile(path) || !looksLikeText(bytes))
        throw ERichTextFileError(QStringLiteral("%1 is neither a template nor a text file.").arg(what));
    const QString text = DecodeFileText(bytes);
    TRichTextDocument loaded;
    loaded.setDefaultFont(document.defaultFont());
    loaded.SetPage(document.Page());
    try {
        if (text.startsWith(QLatin1String("<!--corvane-richtext")) || Qt::mightBeRichText(text))
            loaded.SetAsString(text);
        else {
            loaded.setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            loaded.ConvertFormFeeds();
        }
    } catch (const ERichTextError& e) {
        throw ERichTextFileError(QStringLiteral("%1 cannot be read: %2").arg(what, e.Message()));
    }
    removeOutsidePictures(loaded);
    const TRichTextPage page =
        text.startsWith(QLatin1String("<!--corvane-richtext")) ? loaded.Page() : document.Page();
    document.CopyFrom(loaded);
    document.SetPage(page);
}

void SaveDocumentFile(const TRichTextDocument& document, const QString& path) {
    QByteArray bytes;
    if (path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        QStringList paragraphs;
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
            paragraphs << b.text().replace(QChar::LineSeparator, QStringLiteral("\r\n"));
        bytes = paragraphs.join(QStringLiteral("\r\n")).toUtf8();
    } else {
        bytes = document.AsString().toUtf8();
    }
    QString error;
    if (!WriteFileAtomically(path, bytes, false, &error))
        throw ERichTextFileError(
            QStringLiteral("\"%1\" cannot be written: %2").arg(QFileInfo(path).fileName(), error));
}
