// The main window's label runs: the chosen design's sheet set up in a new label preview, the
// positions of a used sheet to skip asked for where the design prompts, the labels of the saved
// filter's contacts (or of the current contact, or copies of a text-only design) filled from
// the design's template and placed on the sheet, and the preview shown.
#pragma once

#include <QString>
#include <QVariant>

class TcvProgressMgr;
class TdmCR;
class TMenuItem;
class TRichTextDocument;
class TStatusBar;

class TLabelRunController {
public:
    /// `labelTemplate` is the window's hidden document the templates are laid out in;
    /// `progress` counts the pages placed; panel 0 of `statusBar` is cleared after a run.
    TLabelRunController(TdmCR& dm, TRichTextDocument& labelTemplate, TcvProgressMgr& progress,
                        TStatusBar& statusBar);

    /// Prints the design of the Print menu item `item` (the current design when null) into a
    /// new preview and shows it: the labels of the saved filter `filterName` (its ID
    /// `filterID` when given) or of the current contact, as the design says. The preview and
    /// the skip dialog go whatever happens.
    void Print(const TMenuItem* item, const QString& filterName, const QVariant& filterID);
    /// Fills the preview's pages with the current design's labels.
    void GenerateLabelData(const QString& filterName, const QVariant& filterID);

private:
    TdmCR& dm_;
    TRichTextDocument& labelTemplate_;
    TcvProgressMgr& progress_;
    TStatusBar& statusBar_;
    int blankLabels_ = 0;
};
