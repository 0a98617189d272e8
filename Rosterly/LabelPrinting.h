// What a label run computes, apart from any window: the Print menu's tree of designs under
// their categories, the names a template uses, the lines of the label query, and the placing of
// rendered label pages into the positions of recorded sheets.
#pragma once

#include "Rosterly/MetaPages.h"
#include "Rosterly/cvPrintUtils.h"

#include <QHash>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QPainter;
class TDataSet;
class TRichTextDocument;

/// The label types a design can have (LabelDesign.TypeID).
enum TLabelType { ltFilteredRecords = 1, ltCurrentRecord = 2, ltTextOnly = 3 };

// ---- the Print menu ----------------------------------------------------------------------

/// One LabelDesign row as the Print menu reads it.
struct TLabelMenuDesign {
    int LabelDesignID = 0;
    QString Title;
    QVariant CatID;
};

/// One QueryCategories row.
struct TLabelMenuCategory {
    QVariant ID;
    QVariant Category; ///< null when the row has no name
};

/// One submenu: its caption and its designs in table order.
struct TLabelMenuGroup {
    QString Caption;
    std::vector<TLabelMenuDesign> Designs;
};

/// The submenus of the Print menu: one per category name that a design uses, sorted without
/// regard to case, names that differ only in case counted once under the spelling met first in
/// design order; each holds the designs whose CatID is the ID of the first category row of
/// exactly that name. Categories without designs, and designs of no category, are left out.
std::vector<TLabelMenuGroup> BuildLabelMenuTree(const std::vector<TLabelMenuDesign>& designs,
                                                const std::vector<TLabelMenuCategory>& categories);

/// A design title as a menu caption: every "&" doubled, so that it shows as typed.
QString LabelMenuCaption(const QString& title);

// ---- the template's names and the label query ---------------------------------------------

/// The names a stored template uses, upper-cased: each contact field (in table order) and then
/// each expression identifier whose "[NAME]" occurs in the stored text, without regard to case,
/// none twice.
QStringList LabelTemplateNames(const QString& storedTemplate, const QStringList& contactFields,
                               const QStringList& identifiers);

/// The saved filter the grid shows, as the label query reads it.
struct TLabelQueryFilter {
    bool Shown = false; ///< false: the grid shows its default SQL
    QString ConditionsClause;
    QString OrderClause;
    int OrderDir = 1; ///< 2: descending
};

/// The lines of the label query before its expressions are expanded. `required` is the list of
/// LabelTemplateNames; with AllData and a filter shown, the order fields that are plain names of
/// contact fields or expression identifiers join it. Without AllData the query is of the contact
/// `seqNo` alone.
QStringList LabelQueryLines(const QStringList& required, const TLabelQueryFilter& filter, bool AllData,
                            qint64 seqNo, const QStringList& contactFields, const QStringList& identifiers);

// ---- values ------------------------------------------------------------------------------

/// The placeholder values of the current row of `data`: the text of every field under its
/// upper-cased name (the first field of a name wins); in memo fields a CR LF pair becomes a CR,
/// then every CR a line feed.
QHash<QString, QString> LabelRowValues(const TDataSet& data);

// ---- placing labels ----------------------------------------------------------------------

/// Places label pages one after the other into the positions of a run's sheets. Position n of
/// the run (counting the skipped ones) lies on sheet n div Count at position n mod Count; a
/// sheet's page is added and recorded in MM_TEXT when its first label comes.
class TLabelPlacer {
public:
    /// Paints one label page with its top-left corner at `topLeft`, in printer pixels of a
    /// canvas of dpiX x dpiY pixels per inch.
    using TPaintLabel = std::function<void(QPainter& canvas, const QPoint& topLeft, int dpiX, int dpiY)>;

    /// The first sheet gets page ID `FirstPage`; the first `BlankLabels` positions stay empty.
    TLabelPlacer(TMetaPages& pages, TcvLabelDefinition& labelDef, int FirstPage, int BlankLabels);

    /// Places the next label.
    void Place(const TPaintLabel& paint);
    /// Ends the recording of the last sheet.
    void Finish();

    /// The ID of the last sheet added (below FirstPage while none was).
    int LastPage() const { return FLastPage; }
    /// Labels placed so far.
    int Placed() const { return FPlaced; }

private:
    TMetaPages& FPages;
    TcvLabelDefinition& FLabelDef;
    int FFirstPage;
    int FPosition; ///< the last position used
    int FLastPage;
    int FPlaced = 0;
};

/// Fills and places the labels of a run of `quantity` copies: with `data`, for each row the
/// template copied into `work`, its placeholders replaced by the row's values, and each copy's
/// pages in a row; without, `quantity` times the pages of the template as it stands. `step`
/// runs after each page placed.
void PlaceLabels(TRichTextDocument& templateDocument, TRichTextDocument& work, TDataSet* data, int quantity,
                 TLabelPlacer& placer, const std::function<void()>& step);
