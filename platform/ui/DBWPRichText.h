// The data-aware rich-text view: shows the stored rich text of one field of a data source's
// current row, read-only. With whole-page zoom the first page is drawn whole, scaled to fit the
// view. Text that is not a readable stored document is shown as plain text; stored documents
// never load anything from outside themselves (see TRichTextDocument).
#pragma once

#include "platform/ui/DBControls.h"

#include "platform/richtext/RichTextDocument.h"

#include <QFrame>

class TDBWPRichText : public QFrame {
    Q_OBJECT
public:
    explicit TDBWPRichText(QWidget* parent = nullptr);
    ~TDBWPRichText() override;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    QString DataField() const { return link_.FieldName(); }
    void SetDataField(const QString& name) { link_.SetFieldName(name); }
    TField* Field() const { return link_.Field(); }
    /// The view never changes the field.
    bool ReadOnly() const { return true; }
    /// Draw the whole first page scaled into the view (on by default); off draws it at its
    /// natural size from the top left.
    bool WholePageZoom() const { return wholePage_; }
    void SetWholePageZoom(bool wholePage);

    /// The document shown (owned by the view).
    TRichTextDocument* Document() const { return document_; }
    /// The plain text shown, paragraphs joined by CR LF; empty when the field is null or gone.
    QString Text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showField();
    TFieldDataLink link_;
    TRichTextDocument* document_;
    bool wholePage_ = true;
};
