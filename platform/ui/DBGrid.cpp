/*
 * Shows a data set's rows in a table view and keeps the view's current row and the data set's
 * current record in step. TDataSetTableModel reads cells from the active data set and places an
 * unposted new row at the insert position. GridLink passes the data set's notices on: opening,
 * closing or a new data set rebuilds the columns and resyncs, while scrolls and edits only resync
 * the rows and reselect. The other direction runs through currentChanged and moveDataSetTo, and
 * the following_ flag keeps each direction from setting off the other. TColumn and TDBGridColumns
 * hold the column list; by default it is built from the visible fields, and the first Add makes it
 * custom.
 */
#include "platform/ui/DBGrid.h"

#include <QKeyEvent>
#include <QStyledItemDelegate>

#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <algorithm>

// ---- TColumn -------------------------------------------------------------------------------

void TColumn::SetFieldName(const QString& name) {
    // Changing the name resets the model's columns at once, or only marks them changed while the
    // columns are inside an update.
    fieldName_ = name;
    grid_->columnsChanged();
}

TField* TColumn::Field() const {
    // Looked up on each call, so a column whose field is missing or whose data set is closed gives
    // nullptr and shows empty cells.
    TDataSet* dataSet = grid_->DataSet();
    return dataSet && dataSet->Active() ? dataSet->FindField(fieldName_) : nullptr;
}

QString TColumn::TitleCaption() const {
    // Once a caption has been set, it wins over the field's DisplayLabel, even when it is empty.
    if (titleSet_)
        return title_;
    TField* field = Field();
    return field ? field->DisplayLabel() : fieldName_;
}

void TColumn::SetTitleCaption(const QString& caption) {
    title_ = caption;
    titleSet_ = true;
    // Inside BeginUpdate/EndUpdate only the pending change is noted; EndUpdate refreshes the whole
    // layout once.
    if (grid_->columns_.updating_ > 0) {
        grid_->columns_.changed_ = true;
        return;
    }
    const int index = Index();
    // The header is told only when the model already has a section for this column; a column it
    // has not synced yet gets its caption when it resets.
    if (index < grid_->model_->columns_)
        emit grid_->model_->headerDataChanged(Qt::Horizontal, index, index);
}

int TColumn::Width() const {
    const int index = Index();
    // While the column has a header section, the section's size is the real width, since the user
    // may have dragged it; otherwise the stored width, or the default when none was stored
    // (negative).
    if (index >= 0 && index < grid_->model_->columns_)
        return grid_->horizontalHeader()->sectionSize(index);
    return width_ >= 0 ? width_ : grid_->defaultWidth(this);
}

void TColumn::SetWidth(int width) {
    // Negative widths become 0, and any stored width stops the default width from applying in
    // applyWidths.
    width_ = std::max(0, width);
    const int index = Index();
    if (index >= 0 && index < grid_->model_->columns_)
        grid_->horizontalHeader()->resizeSection(index, width_);
}

int TColumn::Index() const {
    // The index is the column's position in the owning list, found by a linear search; -1 when the
    // list does not hold it.
    const auto& items = grid_->columns_.items_;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this)
            return int(i);
    return -1;
}

// ---- TDBGridColumns ------------------------------------------------------------------------

TColumn* TDBGridColumns::Items(int index) const {
    // An out-of-range index throws EListError rather than reaching the vector.
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items_[std::size_t(index)].get();
}

TColumn* TDBGridColumns::Add() {
    // The first Add drops the columns built from the fields, so a custom layout starts empty;
    // later Adds append.
    if (!customized_)
        items_.clear();
    customized_ = true;
    items_.push_back(std::unique_ptr<TColumn>(new TColumn(grid_)));
    grid_->columnsChanged();
    return items_.back().get();
}

void TDBGridColumns::Clear() {
    // Clearing returns to default columns: with customized_ false, LayoutChanged rebuilds them
    // from the data set's visible fields.
    items_.clear();
    customized_ = false;
    if (updating_ > 0)
        changed_ = true;
    else
        grid_->LayoutChanged();
}

void TDBGridColumns::EndUpdate() {
    // Nested updates: only the outermost EndUpdate with a pending change does any work. With
    // updating_ at 2, the first call goes down to 1 and returns, and the second goes to 0 and
    // refreshes. A call with no update open is ignored.
    if (updating_ == 0 || --updating_ > 0 || !changed_)
        return;
    changed_ = false;
    // Custom columns keep their list and only reset the model; default columns are rebuilt from
    // the fields first.
    if (customized_)
        grid_->columnsChanged();
    else
        grid_->LayoutChanged();
}

// ---- the grid's data link ------------------------------------------------------------------

class TDBGrid::GridLink : public TDataLink {
public:
    // Opening, closing or a new data set may change the fields, so those notices rebuild the
    // columns; scrolls and edits change only cells and the current row.
    explicit GridLink(TDBGrid* grid) : grid_(grid) {}

protected:
    void ActiveChanged() override { grid_->dataSetChanged(); }
    void DataSetChanged() override { grid_->dataSetChanged(); }
    void DataSetScrolled(int) override {
        grid_->model_->sync(false);
        grid_->followDataSet();
    }
    // A changed field does not move the record, so only the cells are repainted, with no
    // reselection.
    void RecordChanged(TField*) override { grid_->model_->sync(false); }
    void EditingChanged() override {
        grid_->model_->sync(false);
        grid_->followDataSet();
    }

private:
    TDBGrid* grid_;
};

// ---- TDataSetTableModel --------------------------------------------------------------------

TDataSetTableModel::TDataSetTableModel(TDBGrid* grid) : grid_(grid) {}

// Answers nullptr for a closed data set, so every model method shows a closed data set as an empty
// table.
TDataSet* TDataSetTableModel::dataSet() const {
    TDataSet* dataSet = grid_->DataSet();
    return dataSet && dataSet->Active() ? dataSet : nullptr;
}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

// While inserting, the unposted row shows at RecNo-1, clamped to 0. With RecNo 5 it is view row 4,
// and stored rows from 4 onward show one row lower.
int TDataSetTableModel::InsertRow() const {
    TDataSet* ds = dataSet();
    if (!ds || ds->State() != dsInsert)
        return -1;
    return std::max(0, ds->RecNo() - 1);
}

// -1 for a closed data set or an empty one that is browsing; in insert state it is the new row.
int TDataSetTableModel::CurrentRow() const {
    TDataSet* ds = dataSet();
    if (!ds)
        return -1;
    if (ds->State() == dsInsert)
        return InsertRow();
    return ds->IsEmpty() ? -1 : ds->RecNo() - 1;
}

// Only the rows fetched so far count, plus one for an unposted new row, so the table grows as rows
// are fetched.
int TDataSetTableModel::countNow() const {
    TDataSet* ds = dataSet();
    if (!ds)
        return 0;
    return ds->RowsFetched() + (ds->State() == dsInsert ? 1 : 0);
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
    // Only display, edit and alignment roles are answered; any other role gets an empty value.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole)
        return QVariant();
    TDataSet* ds = dataSet();
    if (!ds || !index.isValid() || index.column() >= grid_->columns_.Count())
        return QVariant();
    TField* field = grid_->columns_.Items(index.column())->Field();
    if (!field)
        return QVariant();
    if (role == Qt::TextAlignmentRole) {
        // Numeric field types are right-aligned and all others left-aligned, each centered
        // vertically.
        switch (field->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftFloat:
        case ftAutoInc:
            return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        default:
            return QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
        }
    }
    const int row = index.row();
    const int inserting = InsertRow();
    QString text;
    if (inserting >= 0 && row == inserting) {
        text = field->AsString();
    } else {
        // View rows below the new row map to the stored row before them. With the insert row at 2,
        // view row 5 reads stored row 4 and view row 1 reads stored row 1.
        const int stored = inserting >= 0 && row > inserting ? row - 1 : row;
        if (ds->State() == dsEdit && stored == ds->RecNo() - 1)
            text = field->AsString(); // the row being edited shows its edited values
        else
            text = ds->RowText(stored, field->Index());
    }
    // Memo cells show only their first line; the edit role still answers the full text, so an
    // editor opens on all of it.
    if (role == Qt::DisplayRole && field->DataType() == ftMemo) {
        const auto lineEnd =
            std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
        if (lineEnd != text.cend())
            text.truncate(lineEnd - text.cbegin());
    }
    return text;
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= grid_->columns_.Count())
        return QVariant();
    // Header captions come from the columns, so a custom caption or the field's label shows; rows
    // have no header text.
    return grid_->columns_.Items(section)->TitleCaption();
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    TDataSet* ds = dataSet();
    // A cell is editable only when the grid is not read-only, the data set can be modified, and
    // the column's field exists, is not read-only and is not a blob.
    if (!ds || !index.isValid() || grid_->readOnly_ || !ds->CanModify() ||
        index.column() >= grid_->columns_.Count())
        return flags;
    TField* field = grid_->columns_.Items(index.column())->Field();
    if (field && !field->ReadOnly() && field->DataType() != ftBlob)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TDataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() >= grid_->columns_.Count())
        return false;
    bool stored = false;
    // Exceptions from moving, editing or setting the field are handled through GuardedCall with
    // the grid, and the cell then reports not stored.
    GuardedCall(
        [&] {
            TDataSet* ds = dataSet();
            if (!ds)
                return;
            // An editor may close on a row other than the current record, so the data set is moved
            // there first; if it could not move (a refused post), nothing is stored.
            if (index.row() != CurrentRow()) {
                grid_->moveDataSetTo(index.row());
                if (index.row() != CurrentRow())
                    return;
            }
            TField* field = grid_->columns_.Items(index.column())->Field();
            if (!field)
                return;
            const QString text = value.toString();
            if (text == field->AsString()) {
                stored = true; // an editor closed without a change starts no edit
                return;
            }
            // Puts the data set in edit through the link; when that is refused the field is left
            // alone and the cell reports not stored.
            if (!grid_->link_->Edit())
                return;
            field->SetAsString(text);
            stored = true;
        },
        grid_);
    return stored;
}

bool TDataSetTableModel::canFetchMore(const QModelIndex& parent) const {
    TDataSet* ds = dataSet();
    // The view asks this as it scrolls near the last row it holds; once every row is fetched, no
    // more fetches are asked for.
    return !parent.isValid() && ds && !ds->AllRowsFetched();
}

void TDataSetTableModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid())
        return;
    GuardedCall(
        [&] {
            TDataSet* ds = dataSet();
            if (!ds)
                return;
            // A user who scrolls to the end of what is held usually goes on: the rows held
            // double each time, so that a long scroll costs few view updates, but never by so
            // many at once that the scroll stalls.
            const int more = std::clamp(ds->RowsFetched(), int(TDataSet::FetchBlockSize), 16384);
            const int target = ds->RowsFetched() + more;
            // Stops at the target or when FetchNextBlock reports no more rows; the last block may
            // go past the target.
            while (ds->RowsFetched() < target && ds->FetchNextBlock()) {
            }
        },
        grid_);
    // Runs after the guarded fetch, so rows fetched before a failure still reach the view.
    sync(false);
}

void TDataSetTableModel::sync(bool columnsChanged) {
    // Rows coming and going move the view's current index; that must not move the data set.
    const bool wasFollowing = grid_->following_;
    // The previous value is restored rather than cleared, so a sync inside code that already
    // follows leaves that code's guard in place.
    grid_->following_ = true;
    syncRows(columnsChanged);
    grid_->following_ = wasFollowing;
}

// Sends the narrowest notice that describes the change, so the view keeps its scroll position and
// its editor wherever possible.
void TDataSetTableModel::syncRows(bool columnsChanged) {
    const int count = countNow();
    const int inserting = InsertRow();
    const int columns = grid_->columns_.Count();
    const auto allChanged = [this] {
        if (rows_ > 0 && columns_ > 0)
            emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
    };
    // A different column count or a rebuilt column list can only be shown by a full reset.
    if (columnsChanged || columns != columns_) {
        beginResetModel();
        rows_ = count;
        insertRow_ = inserting;
        columns_ = columns;
        endResetModel();
        return;
    }
    // Same shape: the rows may still hold new values (a scroll, an edit), so every cell is
    // repainted.
    if (count == rows_ && inserting == insertRow_) {
        allChanged();
        return;
    }
    // An insert began: the one new row appears at its insert position.
    if (inserting >= 0 && insertRow_ < 0 && count == rows_ + 1) {
        beginInsertRows(QModelIndex(), inserting, inserting);
        rows_ = count;
        insertRow_ = inserting;
        endInsertRows();
        allChanged();
        return;
    }
    // An insert was cancelled: its row goes away from where it showed.
    if (inserting < 0 && insertRow_ >= 0 && count == rows_ - 1) {
        beginRemoveRows(QModelIndex(), insertRow_, insertRow_);
        rows_ = count;
        insertRow_ = -1;
        endRemoveRows();
        allChanged();
        return;
    }
    // An insert was posted, and the row count shows the posted row stayed at the position it had.
    if (inserting < 0 && insertRow_ >= 0 && count == rows_) {
        insertRow_ = -1; // the new row was posted where it showed
        allChanged();
        return;
    }
    // More rows were fetched while the insert position stayed within the old rows, so the new rows
    // are appended after the old ones.
    if (inserting == insertRow_ && count > rows_ && inserting < rows_) {
        // More rows came from the engine: they join at the end.
        const int first = rows_;
        beginInsertRows(QModelIndex(), first, count - 1);
        rows_ = count;
        endInsertRows();
        return;
    }
    // Any other change, such as an insert that moved or a count that jumped, resets the model.
    beginResetModel();
    rows_ = count;
    insertRow_ = inserting;
    endResetModel();
}

// ---- TDBGrid -------------------------------------------------------------------------------

namespace {

// The cell editors let the grid see their keys first, so OnKeyPress can refuse a character.
// A cell of one line of text is painted as the style paints it (its panel, its text aligned
// and elided within the style's margins, its focus frame) with the text laid out once: the
// style's own item painting lays each cell's text out several times, which made painting a
// screen of rows cost many times fetching them.
class CellEditorDelegate : public QStyledItemDelegate {
public:
    explicit CellEditorDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        // Decorations, check boxes, wrapped or multi-line text and style sheets go to the base
        // painting; only single-line plain text takes the fast path.
        const bool plain =
            !(opt.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator |
                              QStyleOptionViewItem::WrapText)) &&
            !(widget && widget->testAttribute(Qt::WA_StyleSheet)) &&
            std::none_of(opt.text.cbegin(), opt.text.cend(),
                         [](QChar c) { return c == u'\n' || c == u'\r' || c == QChar::LineSeparator; });
        if (!plain) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyle* style = widget ? widget->style() : QApplication::style();
        // A cell neither selected, current nor under the mouse and without a background of its
        // own has no panel to draw.
        if ((opt.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver)) ||
            opt.backgroundBrush.style() != Qt::NoBrush)
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        // Keeps the text inside the same horizontal margins the style keeps around the focus
        // frame.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        if (!opt.text.isEmpty() && textRect.width() > 0) {
            const QFontMetrics& metrics = opt.fontMetrics;
            const Qt::Alignment align = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
            // Text set to the left needs no width of its own: eliding (which answers the text
            // itself when it fits) lays it out once before drawing does.
            const bool fromLeft = !(align & (Qt::AlignRight | Qt::AlignHCenter));
            QString text = opt.text;
            int width = 0;
            if (fromLeft) {
                text = metrics.elidedText(text, opt.textElideMode, textRect.width());
            } else if (width = metrics.horizontalAdvance(text); width > textRect.width()) {
                text = metrics.elidedText(text, opt.textElideMode, textRect.width());
                width = metrics.horizontalAdvance(text);
            }
            // Disabled, inactive-window and normal cells take their text color from the matching
            // palette group; selected cells use the highlighted text color.
            const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                               : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                                    : QPalette::Inactive;
            painter->setPen(opt.palette.color(
                group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
            painter->setFont(opt.font);
            int x = textRect.left();
            // A rectangle starting at 10 and 100 wide, with 40 pixels of right-aligned text, gives
            // x = 109 + 1 - 40 = 70, so the text ends at the rectangle's edge.
            if (align & Qt::AlignRight)
                x = textRect.right() + 1 - width;
            else if (align & Qt::AlignHCenter)
                x = textRect.left() + (textRect.width() - width) / 2;
            int y = textRect.top() + metrics.ascent();
            if (align & Qt::AlignBottom)
                y = textRect.bottom() + 1 - metrics.descent();
            else if (align & Qt::AlignVCenter)
                y = textRect.top() + (textRect.height() - metrics.height()) / 2 + metrics.ascent();
            painter->save();
            // Clipped to the cell, so text reaching past the margins never draws on the cells
            // beside it.
            painter->setClipRect(opt.rect, Qt::IntersectClip);
            painter->drawText(QPoint(x, y), text);
            painter->restore();
        }
        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            // The focus frame is drawn in the style's focus rectangle, its background taken from
            // the highlight or window color, so it looks as the base painting's would.
            focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            const QPalette::ColorGroup group =
                opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
            focus.backgroundColor = opt.palette.color(
                group, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Each editor's keys then pass through TDBGrid::eventFilter before the editor sees them.
        if (editor)
            editor->installEventFilter(grid_);
        return editor;
    }

private:
    TDBGrid* grid_;
};

// The grid's vertical scroll bar, painted by the style as a scroll bar is, but in bands of a few
// dozen lines: the raster engine hands every blended fill of more lines than about a hundred
// (the style's groove and handle are gradients) to its thread pool and waits for the pool, and
// on a busy machine those waits cost more than the painting itself.
class BandedScrollBar : public QScrollBar {
public:
    BandedScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        opt.subControls = QStyle::SC_All;
        // Hover and press are drawn as the base scroll bar draws them: the pressed part is active
        // (sunken while the pointer stays on it, or whenever the handle is dragged), and otherwise
        // the part under the pointer is.
        const QStyle::SubControl underPointer = controlAt(opt, mapFromGlobal(QCursor::pos()));
        if (pressed_ != QStyle::SC_None) {
            opt.activeSubControls = pressed_;
            if (underPointer == pressed_ || pressed_ == QStyle::SC_ScrollBarSlider)
                opt.state |= QStyle::State_Sunken;
        } else if (underMouse()) {
            opt.activeSubControls = underPointer;
        } else {
            opt.activeSubControls = QStyle::SC_None;
        }
        QPainter painter(this);
        const QRect area = event->rect();
        const qreal ratio = devicePixelRatioF();
        // One image of the bar's full width and bandLines lines at the screen's pixel ratio; each
        // pass draws the whole control shifted up, so only the band's slice lands in the image.
        QImage band(QSize(width(), bandLines) * ratio, QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(ratio);
        // Walks the area to repaint in 64-line steps from its top, copying each band into place.
        for (int top = area.top(); top <= area.bottom(); top += bandLines) {
            band.fill(Qt::transparent);
            QPainter bandPainter(&band);
            bandPainter.translate(0, -top);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &bandPainter, this);
            bandPainter.end();
            painter.drawImage(QPoint(0, top), band);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        // The part under the press is kept for painting until the buttons are released.
        pressed_ = controlAt(opt, event->position().toPoint());
        QScrollBar::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QScrollBar::mouseReleaseEvent(event);
        // Pressing stays shown while a left or middle button is still held.
        if (!(event->buttons() & (Qt::LeftButton | Qt::MiddleButton))) {
            pressed_ = QStyle::SC_None;
            update();
        }
    }

private:
    static constexpr int bandLines = 64;
    QStyle::SubControl controlAt(const QStyleOptionSlider& opt, const QPoint& at) const {
        return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &opt, at, this);
    }
    QStyle::SubControl pressed_ = QStyle::SC_None;
};

} // namespace

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), columns_(this), model_(std::make_unique<TDataSetTableModel>(this)),
      link_(std::make_unique<GridLink>(this)) {
    // The view follows its scroll bar (and fetches rows as the user scrolls) through these
    // connections, which it made to the bar it started with.
    auto* bar = new BandedScrollBar(Qt::Vertical, this);
    // The grid keeps row selection, single selection, no sorting and no wrapping; editing starts
    // on double click, the edit key or any typed key.
    setVerticalScrollBar(bar);
    connect(bar, &QScrollBar::actionTriggered, this, &TDBGrid::verticalScrollbarAction);
    connect(bar, &QScrollBar::valueChanged, this, &TDBGrid::verticalScrollbarValueChanged);
    setModel(model_.get());
    setItemDelegate(new CellEditorDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row has the fixed height of one text line plus 6 pixels, which the user cannot change.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    // A title click passes the column, not the section number, to OnTitleClick, and exceptions
    // from the handler are handled through GuardedCall.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (OnTitleClick && section >= 0 && section < columns_.Count())
            GuardedCall([&] { OnTitleClick(columns_.Items(section)); }, this);
    });
    // A width the user drags is stored in the column, so later column rebuilds and applyWidths
    // keep it.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section >= 0 && section < columns_.Count())
            columns_.Items(section)->width_ = size;
    });
}

TDBGrid::~TDBGrid() {
    // The link goes first so that no notice reaches a half-destroyed grid.
    link_.reset();
    // The view stops using the model before the model member is destroyed.
    setModel(nullptr);
}

bool TDBGrid::refusesKey(QKeyEvent* event) {
    // Only a printable first character goes to OnKeyPress. The handler refuses it by setting the
    // key to null, and that swallows the event; otherwise the event goes on as it came.
    if (!OnKeyPress || event->text().isEmpty() || !event->text().at(0).isPrint())
        return false;
    QChar key = event->text().at(0);
    GuardedCall([&] { OnKeyPress(this, key); }, this);
    return key.isNull();
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    if (refusesKey(event)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event) {
    // Only widgets whose parent is the viewport, the cell editors, are screened; other watched
    // objects go to the base filter.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->parentWidget() == viewport() &&
        refusesKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QTableView::eventFilter(watched, event);
}

TDataSource* TDBGrid::DataSource() const {
    return link_->DataSource();
}

TDataSet* TDBGrid::DataSet() const {
    // Answers nullptr once the link is gone during destruction, so late calls to the model see no
    // data set.
    return link_ ? link_->DataSet() : nullptr;
}

void TDBGrid::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    // A new data source rebuilds the columns and rows at once, not when its next notice comes.
    dataSetChanged();
}

// Without a current cell the first column counts as selected, and with no columns there is none
// (-1).
int TDBGrid::SelectedIndex() const {
    const QModelIndex index = currentIndex();
    if (columns_.Count() == 0)
        return -1;
    return index.isValid() ? index.column() : 0;
}

void TDBGrid::LayoutChanged() {
    dataSetChanged();
}

// Answers whether the column list changed. Columns whose field is still visible are kept, with
// their widths and captions, in the fields' new order; new fields get fresh columns and the rest
// are dropped. Fields A,B,C over columns B,D give B (kept), then new A and C.
bool TDBGrid::buildDefaultColumns() {
    if (columns_.customized_)
        return false;
    QStringList names;
    if (TDataSet* ds = DataSet(); ds && ds->Active())
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->Visible())
                names << ds->Fields(i)->FieldName();
    QStringList current;
    for (const auto& column : columns_.items_)
        current << column->fieldName_;
    // The same names in the same order leave the list as it is, and the model is not reset.
    if (names == current)
        return false;
    std::vector<std::unique_ptr<TColumn>> kept;
    for (const QString& name : names) {
        std::unique_ptr<TColumn> column;
        // Columns already moved out leave null entries behind, which the search skips.
        for (auto& old : columns_.items_)
            if (old && old->fieldName_ == name) {
                column = std::move(old);
                break;
            }
        if (!column) {
            column.reset(new TColumn(this));
            column->fieldName_ = name;
        }
        kept.push_back(std::move(column));
    }
    columns_.items_ = std::move(kept);
    return true;
}

void TDBGrid::dataSetChanged() {
    const bool rebuilt = buildDefaultColumns();
    // A rebuilt list resets the model's columns; otherwise only the rows are synced.
    model_->sync(rebuilt);
    if (rebuilt)
        applyWidths();
    followDataSet();
}

void TDBGrid::columnsChanged() {
    if (columns_.updating_ > 0) {
        columns_.changed_ = true;
        return;
    }
    model_->sync(true);
    applyWidths();
    followDataSet();
}

int TDBGrid::defaultWidth(const TColumn* column) const {
    TField* field = column->Field();
    // A field of display width 10 under the caption "Name" gives max(10, 4) = 10 characters, kept
    // within 4..40; with an average character width of 7 that is 10 × 7 + 8 = 78 pixels.
    const int chars =
        std::clamp(std::max(field ? field->DisplayWidth() : 10, int(column->TitleCaption().size())), 4, 40);
    return chars * fontMetrics().averageCharWidth() + 8;
}

void TDBGrid::applyWidths() {
    // A default width, once applied, is stored in the column, so it stays put when captions or
    // fields change later.
    for (int i = 0; i < columns_.Count() && i < model_->columns_; ++i) {
        TColumn* column = columns_.Items(i);
        const int width = column->width_ >= 0 ? column->width_ : defaultWidth(column);
        horizontalHeader()->resizeSection(i, width);
        column->width_ = width;
    }
}

void TDBGrid::followDataSet() {
    // Does nothing before the view has a selection model.
    if (!selectionModel())
        return;
    const int row = model_->CurrentRow();
    following_ = true;
    // No current record, no shown row for it yet, or no columns: nothing is selected.
    if (row < 0 || row >= model_->rows_ || model_->columns_ == 0) {
        selectionModel()->clear();
    } else {
        // Keeps the column the user is in, kept within the columns there are, so moving the record
        // does not jump to the first column.
        const int column =
            std::clamp(currentIndex().isValid() ? currentIndex().column() : 0, 0, model_->columns_ - 1);
        const QModelIndex target = model_->index(row, column);
        // The selection is set again only when it differs, which saves needless selection signals
        // and repaints.
        if (currentIndex() != target || !selectionModel()->isRowSelected(row, QModelIndex()))
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
        scrollTo(target);
    }
    following_ = false;
}

void TDBGrid::moveDataSetTo(int row) {
    GuardedCall(
        [&] {
            TDataSet* ds = model_->dataSet();
            // The target row is already the current record, or it is the unposted new row, so the
            // data set does not move.
            if (!ds || row == model_->CurrentRow())
                return;
            const int inserting = model_->InsertRow();
            if (inserting >= 0 && row == inserting)
                return;
            int stored = inserting >= 0 && row > inserting ? row - 1 : row;
            // Leaving the row posts it first; a posted new row takes its place among the rows.
            const int before = ds->RowsFetched();
            // CheckBrowseMode ends the edit or insert first. If a new row was posted, the rows
            // after it move down. With the insert at 2 and the target at view row 6 (stored 5), a
            // post that adds one row gives stored 6, so RecNo is 7.
            ds->CheckBrowseMode();
            const int after = ds->RowsFetched();
            if (inserting >= 0 && after > before && stored >= inserting)
                stored += after - before;
            ds->SetRecNo(stored + 1);
        },
        this);
    // Where the post was refused, the grid goes back to the row still being edited.
    followDataSet();
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Only a move to another row moves the data set; moving between columns of one row does not.
    // Changes the grid makes itself while following are ignored.
    if (following_ || !current.isValid() || (previous.isValid() && current.row() == previous.row()))
        return;
    moveDataSetTo(current.row());
}

void TDBGrid::paintEvent(QPaintEvent* event) {
    // Counts every paint event the grid gets.
    ++paintCount_;
    QTableView::paintEvent(event);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base view handles the double click first, which may open a cell editor, and then
    // OnDblClick runs with its exceptions handled through GuardedCall.
    QTableView::mouseDoubleClickEvent(event);
    if (OnDblClick)
        GuardedCall([this] { OnDblClick(this); }, this);
}
