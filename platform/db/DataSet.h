// The data-set model every window edits and browses through: a data set holds the rows of a
// table, query or memory table client-side (fetched from the engine in blocks as they are
// needed), moves over them, edits one row at a time and writes it back by its row key.
// Fields are found by name without regard to case. Events may abort an operation by raising
// EAbort; moving while a row is being edited posts it first.
#pragma once

#include "platform/db/Engine.h"
#include "platform/db/Field.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class Exception;
class TDataSet;
class TDataSource;
class TnxDatabase;
class TnxSession;

/// What a data set tells its data sources.
enum class TDataEvent { DataSetChanged, Scrolled, RecordChanged, StateChanged, ActiveChanged, UpdateData };

/// The state of a data set.
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

/// Options of Locate.
enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;

/// What an OnPostError handler asks for.
enum TDataAction { daFail, daAbort, daRetry };

/// A bookmark: a value naming one row of one data set; it survives closing and reopening.
/// Empty when it names nothing.
using TBookmark = QByteArray;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, const Exception& E, TDataAction& Action)>;

/// A data set: a table, query or memory table (see TnxTable, TnxQuery, TnxMemTable).
class TDataSet : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    QObject* Owner() const { return parent(); }
    int Tag() const;
    void SetTag(int tag);

    /// The database the data set belongs to; setting it while open closes the data set.
    TnxDatabase* Database() const;
    void SetDatabase(TnxDatabase* database);

    // ---- opening --------------------------------------------------------------------------

    /// Opens the data set (opening its database and session as needed) on its first row.
    /// Raises the engine's error and stays closed when that fails.
    void Open();
    /// Closes the data set; an edit or insert in progress is abandoned.
    void Close();
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return state_; }

    // ---- moving (each posts a pending edit first) -----------------------------------------

    void First();
    void Last();
    void Next();
    void Prior();
    /// Moves by `distance` rows (negative backwards); answers the rows actually moved.
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    /// True when the data set has no rows (or is closed).
    bool IsEmpty() const;
    /// The number of rows; follows the filter. Counted by the engine without fetching the rows
    /// where the kind of data set can (queries); otherwise the rest of the rows are fetched.
    int RecordCount();
    /// True when RecordCount answers at once: every row is held, or the engine counted them
    /// for this opening already (also when closed).
    bool RecordCountKnown() const { return !Active() || fetchedAll_ || countKnown(); }
    /// The current row's number from 1; 0 when there is none.
    int RecNo() const;
    /// Moves to row number `recNo` (1-based, clipped to the rows there are).
    void SetRecNo(int recNo);

    // ---- bookmarks ------------------------------------------------------------------------

    /// A bookmark of the current row (empty when closed or empty).
    TBookmark GetBookmark();
    /// Moves to the bookmarked row; answers false (and stays) when the row is gone.
    bool GotoBookmark(const TBookmark& bookmark);
    /// Frees a bookmark (bookmarks are values; nothing to free).
    void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
    /// True when the bookmarked row is among the data set's rows.
    bool BookmarkValid(const TBookmark& bookmark);

    // ---- finding --------------------------------------------------------------------------

    /// Finds the first row whose fields (names separated by ";") hold the values (one value,
    /// or a QVariantList with one per field), exactly or by options; moves there and answers
    /// true, or keeps the position and answers false.
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = 0);

    // ---- editing --------------------------------------------------------------------------

    /// Puts the current row in edit, taking its record lock (EnxDatabaseError RecordLocked when
    /// another session holds it). On an empty data set starts an insert.
    void Edit();
    /// Starts a new row before the current one.
    void Insert();
    /// Starts a new row at the end.
    void Append();
    /// Stores the row being edited or inserted: BeforePost (may abort: the row stays in edit),
    /// required fields checked, written back, AfterPost. On failure the row stays in edit.
    void Post();
    /// Abandons the edit or insert in progress.
    void Cancel();
    /// Deletes the current row (cancels an insert in progress).
    void Delete();
    /// Fetches the rows again (posting first), staying on the same row when it is still there.
    void Refresh();
    /// Lets the engine's cursor go ahead of a write after which the data set is refreshed: an
    /// open cursor would make the engine read the rest of its rows before the write, rows the
    /// refresh reads again anyway. Meanwhile the data set keeps its fields, the rows it holds and
    /// its record, and reads no more rows until it is refreshed, closed or opened again. Only in
    /// browse state: answers false, keeping the cursor, when closed or while a row is edited.
    bool ReleaseCursor();
    /// Posts or cancels a pending edit (Post when modified, else Cancel).
    void CheckBrowseMode();
    /// Keeps the row being edited or inserted while the engine goes (the link to the server
    /// was lost and the session closes): the data set lets its cursor go but keeps its rows,
    /// the values typed and its state, so the controls go on showing them. Meanwhile Post (and
    /// so every move) raises the lost-communication error; Cancel and Close end the edit and
    /// close the data set. Open, once the database can be reached again, reads the rows again,
    /// goes back to the row, takes its lock and reads it afresh under the values typed, still in
    /// edit (or inserting); when the row is gone or another session holds its lock, the row stays
    /// in edit without the lock and Post says why. A database that closes leaves such a data set
    /// as it is. Answers false, doing nothing, unless a row is edited or inserted.
    bool DetachEdit();
    /// True while an edit is kept without the engine (DetachEdit).
    bool EditDetached() const { return detached_; }
    /// True when a field was changed since Edit/Insert.
    bool Modified() const { return modified_; }
    /// False for read-only data sets and queries.
    bool CanModify() const;
    /// Appends rows in one call to the engine (memory tables and imports): each inner vector
    /// holds the values of the fields in field order (shorter vectors leave the rest NULL).
    void AppendRecords(const QVector<QVector<QVariant>>& rows);
    /// Appends rows without holding them (large imports): `next` adds the values of one more
    /// row to its (empty) argument, as AppendRecords takes them, and answers false when there
    /// are no more; they go to the engine `batchRows` at a time. Afterwards the data set fetches
    /// its rows again as they are needed, staying on the row it was on.
    void AppendRecordsInBatches(const std::function<bool(QVector<QVariant>& row)>& next, int batchRows);
    /// The same for rows of texts (large imports of text files): `next` adds one more row to the
    /// batch, a UTF-8 text for each field in field order (an empty one for no value), and answers
    /// false when there are no more; a batch goes to the engine once it holds about `batchBytes`.
    /// The engine reads each text as a field's value given as text; a text longer than its
    /// string field is refused rather than cut. Every field must be writable.
    void AppendTextRowsInBatches(const std::function<bool(corvane::db::TextRows& batch)>& next,
                                 qsizetype batchBytes);

    // ---- fields ---------------------------------------------------------------------------

    int FieldCount() const { return int(fields_.size()); }
    /// The field at a position (EListError when out of range).
    TField* Fields(int index) const;
    /// The field of that name (case ignored; the first one when names repeat), or nullptr.
    TField* FindField(const QString& name) const;
    /// The field of that name; EDatabaseError "Field 'X' not found" when there is none.
    TField* FieldByName(const QString& name) const;
    /// The field names in order.
    QStringList FieldNames() const;
    /// The definitions of the fields (known once open).
    const QVector<corvane::db::FieldDef>& FieldDefs() const { return defs_; }

    // ---- filters --------------------------------------------------------------------------

    /// A WHERE condition over the data set's fields, run by the engine; applies while Filtered.
    const QString& Filter() const { return filter_; }
    void SetFilter(const QString& filter);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);

    // ---- controls -------------------------------------------------------------------------

    /// Stops notifying data sources until the matching EnableControls; calls nest.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    /// The data sources attached to the data set.
    std::vector<TDataSource*> DataSources() const;

    // ---- events ---------------------------------------------------------------------------

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

    /// Rows fetched from the engine and held so far (rows come in blocks as they are needed).
    int RowsFetched() const { return int(rows_.size()); }
    /// True when every row of the open cursor is held (also when closed).
    bool AllRowsFetched() const { return fetchedAll_ || !Active(); }
    /// Fetches the next block of rows without moving; answers whether rows came (grids call it
    /// as the user scrolls towards rows not held yet).
    bool FetchNextBlock() { return Active() && fetchMore(); }
    /// The stored value of field `field` in held row `row` (0-based), read without moving; an
    /// edit in progress is not seen here (read it through the fields). Null outside the rows held.
    QVariant RowValue(int row, int field) const;
    /// RowValue as text, formatted as TField::AsString formats it.
    QString RowText(int row, int field) const;

    /// The engine's key of held row `row` (0-based), by which WriteRows names it; 0 outside the
    /// rows held and for rows that belong to no table.
    corvane::db::RowKey RowKeyOf(int row) const;
    /// Writes many rows of the table in one call to the engine, in order (Engine::WriteRows):
    /// changes to rows named by their keys and new rows (Key 0), each with values already in its
    /// fields' kinds (TField::Converted). Answers each row's key. The rows held stay as they were
    /// read until the data set is refreshed; the data set must be in browse state.
    QVector<corvane::db::RowKey> WriteRows(const QVector<corvane::db::RowWrite>& rows);

    /// How many rows the first fetch asks for (a window's worth, so the first rows show at
    /// once) and the least the later ones ask for (they grow with the rows fetched).
    static constexpr int FirstBlockSize = 32;
    static constexpr int FetchBlockSize = 200;

protected:
    /// Opens the engine cursor for this data set (table, query or memory table).
    virtual corvane::db::CursorInfo openCursor(const QString& activeFilter) = 0;
    /// Kind-specific steps after the cursor closed.
    virtual void afterCursorClosed() {}
    /// The rows of the open cursor as the engine counts them without handing them over, or -1
    /// when this kind of data set cannot count them so (RecordCount then fetches them all).
    virtual std::int64_t countRowsInEngine() { return -1; }
    /// True when countRowsInEngine answers without asking the engine.
    virtual bool countKnown() const { return false; }
    /// A bookmark kind: tables use row keys; queries use row numbers.
    bool usesKeys() const { return info_.Editable; }

    /// The session and ids the data set talks through (valid while open).
    corvane::db::Engine& engine() const;
    corvane::db::SessionId sessionId() const;
    corvane::db::DatabaseId databaseId() const;
    /// Opens the database (and session) when closed.
    void ensureDatabaseOpen();
    /// Closes and reopens the cursor keeping the position by key or row number.
    void reopenKeepingPosition();
    /// Reopens under a changed filter; when the engine refuses it, `restore` puts the old
    /// filter back, the data set is open on it as before, and the error goes on.
    void reopenFiltered(const std::function<void()>& restore);
    /// The filter text in force (Filtered and not blank), else empty.
    QString activeFilter() const;
    /// Raises EDatabaseError "<Name>: Cannot perform this operation on an open dataset" when open.
    void checkInactive(const char* what) const;
    /// Raises EDatabaseError when closed.
    void checkActive() const;
    const corvane::db::CursorInfo& cursorInfo() const { return info_; }

private:
    friend class TField;
    friend class TDataSource;
    friend class TnxDatabase;

    void openInternal(bool keepPosition, const TBookmark& position);
    void resumeDetachedEdit();
    void closeCursor();
    bool fetchMore();                   // one more block; false when none came
    bool ensureRow(std::int64_t index); // fetch until row index exists
    void fetchAll();
    // Rows a Locate in the engine passed over are held as empty rows until they are looked at.
    void placeRows(std::int64_t at, corvane::db::RowBlock& block); // engine rows at their numbers
    void fillHole(std::int64_t index);                             // reads the missing rows around it
    void fillRange(std::int64_t from, std::int64_t to);            // reads rows [from, to) again
    void fillAllHoles();
    void beforeRowsChange(); // before the rows held change here: every row read
    /// Makes row `index` current with the given Bof and Eof, then tells the links: every
    /// handler of a move reads the new row's Bof and Eof.
    void moveTo(std::int64_t index, bool bof, bool eof);
    void releaseLock();
    void buildFields();
    void clearFields();
    QVariant currentValue(int field) const;
    void setEditValue(int field, const QVariant& value, TField* changed);
    QVector<corvane::db::FieldValue> changedValues() const;
    /// Refuses a row that leaves a required field (one the data set writes) null.
    template <typename IsNull> void checkRequired(IsNull isNull) const;
    bool engineFillsValues() const;
    QVector<corvane::db::FieldValue> valuesToAppend(const QVector<QVariant>& row,
                                                    QVector<QVariant>* converted, bool sendNulls) const;
    void doPost();
    bool findKey(corvane::db::RowKey key, std::int64_t& index);
    void refreshKeyIndex();            // builds the key index again when rows moved
    void startNewRow(std::int64_t at); // an empty row in insert state, to go in at row `at`
    void runAction(const TDataSetErrorEvent& handler, const std::function<void()>& action);

    /// Tells the data sources and their links; while controls are disabled only notes that
    /// something changed (UpdateData, which asks controls for their text, is then not sent).
    void notify(TDataEvent event, TField* field = nullptr);
    void setState(TDataSetState state);
    void attachSource(TDataSource* source);
    void detachSource(TDataSource* source);

    QPointer<TnxDatabase> database_;
    TDataSetState state_ = dsInactive;
    corvane::db::CursorInfo info_;
    QVector<corvane::db::FieldDef> defs_;
    std::vector<std::unique_ptr<TField>> fields_;
    mutable QHash<QString, int> fieldIndex_; // upper-cased name -> first field with it
    mutable bool fieldIndexBuilt_ = false;
    // The packed rows held, a null one for a row not read yet; and their keys, from the first
    // row up to the last one that has a key (none for queries): a data set that jumps far ahead
    // holds little for each row passed.
    std::vector<QByteArray> rows_;
    std::vector<corvane::db::RowKey> rowKeys_;
    corvane::db::RowKey keyOf(std::int64_t row) const {
        return std::size_t(row) < rowKeys_.size() ? rowKeys_[std::size_t(row)] : 0;
    }
    void setKey(std::int64_t row, corvane::db::RowKey key);
    void appendRow(QByteArray row, corvane::db::RowKey key);
    void insertRow(std::int64_t at, QByteArray row, corvane::db::RowKey key);
    void eraseRow(std::int64_t at);
    void clearRows();
    QHash<corvane::db::RowKey, int> keyIndex_; // valid rows only; rebuilt lazily
    bool keyIndexDirty_ = false;
    bool fetchedAll_ = false;
    std::int64_t fetchedFromEngine_ = 0;
    std::int64_t holes_ = 0;    // rows held empty, not read from the engine yet
    bool inEngineOrder_ = true; // row i is the engine's row i (nothing written since opening)
    std::int64_t current_ = -1;
    bool eof_ = true;
    bool bof_ = true;

    QVector<QVariant> editBuffer_;
    QVector<bool> changed_;
    bool modified_ = false;
    std::int64_t insertAt_ = -1; // row index where an insert goes
    corvane::db::RowKey lockedKey_ = 0;
    bool detached_ = false;               // DetachEdit: the edit is kept without a cursor
    corvane::db::RowKey detachedKey_ = 0; // the key of the row kept in edit

    QString filter_;
    bool filtered_ = false;

    int disableCount_ = 0;
    bool changedWhileDisabled_ = false;
    std::vector<QPointer<TDataSource>> sources_;
};
