#include "platform/richtext/ListFormats.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

namespace {

struct KindName {
    TListKind kind;
    QTextListFormat::Style style;
};

const KindName kKinds[] = {
    {TListKind::None, QTextListFormat::ListStyleUndefined},
    {TListKind::Bullet, QTextListFormat::ListDisc},
    {TListKind::Circle, QTextListFormat::ListCircle},
    {TListKind::Square, QTextListFormat::ListSquare},
    {TListKind::Numbers, QTextListFormat::ListDecimal},
    {TListKind::LowerLetters, QTextListFormat::ListLowerAlpha},
    {TListKind::UpperLetters, QTextListFormat::ListUpperAlpha},
    {TListKind::LowerRoman, QTextListFormat::ListLowerRoman},
    {TListKind::UpperRoman, QTextListFormat::ListUpperRoman},
};

QTextListFormat::Style styleOf(TListKind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind)
            return k.style;
    return QTextListFormat::ListDisc;
}

TListKind kindOf(QTextListFormat::Style style) {
    for (const KindName& k : kKinds)
        if (k.style == style && k.kind != TListKind::None)
            return k.kind;
    return TListKind::Bullet;
}

// Takes every paragraph of `c`'s selection out of its list, giving back the indent it had.
void removeFromLists(QTextCursor& c) {
    QTextDocument* doc = c.document();
    const QTextBlock last = doc->findBlock(c.selectionEnd());
    for (QTextBlock b = doc->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        if (QTextList* list = b.textList()) {
            const int indent = b.blockFormat().indent();
            list->remove(b);
            QTextCursor at(b);
            QTextBlockFormat f = b.blockFormat();
            f.setIndent(indent);
            f.setObjectIndex(-1);
            at.setBlockFormat(f);
        }
        if (b == last)
            break;
    }
}

// The list that paragraphs becoming a list of `format` next to `from` continue: the nearest list
// of the same kind and level, looking from `from` backwards (or forwards) past deeper items only.
QTextList* neighbourList(QTextBlock from, bool forward, const QTextListFormat& format) {
    for (QTextBlock b = from; b.isValid(); b = forward ? b.next() : b.previous()) {
        QTextList* list = b.textList();
        if (!list)
            return nullptr;
        const QTextListFormat f = list->format();
        if (f.indent() > format.indent())
            continue;
        return f.indent() == format.indent() && f.style() == format.style() ? list : nullptr;
    }
    return nullptr;
}

// Makes the paragraphs of `c`'s selection a list of `format`. They continue the list of the same
// kind and level just before them, and the one just after them continues theirs, so numbering
// runs on as a reader expects: a paragraph numbered after "1." becomes "2.", and an item stepped
// a level in and out again keeps its number.
void makeList(QTextCursor& c, const QTextListFormat& format) {
    QTextDocument* doc = c.document();
    const QTextBlock first = doc->findBlock(c.selectionStart());
    const QTextBlock last = doc->findBlock(c.selectionEnd());
    QTextList* list = neighbourList(first.previous(), false, format);
    if (!list) {
        list = c.createList(format);
    } else {
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            list->add(b);
            if (b == last)
                break;
        }
    }
    if (QTextList* after = neighbourList(last.next(), true, format); after && after != list) {
        QList<QTextBlock> items;
        for (int i = 0; i < after->count(); ++i)
            items << after->item(i);
        for (const QTextBlock& item : items)
            list->add(item);
    }
}

} // namespace

TListSettings TListSettings::Of(const QTextCursor& cursor) {
    TListSettings s;
    if (const QTextList* list = cursor.currentList()) {
        s.Kind = kindOf(list->format().style());
        s.Level = qBound(1, list->format().indent(), kMaxListLevel);
    }
    return s;
}

void ApplyListSettings(QTextCursor& cursor, const TListSettings& settings) {
    QTextCursor c(cursor);
    c.beginEditBlock();
    removeFromLists(c);
    if (settings.Kind != TListKind::None) {
        QTextListFormat f;
        f.setStyle(styleOf(settings.Kind));
        f.setIndent(qBound(1, settings.Level, TListSettings::kMaxListLevel));
        makeList(c, f);
    }
    c.endEditBlock();
}

void ChangeListLevel(QTextCursor& cursor, int step) {
    QTextCursor c(cursor);
    c.beginEditBlock();
    if (const QTextList* list = c.currentList()) {
        TListSettings s = TListSettings::Of(c);
        s.Kind = kindOf(list->format().style());
        s.Level = qBound(1, s.Level + step, TListSettings::kMaxListLevel);
        removeFromLists(c);
        QTextListFormat f;
        f.setStyle(styleOf(s.Kind));
        f.setIndent(s.Level);
        makeList(c, f);
    } else {
        QTextDocument* doc = c.document();
        const QTextBlock last = doc->findBlock(c.selectionEnd());
        for (QTextBlock b = doc->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
            QTextBlockFormat f = b.blockFormat();
            f.setIndent(qMax(0, f.indent() + step));
            QTextCursor(b).setBlockFormat(f);
            if (b == last)
                break;
        }
    }
    c.endEditBlock();
}
