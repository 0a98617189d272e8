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
        c.createList(f);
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
        c.createList(f);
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
