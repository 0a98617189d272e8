// The grid over a data set: a Qt table model reading the rows a data set holds without moving
// it, and a table view whose current row and the data set's current row follow each other.
// Rows come from the engine in blocks as the user scrolls towards them, so a grid on a large
// table shows its first screen at once. Columns are the data set's visible fields (query
// columns computed from expressions included, titled by their aliases) unless the program adds
// its own; titles and widths can be set and read. The grid never sorts by itself: a click on a
// title reports the column, and the window changes its data set's SQL.
#pragma once

#include "platform/ui/DBControls.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

class TDBGrid;

/// One column of a grid: a field shown under a title.
class TColumn {
public:
    /// The field's name (the column's field is found by it without regard to case).
    QString FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name);
    /// The field shown, or nullptr while the data set is closed or has no such field.
    TField* Field() const;
    /// The title; the field's display label unless set.
    QString TitleCaption() const;
    void SetTitleCaption(const QString& caption);
    /// Width in pixels (as the user left it, when resized).
    int Width() const;
    void SetWidth(int width);
    /// The column's place in the grid's columns.
    int Index() const;

private:
    friend class TDBGrid;
    friend class TDBGridColumns;
    explicit TColumn(TDBGrid* grid) : grid_(grid) {}
    TDBGrid* grid_;
    QString fieldName_;
    QString title_;
    bool titleSet_ = false;
    int width_ = -1;
};

/// The columns of a grid, owned by it.
class TDBGridColumns {
public:
    int Count() const { return int(items_.size()); }
    /// The column at `index`; EListError outside 0..Count()-1.
    TColumn* Items(int index) const;
    TColumn* operator[](int index) const { return Items(index); }
    /// Adds a column of the program's: from then on the grid keeps the program's columns.
    TColumn* Add();
    /// Removes every column; the grid goes back to showing the visible fields.
    void Clear();
    /// True while the columns are the program's, false while they follow the visible fields.
    bool Customized() const { return customized_; }
    /// Between BeginUpdate and the matching EndUpdate, changes to the columns (clearing,
    /// adding, field names, titles) are shown once, at the end, instead of one by one.
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

private:
    friend class TDBGrid;
    friend class TColumn;
    explicit TDBGridColumns(TDBGrid* grid) : grid_(grid) {}
    TDBGrid* grid_;
    std::vector<std::unique_ptr<TColumn>> items_;
    bool customized_ = false;
    int updating_ = 0;
    bool changed_ = false;
};

/// The table model of a grid: rows are the data set's rows held so far (plus a row being
/// inserted), columns the grid's columns. Reading a cell never moves the data set.
class TDataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetTableModel(TDBGrid* grid);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    /// More rows wait in the engine.
    bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
    /// Fetches the next block of rows.
    void fetchMore(const QModelIndex& parent = QModelIndex()) override;

    /// The row (in the model) of the data set's current row; -1 when there is none.
    int CurrentRow() const;
    /// The row where a row being inserted shows; -1 when none is.
    int InsertRow() const;

private:
    friend class TDBGrid;
    friend class TColumn;
    TDataSet* dataSet() const;
    /// Brings the model's rows and columns up to the data set's after a change.
    void sync(bool columnsChanged);
    void syncRows(bool columnsChanged);
    int countNow() const;

    TDBGrid* grid_;
    int rows_ = 0;
    int insertRow_ = -1;
    int columns_ = 0;
};

/// A grid over a data source.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    /// The data set of the data source (nullptr without one).
    TDataSet* DataSet() const;
    TDBGridColumns& Columns() { return columns_; }
    const TDBGridColumns& Columns() const { return columns_; }
    /// The column of the current cell (-1 without columns).
    int SelectedIndex() const;
    /// Builds the columns again from the visible fields (while the columns are not the
    /// program's) and shows the rows again; call it after changing fields' Visible.
    void LayoutChanged();
    /// The grid can change cells (data sets that can be modified).
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    TDataSetTableModel* Model() const { return model_.get(); }
    /// How often the grid's rows were painted (for checks of painting and fetching).
    int PaintCount() const { return paintCount_; }

    /// A click on a column's title.
    std::function<void(TColumn* Column)> OnTitleClick;
    TNotifyEvent OnDblClick;
    /// A character typed into the grid or the cell being edited; setting Key to 0 refuses it
    /// (it neither starts an edit nor reaches the cell). Pasted text does not pass here.
    std::function<void(QObject* Sender, QChar& Key)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class TColumn;
    friend class TDBGridColumns;
    friend class TDataSetTableModel;
    class GridLink;

    void dataSetChanged();
    void followDataSet();
    void moveDataSetTo(int row);
    bool buildDefaultColumns();
    void applyWidths();
    int defaultWidth(const TColumn* column) const;
    void columnsChanged();
    bool refusesKey(QKeyEvent* event);

    TDBGridColumns columns_;
    std::unique_ptr<TDataSetTableModel> model_;
    std::unique_ptr<GridLink> link_;
    bool following_ = false;
    bool readOnly_ = false;
    int paintCount_ = 0;
};
