#include "platform/richtext/RichTextEditing.h"

#include "platform/richtext/RichTextDocument.h"
#include "platform/richtext/RichTextFiles.h"

#include "platform/os/DialogService.h"

#include <QImageReader>
#include <QList>
#include <QMimeData>
#include <QPair>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QUrl>

namespace {

// A pasted or dropped picture larger than this on a side is scaled down before it is embedded.
constexpr int kMaxPastedSide = 2000;

QImage fitted(QImage image) {
    if (image.width() > kMaxPastedSide || image.height() > kMaxPastedSide)
        image = image.scaled(kMaxPastedSide, kMaxPastedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The picture of pasted or dropped content, checked as a picture file is: from its encoded bytes
// when they come with it (their size is read before anything is decoded), else the picture
// itself. Raises ERichTextFileError for a damaged picture or one of huge dimensions.
QImage pastedPicture(const QMimeData& source) {
    const QString what = QStringLiteral("The picture on the clipboard");
    for (const QString& format : source.formats())
        if (format.startsWith(QLatin1String("image/"), Qt::CaseInsensitive)) {
            const QByteArray bytes = source.data(format);
            if (!bytes.isEmpty())
                return ReadPictureData(bytes, what);
        }
    const QImage image = qvariant_cast<QImage>(source.imageData());
    if (qint64(image.width()) * image.height() > TRichTextDocument::kMaxPicturePixels)
        throw ERichTextFileError(QStringLiteral("%1 is a picture of %2 x %3 pixels, too large to insert.")
                                     .arg(what)
                                     .arg(image.width())
                                     .arg(image.height()));
    return image;
}

bool hasPicture(const QMimeData& source) {
    if (source.hasImage())
        return true;
    for (const QString& format : source.formats())
        if (format.startsWith(QLatin1String("image/"), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

void InsertPictureAt(QTextCursor& cursor, TRichTextDocument& document, const QImage& image) {
    const QString uri = TRichTextDocument::DataUriOf(image);
    document.addResource(QTextDocument::ImageResource, QUrl(uri), image);
    QTextImageFormat format;
    format.setName(uri);
    format.setWidth(image.width());
    format.setHeight(image.height());
    cursor.insertImage(format);
}

bool CanInsertMimeData(const QMimeData& source) {
    return hasPicture(source) || source.hasUrls() || source.hasHtml() || source.hasText();
}

void InsertMimeDataAt(QTextCursor& cursor, TRichTextDocument& document, const QMimeData& source) {
    // A pasted form feed becomes a page break, whatever kind of content brought it.
    struct FormFeeds {
        TRichTextDocument& document;
        ~FormFeeds() { document.ConvertFormFeeds(); }
    } formFeeds{document};
    if (hasPicture(source)) {
        // A picture that cannot be used is refused whole, with a message.
        QImage image;
        try {
            image = pastedPicture(source);
        } catch (const ERichTextFileError& e) {
            MessageDlg(e.Message(), mtError, Buttons({mbOK}));
            return;
        }
        if (!image.isNull()) {
            InsertPictureAt(cursor, document, fitted(image));
            return;
        }
    }
    if (source.hasUrls() && !source.hasHtml()) {
        // Picture files the user drops are read once and embedded; other addresses are text.
        // A dropped template or text file is loaded in place of the text; a picture that cannot
        // be used (damaged, unknown, of huge dimensions) is refused with a message.
        QStringList text;
        for (const QUrl& url : source.urls()) {
            const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
            static const QRegularExpression documentName(QStringLiteral("\\.(html?|txt)$"),
                                                         QRegularExpression::CaseInsensitiveOption);
            try {
                if (!path.isEmpty() && documentName.match(path).hasMatch()) {
                    LoadDocumentFile(document, path);
                    return;
                }
                if (!path.isEmpty() && IsPictureFile(path)) {
                    InsertPictureAt(cursor, document, fitted(ReadPictureFile(path)));
                    continue;
                }
            } catch (const ERichTextFileError& e) {
                MessageDlg(e.Message(), mtError, Buttons({mbOK}));
                return;
            }
            text << url.toString();
        }
        if (!text.isEmpty())
            cursor.insertText(text.join(u' '));
        return;
    }
    if (source.hasHtml()) {
        TRichTextDocument pasted;
        pasted.setHtml(source.html());
        // Only embedded pictures stay.
        QList<QPair<int, int>> outside;
        for (QTextBlock b = pasted.begin(); b.isValid(); b = b.next())
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.charFormat().isImageFormat() && !f.charFormat().toImageFormat().name().startsWith(
                                                          QLatin1String("data:"), Qt::CaseInsensitive))
                    outside.push_back({f.position(), f.length()});
            }
        // An embedded picture that does not decode (damaged, or of huge dimensions) would come in
        // as an empty frame: the paste is refused instead.
        for (QTextBlock b = pasted.begin(); b.isValid(); b = b.next())
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (!f.isImageFormat())
                    continue;
                const QString name = f.toImageFormat().name();
                if (name.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) &&
                    pasted.resource(QTextDocument::ImageResource, QUrl(name)).isNull()) {
                    MessageDlg(QStringLiteral("The text on the clipboard holds a picture that is damaged or "
                                              "larger than %1 pixels; nothing was pasted.")
                                   .arg(TRichTextDocument::kMaxPicturePixels),
                               mtError, Buttons({mbOK}));
                    return;
                }
            }
        QTextCursor c(&pasted);
        for (qsizetype i = outside.size() - 1; i >= 0; --i) {
            c.setPosition(outside[i].first);
            c.setPosition(outside[i].first + outside[i].second, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        cursor.insertFragment(QTextDocumentFragment(&pasted));
        return;
    }
    if (source.hasText())
        cursor.insertText(source.text());
}

QMimeData* MimeDataOfSelection(const QTextCursor& cursor) {
    auto* data = new QMimeData;
    const QTextDocumentFragment fragment = cursor.selection();
    data->setHtml(fragment.toHtml());
    QString plain = fragment.toPlainText();
    plain.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    data->setText(plain);
    return data;
}
