/*
 * Writes a PDF into memory and saves it only when it is complete: BeginDoc opens a buffer and a
 * QPdfWriter, StartPage begins each page, Canvas hands out the painter while a page is open, and
 * EndDoc ends painting, appends a document information dictionary and writes the file through
 * QSaveFile. Abort, also run by the destructor, drops an unfinished document without touching the
 * file. A dialog edits the title, author and subject of that information.
 */
#include "platform/print/PdfPrinter.h"

#include <QBuffer>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

// A PDF text string: UTF-16 big-endian with its byte-order mark, written in hex, so no
// character of the value can end the string or the dictionary.
QByteArray pdfText(const QString& text) {
    // Each UTF-16 unit goes in as two bytes, high byte first; characters beyond the basic plane
    // arrive as their two surrogate units.
    QByteArray bytes("\xFE\xFF", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    return '<' + bytes.toHex().toUpper() + '>';
}

QPageLayout pageLayoutOf(int width, int height, int resolution) {
    // Device units become millimetres at the given resolution: 2480 x 3508 at 300 per inch gives
    // about 210 x 297 mm.
    const QSizeF size(width * 25.4 / resolution, height * 25.4 / resolution);
    return QPageLayout(QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

TWPPDFPrinter::TWPPDFPrinter() = default;

TWPPDFPrinter::~TWPPDFPrinter() {
    Abort();
}

void TWPPDFPrinter::BeginDoc() {
    if (FFileName.isEmpty())
        throw EPrinter(QStringLiteral("No file name was given for the PDF document."));
    // Any earlier unfinished document is dropped, so each BeginDoc starts from an empty buffer.
    Abort();
    FBuffer = std::make_unique<QBuffer>();
    FBuffer->open(QIODevice::WriteOnly);
    FWriter = std::make_unique<QPdfWriter>(FBuffer.get());
    FWriter->setTitle(FInfo.Title);
    FWriter->setCreator(FInfo.Creator);
    FPageCount = 0;
    FPageOpen = false;
}

void TWPPDFPrinter::StartPage(int width, int height, int resolution) {
    if (!FWriter)
        throw EPrinter(QStringLiteral("The PDF document has not been started."));
    if (width <= 0 || height <= 0 || resolution <= 0)
        throw EPrinter(QStringLiteral("A PDF page of %1 x %2 units cannot be begun.").arg(width).arg(height));
    if (FPageOpen)
        EndPage();
    FWriter->setResolution(resolution);
    if (!FWriter->setPageLayout(pageLayoutOf(width, height, resolution)))
        throw EPrinter(QStringLiteral("A PDF page of %1 x %2 units cannot be begun.").arg(width).arg(height));
    // QPainter::begin opens the writer's first page, so only later pages call newPage();
    // resolution and layout are set before either, so the new page takes them.
    if (!FPainter) {
        FPainter = std::make_unique<QPainter>();
        if (!FPainter->begin(FWriter.get())) {
            FPainter.reset();
            throw EPrinter(QStringLiteral("The PDF document could not be started."));
        }
    } else if (!FWriter->newPage()) {
        throw EPrinter(QStringLiteral("A new PDF page could not be begun."));
    }
    FPageOpen = true;
}

QPainter& TWPPDFPrinter::Canvas() {
    if (!FPainter || !FPageOpen)
        throw EPrinter(QStringLiteral("No PDF page has been begun."));
    return *FPainter;
}

void TWPPDFPrinter::EndPage() {
    // Without an open page this does nothing, so EndDoc may call it after the caller already ended
    // the last page.
    if (!FPageOpen)
        return;
    FPageOpen = false;
    ++FPageCount;
}

void TWPPDFPrinter::EndDoc() {
    if (!FWriter)
        throw EPrinter(QStringLiteral("The PDF document has not been started."));
    EndPage();
    if (FPageCount == 0) {
        Abort();
        throw EPrinter(QStringLiteral("The PDF document has no pages."));
    }
    // Ending the painter finishes the PDF in the buffer; painter and writer are released before
    // the bytes are read.
    const bool painted = FPainter->end();
    FPainter.reset();
    FWriter.reset();
    const QByteArray pdf = FBuffer->data();
    FBuffer.reset();
    if (!painted || pdf.isEmpty())
        throw EPrinter(QStringLiteral("The PDF document could not be finished."));
    const QByteArray complete = WithDocumentInfo(pdf, FInfo);

    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(FFileName, file.errorString()));
    // Qt's save file can report a commit as done after a flush that failed (a full disk), so
    // the flush is checked on its own.
    if (file.write(complete) != complete.size() || !file.flush() || file.error() != QFileDevice::NoError ||
        !file.commit()) {
        // The reason is read before cancelWriting(), which discards the temporary file and leaves
        // any existing file at that name unchanged.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, reason));
    }
}

void TWPPDFPrinter::Abort() {
    FPageOpen = false;
    if (FPainter && FPainter->isActive())
        FPainter->end();
    FPainter.reset();
    FWriter.reset();
    FBuffer.reset();
}

QByteArray WithDocumentInfo(const QByteArray& pdf, const TPdfDocumentInfo& info) {
    // The information goes in as an incremental update: after the last trailer and startxref, a
    // new object, a one-entry cross-reference section and a new trailer are appended, whose /Prev
    // points to the old section so every earlier object keeps its offset.
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    const qsizetype start = pdf.lastIndexOf("startxref");
    if (trailer < 0 || start < trailer)
        throw EPrinter(QStringLiteral("The PDF document has no trailer."));
    // Latin-1 maps each byte to one character, so the trailer's text matches its bytes.
    const QString tail = QString::fromLatin1(pdf.mid(trailer));
    const auto size = QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(tail);
    const auto root = QRegularExpression(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)")).match(tail);
    const auto xref = QRegularExpression(QStringLiteral("startxref\\s+(\\d+)")).match(tail);
    if (!size.hasMatch() || !root.hasMatch() || !xref.hasMatch())
        throw EPrinter(QStringLiteral("The PDF document's trailer cannot be read."));
    // /Size is one more than the highest object number, so it is the next free one: /Size 12 gives
    // object 12 and a new /Size of 13.
    const qint64 object = size.captured(1).toLongLong();

    QByteArray update = pdf;
    if (!update.endsWith('\n'))
        update.append('\n');
    // The offset is taken after the line break is ensured, so it points at the object's first
    // byte.
    const qint64 offset = update.size();
    update += QByteArray::number(object) + " 0 obj\n<<\n";
    update += "/Title " + pdfText(info.Title) + "\n";
    update += "/Author " + pdfText(info.Author) + "\n";
    update += "/Subject " + pdfText(info.Subject) + "\n";
    update += "/Creator " + pdfText(info.Creator) + "\n";
    update += "/Producer " + pdfText(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())) + "\n";
    update += "/CreationDate (D:" +
              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)\n";
    update += ">>\nendobj\n";
    const qint64 xrefAt = update.size();
    update += "xref\n" + QByteArray::number(object) + " 1\n";
    // A cross-reference entry is 20 bytes: a ten-digit offset (4567 becomes 0000004567), a
    // five-digit generation, n for an object in use, then a space and line break.
    update += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    update += "trailer\n<<\n/Size " + QByteArray::number(object + 1) + "\n/Info " +
              QByteArray::number(object) + " 0 R\n/Root " + root.captured(1).toLatin1() + "\n/Prev " +
              xref.captured(1).toLatin1() + "\n>>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return update;
}

TWPPDFProperties::TWPPDFProperties(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("WPPDFProperties"));
    setWindowTitle(QStringLiteral("PDF Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    TitleEdit = new QLineEdit(this);
    TitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    AuthorEdit = new QLineEdit(this);
    AuthorEdit->setObjectName(QStringLiteral("AuthorEdit"));
    SubjectEdit = new QLineEdit(this);
    SubjectEdit->setObjectName(QStringLiteral("SubjectEdit"));
    form->addRow(QStringLiteral("Title:"), TitleEdit);
    form->addRow(QStringLiteral("Author:"), AuthorEdit);
    form->addRow(QStringLiteral("Subject:"), SubjectEdit);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The width is fixed at 420 while the height is the one the layout asks for.
    resize(420, sizeHint().height());
}

void TWPPDFProperties::SetInfo(const TPdfDocumentInfo& info) {
    TitleEdit->setText(info.Title);
    AuthorEdit->setText(info.Author);
    SubjectEdit->setText(info.Subject);
}

TPdfDocumentInfo TWPPDFProperties::Info(const TPdfDocumentInfo& info) const {
    // Starting from the given info keeps the fields the dialog does not edit, such as Creator;
    // only title, author and subject are taken from the edits.
    TPdfDocumentInfo result = info;
    result.Title = TitleEdit->text();
    result.Author = AuthorEdit->text();
    result.Subject = SubjectEdit->text();
    return result;
}
