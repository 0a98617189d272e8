// SMS text colouring: shows the writer of a text message where it will be cut, by colouring
// the editor's text in alternating blocks of SMSSize characters (a line break counts as one).
// The colours are the layout's, laid over the text by a syntax highlighter: the document, its
// formats, the caret and the undo history stay untouched, and no change event fires.
#pragma once

#include "platform/richtext/WPRichText.h"
#include "platform/ui/Graphics.h"

#include <QPointer>
#include <QSyntaxHighlighter>

class TSMSSyntax {
public:
    /// Odd blocks navy, even blocks fuchsia, 10 characters a block, no editor.
    TSMSSyntax();
    virtual ~TSMSSyntax();
    TSMSSyntax(const TSMSSyntax&) = delete;
    TSMSSyntax& operator=(const TSMSSyntax&) = delete;

    /// The editor whose text is coloured (not owned; may be freed first).
    TWPRichText* Editor() const { return editor_.data(); }
    void SetEditor(TWPRichText* editor);
    /// Colour of blocks 1, 3, 5 ...
    TColor OddColor() const { return oddColor_; }
    void SetOddColor(const TColor& colour) { oddColor_ = colour; }
    /// Colour of blocks 2, 4, 6 ...
    TColor EvenColor() const { return evenColor_; }
    void SetEvenColor(const TColor& colour) { evenColor_ = colour; }
    /// Characters per block; below 1 the text stays uncoloured.
    int SMSSize() const { return smsSize_; }
    void SetSMSSize(int size) { smsSize_ = size; }

    /// Recolours the whole text; nothing without an editor.
    void UpdateSMSSyntax2();

private:
    class Highlighter;
    QPointer<TWPRichText> editor_;
    QPointer<Highlighter> highlighter_;
    TColor oddColor_ = clNavy;
    TColor evenColor_ = clFuchsia;
    int smsSize_ = 10;
};
