#include "platform/richtext/PicturePlacement.h"

TPictureForm TPicturePlacement::Form() const {
    if (UnderText)
        return TPictureForm::UnderText;
    if (Position == TPicturePosition::Character)
        return TPictureForm::Inline;
    if (Wrap == TPictureWrap::None)
        return TPictureForm::OwnLine;
    return Right ? TPictureForm::FloatRight : TPictureForm::FloatLeft;
}

int TPicturePlacement::Code() const {
    return static_cast<int>(Position) | static_cast<int>(Wrap) << 2 | (UnderText ? 1 << 4 : 0) |
           (Right ? 1 << 5 : 0);
}

TPicturePlacement TPicturePlacement::FromCode(int code) {
    TPicturePlacement p;
    const int position = code & 3;
    const int wrap = code >> 2 & 3;
    if (code < 0 || code >= 1 << 6 || position > 2 || wrap > 2)
        return p;
    p.Position = static_cast<TPicturePosition>(position);
    p.Wrap = static_cast<TPictureWrap>(wrap);
    p.UnderText = code & 1 << 4;
    p.Right = code & 1 << 5;
    return p;
}

TPicturePlacement ApplyPlacementItem(TPicturePlacement p, int tag) {
    const auto set = [&p](TPictureWrap wrap, TPicturePosition position) {
        p.Wrap = wrap;
        p.Position = position;
    };
    switch (tag) {
    case 1:
        p.Position = TPicturePosition::Character;
        break;
    case 2:
        set(TPictureWrap::Automatic, TPicturePosition::Paragraph);
        break;
    case 3:
        set(TPictureWrap::BothSides, TPicturePosition::Paragraph);
        p.Right = false;
        break;
    case 4:
        set(TPictureWrap::None, TPicturePosition::Page);
        break;
    case 5:
        set(TPictureWrap::BothSides, TPicturePosition::Page);
        p.Right = false;
        break;
    case 6:
        p.UnderText = !p.UnderText;
        break;
    default:
        break;
    }
    return p;
}

bool PlacementItemChecked(const TPicturePlacement& p, int tag) {
    switch (tag) {
    case 1:
        return p.Position == TPicturePosition::Character;
    case 2:
        return p.Wrap == TPictureWrap::Automatic && p.Position == TPicturePosition::Paragraph;
    case 3:
        return p.Wrap == TPictureWrap::BothSides && p.Position == TPicturePosition::Paragraph;
    case 4:
        return p.Wrap == TPictureWrap::None && p.Position == TPicturePosition::Page;
    case 5:
        return p.Wrap == TPictureWrap::BothSides && p.Position == TPicturePosition::Page;
    case 6:
        return p.UnderText;
    default:
        return false;
    }
}
