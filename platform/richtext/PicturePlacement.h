// How a picture stands in the text: its position mode, how the text wraps around it and whether
// it lies under the text, as the designer's six placement items set them; and the layout form
// each placement takes, the same wherever the document is laid out (editor, preview, print).
#pragma once

/// What a picture is placed by: a character of the text, its paragraph, or the page.
enum class TPicturePosition { Character = 0, Paragraph = 1, Page = 2 };
/// How the text goes around a picture that is not placed by a character.
enum class TPictureWrap { Automatic = 0, BothSides = 1, None = 2 };

/// The layout a placement takes. The document model has no text on both sides of a picture,
/// no page anchor and no layer under the text, so each placement takes its nearest form:
/// - Inline: in the line like a character;
/// - FloatLeft, FloatRight: beside the text, on the left or the right of the text area;
/// - OwnLine: on a line of its own, the text going on below it;
/// - UnderText: drawn beneath the text at its place in the line, taking no room.
enum class TPictureForm { Inline, FloatLeft, FloatRight, OwnLine, UnderText };

struct TPicturePlacement {
    TPicturePosition Position = TPicturePosition::Character;
    TPictureWrap Wrap = TPictureWrap::Automatic;
    bool UnderText = false;
    /// A floating picture floats on the right (automatic wrap takes the side the picture
    /// stood on when it was chosen).
    bool Right = false;

    bool operator==(const TPicturePlacement&) const = default;

    /// The layout form of this placement.
    TPictureForm Form() const;

    /// The placement packed in one number (stored with the picture) and back; numbers outside
    /// the packed range give the default placement.
    int Code() const;
    static TPicturePlacement FromCode(int code);
};

/// The placement items of "Image Properties", by their Tags: 1 "Character", 2 "Paragraph - Auto
/// Left or Right", 3 "Paragraph - Left and Right", 4 "Page - No Wrapping", 5 "Page - Left and
/// Right", 6 "Under Text" (a toggle). Unknown tags change nothing.
TPicturePlacement ApplyPlacementItem(TPicturePlacement placement, int tag);
/// True when the item of `tag` shows its check mark for `placement`.
bool PlacementItemChecked(const TPicturePlacement& placement, int tag);
