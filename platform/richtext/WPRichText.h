// The rich-text editor control: a QTextEdit over TRichTextDocument offering what the programs
// use of a word-processor control: the stored text, plain text with CR LF line breaks, caret and
// selection as character positions (a line break counts as one), selection colour, laid-out
// pages, find and replace, painting a page, pictures, and change events.
#pragma once

#include "platform/richtext/RichTextDocument.h"

#include <QColor>
#include <QTextEdit>

#include <functional>

class TWPRichText : public QTextEdit {
    Q_OBJECT
public:
    explicit TWPRichText(QWidget* parent = nullptr);
    ~TWPRichText() override;

    /// The document (owned by the editor).
    TRichTextDocument* Document() const { return document_; }

    /// The stored form of the text (see TRichTextDocument); setting it clears Modified.
    QString AsString() const { return document_->AsString(); }
    void SetAsString(const QString& stored);
    /// The plain text, paragraphs joined by CR LF.
    QString Text() const;
    /// Replaces everything by plain text (line breaks of any kind start paragraphs).
    void SetText(const QString& text);
    /// Empties the text; the page stays.
    void Clear();
    /// Characters in the document including the end-of-text mark: the plain text's length with
    /// each line break counted once, plus one.
    int TextLength() const;

    /// The caret's character position (from 0, a line break counting as one).
    int CPPosition() const;
    void SetCPPosition(int position);
    /// The selection as start and length in character positions; the caret ends at its end.
    int SelStart() const;
    int SelLength() const;
    void SetSelection(int start, int length);
    /// Sets the text colour of the selection; nothing else of its format changes.
    void SetSelectionTextColor(const QColor& colour);

    /// Page size and margins in twips.
    TRichTextPage Page() const { return document_->Page(); }
    void SetPage(const TRichTextPage& page);
    /// Lays the text out again (after loading or page changes).
    void ReformatAll();
    /// The same as ReformatAll, under the name the label renderer uses.
    void Refresh() { ReformatAll(); }
    /// Number of laid-out pages.
    int PageCount() const { return document_->PageCount(); }

    /// Replaces every occurrence of `search` (compared without regard to case) from the start of
    /// the text by `replacement`, keeping the format of the text replaced; returns the count
    /// (see TRichTextDocument::ReplaceAll).
    int ReplaceAll(const QString& search, const QString& replacement);
    /// Inserts a picture at the caret, embedded in the text.
    void InsertPicture(const QImage& image);

    /// Changed since loaded (SetAsString) or since cleared with SetModified(false).
    bool Modified() const { return document_->isModified(); }
    void SetModified(bool modified) { document_->setModified(modified); }

    /// The text changed (typing or code); not for changes of format alone.
    std::function<void(QObject* Sender)> OnChange;
    /// The caret moved.
    std::function<void(QObject* Sender)> OnChangeCursorPos;

protected:
    /// Pasted and dropped pictures are embedded in the text; pictures a pasted text names by a
    /// file or network address are left out, so the text never reaches outside itself. A pasted
    /// form feed becomes a page break.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    TRichTextDocument* document_;
    int lastRevision_ = -1; ///< the document revision OnChange last reported
};
