#include "Library/cvWPToolsSyntax.h"

#include <QTextBlock>

class TSMSSyntax::Highlighter : public QSyntaxHighlighter {
public:
    Highlighter(TSMSSyntax& owner, QTextDocument* document) : QSyntaxHighlighter(document), owner_(owner) {}

protected:
    void highlightBlock(const QString& text) override {
        const int size = owner_.smsSize_;
        const int start = currentBlock().position(); // each earlier line break counted once
        // The state is where the next paragraph starts within a pair of blocks: while it stays
        // the same after an edit, every later paragraph keeps its colours and Qt stops there.
        setCurrentBlockState(size < 1 ? 0 : (start + currentBlock().length()) % (2 * size));
        if (size < 1)
            return;
        QTextCharFormat odd;
        odd.setForeground(owner_.oddColor_);
        QTextCharFormat even;
        even.setForeground(owner_.evenColor_);
        int offset = 0;
        while (offset < text.size()) {
            const int global = start + offset;
            const int block = global / size;
            const int run = qMin<int>(size - global % size, static_cast<int>(text.size()) - offset);
            setFormat(offset, run, block % 2 == 0 ? odd : even);
            offset += run;
        }
    }

private:
    TSMSSyntax& owner_;
};

TSMSSyntax::TSMSSyntax() = default;

// The highlighter's own clean-up reports a change of the editor; the handler that recolours on
// change must find no highlighter by then.
static void freeHighlighter(QPointer<QSyntaxHighlighter> highlighter) {
    delete highlighter.data();
}

TSMSSyntax::~TSMSSyntax() {
    QPointer<QSyntaxHighlighter> old = highlighter_.data();
    highlighter_ = nullptr;
    freeHighlighter(old);
}

void TSMSSyntax::SetEditor(TWPRichText* editor) {
    if (editor_ == editor)
        return;
    QPointer<QSyntaxHighlighter> old = highlighter_.data();
    highlighter_ = nullptr;
    freeHighlighter(old);
    editor_ = editor;
    // Made with the editor as its Qt parent, the highlighter goes with an editor freed first.
    if (editor) {
        highlighter_ = new Highlighter(*this, editor->document());
        highlighter_->setParent(editor);
    }
}

void TSMSSyntax::UpdateSMSSyntax2() {
    if (!editor_ || !highlighter_)
        return;
    highlighter_->rehighlight();
}
