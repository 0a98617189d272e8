// A PDF document written page by page, each page sized on its own, and the small dialog that
// asks for the document's title, author and subject. The file appears under its name only when
// the whole document was written: a failure leaves no half-written file behind.
#pragma once

#include "platform/os/Exceptions.h"

#include <QDialog>
#include <QString>

#include <memory>

class QBuffer;
class QLineEdit;
class QPainter;
class QPdfWriter;

/// A printer or PDF job that could not be started, or a page that could not be begun.
CORVANE_DECLARE_EXCEPTION(EPrinter, Exception);

/// The document information of a PDF file.
struct TPdfDocumentInfo {
    QString Title;
    QString Author;
    QString Subject;
    QString Creator;
};

/// The PDF writer: BeginDoc, then StartPage / Canvas / EndPage for every page, then EndDoc.
class TWPPDFPrinter {
public:
    TWPPDFPrinter();
    ~TWPPDFPrinter();
    TWPPDFPrinter(const TWPPDFPrinter&) = delete;
    TWPPDFPrinter& operator=(const TWPPDFPrinter&) = delete;

    /// The file the document is written to.
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& fileName) { FFileName = fileName; }
    /// Title, author, subject and creator written into the document's information.
    TPdfDocumentInfo& Info() { return FInfo; }
    const TPdfDocumentInfo& Info() const { return FInfo; }

    /// Starts a document (in memory until EndDoc). Raises EPrinter without a file name.
    void BeginDoc();
    /// Starts a page of width x height units at `resolution` units per inch, with zero margins,
    /// so that the page has exactly that size (its box is rounded to whole points); the canvas
    /// then works in those units from the page's top-left corner. Raises EPrinter when the
    /// page cannot be begun.
    void StartPage(int width, int height, int resolution);
    /// The painter of the page begun last.
    QPainter& Canvas();
    /// Ends the page begun last.
    void EndPage();
    /// Finishes the document and writes it under FileName in one step (the old file, if any,
    /// stays until then). Raises EInOutError when it cannot be written, EPrinter when no page
    /// was written.
    void EndDoc();
    /// Drops the document begun: nothing is written.
    void Abort();
    /// True between BeginDoc and EndDoc or Abort.
    bool Printing() const { return FWriter != nullptr; }
    /// Pages ended since BeginDoc.
    int PageCount() const { return FPageCount; }

private:
    QString FFileName;
    TPdfDocumentInfo FInfo;
    std::unique_ptr<QBuffer> FBuffer;
    std::unique_ptr<QPdfWriter> FWriter;
    std::unique_ptr<QPainter> FPainter;
    bool FPageOpen = false;
    int FPageCount = 0;
};

/// Adds title, author, subject and creator to a finished PDF as an incremental update of its
/// information dictionary (the producer stays Qt's). Raises EPrinter for a PDF whose trailer
/// cannot be read.
QByteArray WithDocumentInfo(const QByteArray& pdf, const TPdfDocumentInfo& info);

/// The PDF properties dialog: title, author and subject of the document, OK or Cancel.
class TWPPDFProperties : public QDialog {
    Q_OBJECT
public:
    explicit TWPPDFProperties(QWidget* parent = nullptr);

    /// Shows the values of `info` in the fields.
    void SetInfo(const TPdfDocumentInfo& info);
    /// `info` with the fields' values.
    TPdfDocumentInfo Info(const TPdfDocumentInfo& info) const;

    QLineEdit* TitleEdit;
    QLineEdit* AuthorEdit;
    QLineEdit* SubjectEdit;
};
