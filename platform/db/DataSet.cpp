#include "platform/db/DataSet.h"

#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/RowCodec.h"
#include "platform/db/RowMatcher.h"
#include "platform/db/Session.h"
#include "platform/db/ValueKind.h"
#include "platform/os/Exceptions.h"

#include <QDateTime>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

using namespace corvane::db;

namespace {

const char* const tagProperty = "cvTag"; // the same dynamic property the window layer reads

// Every change of rows is refused alike on a data set that cannot be modified.
void checkModifiable(const TDataSet& dataSet) {
    if (!dataSet.CanModify())
        throw EDatabaseError(dataSet.Name() + QStringLiteral(": Cannot modify a read-only dataset"));
}

QByteArray bookmarkOf(char kind, std::int64_t value) {
    QByteArray b(9, '\0');
    b[0] = kind;
    for (int i = 0; i < 8; ++i)
        b[1 + i] = char((quint64(value) >> (i * 8)) & 0xff);
    return b;
}

bool readBookmark(const QByteArray& b, char& kind, std::int64_t& value) {
    if (b.size() != 9)
        return false;
    kind = b[0];
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v |= quint64(quint8(b[1 + i])) << (i * 8);
    value = std::int64_t(v);
    return kind == 'K' || kind == 'N';
}

} // namespace

// ---- TDataSet: basics ----------------------------------------------------------------------

TDataSet::TDataSet(QObject* owner) : QObject(owner) {}

TDataSet::~TDataSet() {
    // Subclasses have closed already (their cursor needs their own members); this is the
    // last resort for a data set destroyed while open.
    if (Active()) {
        releaseLock();
        closeCursor();
        state_ = dsInactive;
    }
    for (auto& source : sources_)
        if (source)
            source->dataSet_ = nullptr;
    if (database_)
        database_->detach(this);
}

int TDataSet::Tag() const {
    return property(tagProperty).toInt();
}
void TDataSet::SetTag(int tag) {
    setProperty(tagProperty, tag);
}

TnxDatabase* TDataSet::Database() const {
    return database_.data();
}

void TDataSet::SetDatabase(TnxDatabase* database) {
    if (database == database_)
        return;
    Close();
    if (database_)
        database_->detach(this);
    database_ = database;
    if (database_)
        database_->attach(this);
}

Engine& TDataSet::engine() const {
    if (!database_ || !database_->Session())
        throw EDatabaseError(Name() + QStringLiteral(": Missing database"));
    return database_->Session()->engine();
}

SessionId TDataSet::sessionId() const {
    return database_->Session()->sessionId();
}

DatabaseId TDataSet::databaseId() const {
    return database_->databaseId();
}

void TDataSet::ensureDatabaseOpen() {
    if (!database_)
        throw EDatabaseError(Name() + QStringLiteral(": Missing database"));
    if (!database_->Active())
        database_->Open();
}

QString TDataSet::activeFilter() const {
    return filtered_ && !filter_.trimmed().isEmpty() ? filter_ : QString();
}

void TDataSet::checkInactive(const char* what) const {
    if (Active())
        throw EDatabaseError(
            Name() + QStringLiteral(": Cannot change %1 of an open dataset").arg(QLatin1String(what)));
}

void TDataSet::checkActive() const {
    if (!Active())
        throw EDatabaseError(Name() + QStringLiteral(": Cannot perform this operation on a closed dataset"));
}

bool TDataSet::CanModify() const {
    return Active() && info_.Editable;
}

bool TDataSet::IsEmpty() const {
    return !Active() || rows_.empty();
}

// ---- opening and closing -------------------------------------------------------------------

void TDataSet::Open() {
    if (detached_) {
        resumeDetachedEdit();
        return;
    }
    if (Active())
        return;
    if (BeforeOpen)
        BeforeOpen(this);
    openInternal(false, TBookmark());
    notify(TDataEvent::ActiveChanged);
    if (AfterOpen)
        AfterOpen(this);
}

void TDataSet::openInternal(bool keepPosition, const TBookmark& position) {
    ensureDatabaseOpen();
    CursorInfo info = openCursor(activeFilter());
    info_ = std::move(info);
    if (defs_ != info_.Fields || fields_.empty() != info_.Fields.isEmpty()) {
        defs_ = info_.Fields;
        buildFields();
    }
    clearRows();
    keyIndex_.clear();
    keyIndexDirty_ = false;
    fetchedFromEngine_ = 0;
    holes_ = 0;
    inEngineOrder_ = true;
    fetchedAll_ = info_.Id == 0;
    state_ = dsBrowse;
    try {
        fetchMore();
    } catch (...) {
        closeCursor();
        state_ = dsInactive;
        throw;
    }
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    if (keepPosition && !position.isEmpty()) {
        char kind = 0;
        std::int64_t value = 0;
        if (readBookmark(position, kind, value)) {
            std::int64_t index = -1;
            if (kind == 'K' && usesKeys() && findKey(value, index)) {
                current_ = index;
            } else if (kind == 'N' && !usesKeys()) {
                // A query row is found again by its number; a shorter result ends on its last row.
                if (ensureRow(value))
                    current_ = value;
                else if (!rows_.empty())
                    current_ = std::int64_t(rows_.size()) - 1;
            }
            bof_ = current_ <= 0;
            eof_ = rows_.empty();
        }
    }
}

bool TDataSet::DetachEdit() {
    if (state_ != dsEdit && state_ != dsInsert)
        return false;
    if (detached_)
        return true;
    // The text still being typed in a control belongs to the edit too.
    try {
        notify(TDataEvent::UpdateData);
    } catch (const Exception&) {
        // A text the field refuses stays in its control; the rest is kept.
    }
    detachedKey_ = state_ == dsEdit && current_ >= 0 ? keyOf(current_) : 0;
    releaseLock();
    closeCursor();
    detached_ = true;
    return true;
}

void TDataSet::resumeDetachedEdit() {
    const TDataSetState editState = state_;
    const RowKey key = detachedKey_;
    const QVector<QVariant> values = editBuffer_;
    const QVector<bool> changed = changed_;
    const bool modified = modified_;
    const QVector<FieldDef> defs = defs_;
    // When the rows cannot be read again the edit stays kept, as it was, for the next attempt.
    const auto keepDetached = [&] {
        releaseLock();
        closeCursor();
        clearRows();
        keyIndex_.clear();
        current_ = -1;
        bof_ = eof_ = true;
        editBuffer_ = values;
        changed_ = changed;
        modified_ = modified;
        state_ = editState;
        detached_ = true;
        detachedKey_ = key;
    };
    ensureDatabaseOpen();
    try {
        openInternal(true, key != 0 ? bookmarkOf('K', key) : TBookmark());
        detached_ = false;
        detachedKey_ = 0;
        if (defs_ != defs) {
            // The table changed meanwhile: the values typed no longer fit its fields.
            editBuffer_.clear();
            changed_.clear();
            modified_ = false;
            notify(TDataEvent::DataSetChanged);
            return;
        }
        if (editState == dsInsert) {
            insertAt_ = std::clamp<std::int64_t>(insertAt_, 0, std::int64_t(rows_.size()));
        } else {
            beforeRowsChange();
            if (current_ < 0 || keyOf(current_) != key) {
                // The row was deleted meanwhile: it stays on screen in edit, and Post says so.
                const std::int64_t at = std::max<std::int64_t>(current_, 0);
                insertRow(at, RowCodec::Encode(values), key);
                keyIndexDirty_ = true;
                current_ = at;
                eof_ = false;
            } else {
                try {
                    engine().LockRow(sessionId(), info_.Id, key);
                    lockedKey_ = key;
                    const StoredRow fresh = engine().ReadRow(sessionId(), info_.Id, key);
                    if (fresh.Key != 0)
                        rows_[current_] = fresh.Row;
                } catch (const EnxDatabaseError& e) {
                    // Another session holds the lock, or the row went meanwhile: the edit
                    // stays without the lock, and Post says why.
                    if (e.ErrorCode() != nxErrorCodes::RecordLocked &&
                        e.ErrorCode() != nxErrorCodes::RecordNotFound)
                        throw;
                }
            }
        }
    } catch (...) {
        keepDetached();
        throw;
    }
    // The fields typed over the row as it stands now; the others show what it holds now.
    editBuffer_ = editState == dsEdit ? RowCodec::Decode(rows_[current_]) : QVector<QVariant>();
    editBuffer_.resize(int(fields_.size()));
    for (int i = 0; i < int(fields_.size()) && i < values.size(); ++i)
        if (editState == dsInsert || changed.value(i))
            editBuffer_[i] = values[i];
    changed_ = changed;
    changed_.resize(int(fields_.size()));
    modified_ = modified;
    state_ = editState;
    notify(TDataEvent::DataSetChanged);
}

void TDataSet::closeCursor() {
    if (info_.Id != 0 && database_ && database_->Active() && database_->Session() &&
        database_->Session()->Active()) {
        try {
            engine().CloseCursor(sessionId(), info_.Id);
        } catch (const Exception&) {
            // Closing over a lost link: the other side has let the cursor go already.
        }
    }
    info_.Id = 0;
    afterCursorClosed();
}

void TDataSet::Close() {
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(this);
    releaseLock();
    closeCursor();
    state_ = dsInactive;
    detached_ = false;
    detachedKey_ = 0;
    editBuffer_.clear();
    changed_.clear();
    modified_ = false;
    clearRows();
    keyIndex_.clear();
    holes_ = 0;
    current_ = -1;
    bof_ = eof_ = true;
    clearFields();
    defs_.clear();
    notify(TDataEvent::ActiveChanged);
    if (AfterClose)
        AfterClose(this);
}

void TDataSet::buildFields() {
    clearFields();
    fields_.reserve(defs_.size());
    for (int i = 0; i < defs_.size(); ++i)
        fields_.push_back(std::unique_ptr<TField>(new TField(this, i, defs_[i])));
}

void TDataSet::clearFields() {
    fields_.clear();
    fieldIndex_.clear();
    fieldIndexBuilt_ = false;
}

void TDataSet::reopenKeepingPosition() {
    const TBookmark position = GetBookmark();
    releaseLock();
    closeCursor();
    state_ = dsInactive;
    openInternal(true, position);
    notify(TDataEvent::DataSetChanged);
}

// ---- fetching ------------------------------------------------------------------------------

bool TDataSet::fetchMore() {
    if (fetchedAll_)
        return false;
    // Small first block so the first rows show at once; larger ones after for throughput.
    const int block = fetchedFromEngine_ == 0
                          ? FirstBlockSize
                          : int(std::min<std::int64_t>(
                                4096, std::max<std::int64_t>(FetchBlockSize, fetchedFromEngine_ / 2)));
    RowBlock rows = engine().Fetch(sessionId(), info_.Id, fetchedFromEngine_, block);
    fetchedFromEngine_ += rows.Rows.size();
    if (rows.Eof || rows.Rows.isEmpty())
        fetchedAll_ = true;
    refreshKeyIndex();
    const std::size_t before = rows_.size();
    // Room grows by half the rows held at least, never by one block only: growing by a block
    // each time would move every row held on every fetch, the square of the rows on a long scroll.
    const std::size_t needed = rows_.size() + std::size_t(rows.Rows.size());
    if (needed > rows_.capacity())
        rows_.reserve(std::max(needed, rows_.capacity() + rows_.capacity() / 2));
    for (int i = 0; i < rows.Rows.size(); ++i) {
        const RowKey key = i < rows.Keys.size() ? rows.Keys[i] : 0;
        // A row this data set wrote itself may come again from the engine (a new row, or one
        // whose index position moved): keep the one already held.
        if (key != 0 && keyIndex_.contains(key))
            continue;
        if (key != 0)
            keyIndex_.insert(key, int(rows_.size()));
        appendRow(std::move(rows.Rows[i]), key);
    }
    return rows_.size() > before;
}

void TDataSet::setKey(std::int64_t row, RowKey key) {
    const std::size_t at = std::size_t(row);
    if (at < rowKeys_.size()) {
        rowKeys_[at] = key;
    } else if (key != 0) {
        rowKeys_.resize(at + 1, 0);
        rowKeys_[at] = key;
    }
}

void TDataSet::appendRow(QByteArray row, RowKey key) {
    rows_.push_back(std::move(row));
    setKey(std::int64_t(rows_.size()) - 1, key);
}

void TDataSet::insertRow(std::int64_t at, QByteArray row, RowKey key) {
    rows_.insert(rows_.begin() + at, std::move(row));
    if (std::size_t(at) < rowKeys_.size())
        rowKeys_.insert(rowKeys_.begin() + at, key);
    else
        setKey(at, key);
}

void TDataSet::eraseRow(std::int64_t at) {
    rows_.erase(rows_.begin() + at);
    if (std::size_t(at) < rowKeys_.size())
        rowKeys_.erase(rowKeys_.begin() + at);
}

void TDataSet::clearRows() {
    rows_.clear();
    rowKeys_.clear();
}

bool TDataSet::ensureRow(std::int64_t index) {
    if (index < 0)
        return false;
    while (std::int64_t(rows_.size()) <= index) {
        if (fetchedAll_)
            return false;
        fetchMore();
    }
    fillHole(index);
    return true;
}

void TDataSet::placeRows(std::int64_t at, RowBlock& block) {
    const std::int64_t end = at + block.Rows.size();
    if (end > std::int64_t(rows_.size())) {
        if (std::size_t(end) > rows_.capacity())
            rows_.reserve(std::max(std::size_t(end), rows_.capacity() + rows_.capacity() / 2));
        holes_ += end - std::int64_t(rows_.size()); // rows not read yet, until filled below
        rows_.resize(std::size_t(end));
    }
    for (int i = 0; i < block.Rows.size(); ++i) {
        QByteArray& row = rows_[std::size_t(at + i)];
        if (row.isNull())
            --holes_;
        row = std::move(block.Rows[i]);
        const RowKey key = i < block.Keys.size() ? block.Keys[i] : 0;
        setKey(at + i, key);
        if (key != 0)
            keyIndex_.insert(key, int(at + i));
    }
}

void TDataSet::fillHole(std::int64_t index) {
    if (holes_ == 0 || index < 0 || index >= std::int64_t(rows_.size()) || !rows_[index].isNull())
        return;
    // The rows around it that are missing too, as one block from the engine.
    constexpr std::int64_t Around = FetchBlockSize / 2;
    std::int64_t from = index;
    while (from > 0 && index - from < Around && rows_[from - 1].isNull())
        --from;
    std::int64_t to = index + 1;
    while (to < std::int64_t(rows_.size()) && to - index < Around && rows_[to].isNull())
        ++to;
    fillRange(from, to);
}

void TDataSet::fillRange(std::int64_t from, std::int64_t to) {
    while (from < to) {
        RowBlock block = engine().Fetch(sessionId(), info_.Id, from, int(to - from));
        if (block.Rows.isEmpty())
            throw EDatabaseError(Name() + QStringLiteral(": The rows changed while they were read."));
        const std::int64_t got = block.Rows.size();
        block.Rows.resize(qsizetype(std::min(got, to - from)));
        placeRows(from, block);
        from += std::min(got, to - from);
    }
}

void TDataSet::fillAllHoles() {
    for (std::int64_t i = 0; i < std::int64_t(rows_.size()) && holes_ > 0; ++i) {
        if (!rows_[i].isNull())
            continue;
        std::int64_t to = i + 1;
        while (to < std::int64_t(rows_.size()) && rows_[to].isNull())
            ++to;
        fillRange(i, to);
        i = to;
    }
}

void TDataSet::beforeRowsChange() {
    fillAllHoles();
    // Rows written here stand where the data set put them, no longer where the engine would.
    inEngineOrder_ = false;
}

void TDataSet::fetchAll() {
    while (!fetchedAll_)
        fetchMore();
}

void TDataSet::refreshKeyIndex() {
    if (!keyIndexDirty_)
        return;
    keyIndex_.clear();
    for (int i = 0; i < int(rows_.size()); ++i)
        if (keyOf(i) != 0)
            keyIndex_.insert(keyOf(i), i);
    keyIndexDirty_ = false;
}

bool TDataSet::findKey(RowKey key, std::int64_t& index) {
    if (key == 0)
        return false;
    for (;;) {
        refreshKeyIndex();
        auto it = keyIndex_.constFind(key);
        if (it != keyIndex_.constEnd()) {
            index = it.value();
            return true;
        }
        if (holes_ > 0) {
            fillAllHoles();
            continue;
        }
        if (fetchedAll_)
            return false;
        fetchMore();
    }
}

// ---- moving --------------------------------------------------------------------------------

void TDataSet::moveTo(std::int64_t index, bool bof, bool eof) {
    fillHole(index);
    if (BeforeScroll)
        BeforeScroll(this);
    current_ = index;
    bof_ = bof;
    eof_ = eof;
    notify(TDataEvent::Scrolled);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::First() {
    checkActive();
    CheckBrowseMode();
    moveTo(rows_.empty() ? -1 : 0, true, rows_.empty());
}

void TDataSet::Last() {
    checkActive();
    CheckBrowseMode();
    fetchAll();
    moveTo(std::int64_t(rows_.size()) - 1, rows_.empty(), true);
}

// Next past the last row and Prior before the first stay on the row but set Eof or Bof; the
// links are told of that as of a move, so buttons and counters follow.
void TDataSet::Next() {
    checkActive();
    CheckBrowseMode();
    if (current_ >= 0 && ensureRow(current_ + 1))
        moveTo(current_ + 1, false, false);
    else if (!eof_)
        moveTo(current_, bof_, true);
}

void TDataSet::Prior() {
    checkActive();
    CheckBrowseMode();
    if (current_ > 0)
        moveTo(current_ - 1, false, false);
    else if (!bof_)
        moveTo(current_, true, eof_);
}

int TDataSet::MoveBy(int distance) {
    checkActive();
    CheckBrowseMode();
    if (rows_.empty() || distance == 0)
        return 0;
    std::int64_t target = current_ + distance;
    bool bof = false;
    bool eof = false;
    if (distance > 0) {
        if (!ensureRow(target)) {
            target = std::int64_t(rows_.size()) - 1;
            eof = true;
        }
    } else if (target < 0) {
        target = 0;
        bof = true;
    }
    const int moved = int(target - current_);
    if (moved != 0 || bof != bof_ || eof != eof_)
        moveTo(target, bof, eof);
    return moved;
}

int TDataSet::RecordCount() {
    if (!Active())
        return 0;
    if (!fetchedAll_ && state_ == dsBrowse) {
        // Rows held are never fewer than there are (they came from this cursor).
        const std::int64_t counted = countRowsInEngine();
        if (counted >= 0)
            return int(std::max<std::int64_t>(counted, std::int64_t(rows_.size())));
    }
    fetchAll();
    return int(rows_.size());
}

int TDataSet::RecNo() const {
    if (!Active() || current_ < 0)
        return 0;
    if (state_ == dsInsert)
        return int(std::min<std::int64_t>(insertAt_, std::int64_t(rows_.size()))) + 1;
    return int(current_) + 1;
}

void TDataSet::SetRecNo(int recNo) {
    checkActive();
    CheckBrowseMode();
    if (rows_.empty())
        return;
    std::int64_t target = std::max(1, recNo) - 1;
    if (!ensureRow(target))
        target = std::int64_t(rows_.size()) - 1;
    moveTo(target, target == 0, false);
}

// ---- bookmarks -----------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() {
    if (!Active() || current_ < 0 || current_ >= std::int64_t(rows_.size()))
        return TBookmark();
    if (usesKeys() && keyOf(current_) != 0)
        return bookmarkOf('K', keyOf(current_));
    return bookmarkOf('N', current_);
}

bool TDataSet::GotoBookmark(const TBookmark& bookmark) {
    checkActive();
    CheckBrowseMode();
    char kind = 0;
    std::int64_t value = 0;
    if (!readBookmark(bookmark, kind, value))
        return false;
    std::int64_t index = -1;
    if (kind == 'K') {
        if (!findKey(value, index))
            return false;
    } else {
        if (!ensureRow(value))
            return false;
        index = value;
    }
    moveTo(index, index == 0, false);
    return true;
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
    if (!Active())
        return false;
    char kind = 0;
    std::int64_t value = 0;
    if (!readBookmark(bookmark, kind, value))
        return false;
    std::int64_t index = -1;
    return kind == 'K' ? findKey(value, index) : ensureRow(value);
}

// ---- Locate --------------------------------------------------------------------------------

bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
    checkActive();
    CheckBrowseMode();
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        throw EDatabaseError(Name() + QStringLiteral(": No fields to locate on"));
    std::vector<TField*> fields;
    for (const QString& name : names)
        fields.push_back(FieldByName(name.trimmed()));
    QVariantList wanted;
    if (fields.size() == 1 && keyValues.typeId() != QMetaType::QVariantList)
        wanted.append(keyValues);
    else
        wanted = keyValues.toList();
    if (wanted.size() != int(fields.size()))
        throw EDatabaseError(Name() + QStringLiteral(": Locate needs one value for each field"));

    const bool caseless = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;
    // Normalise the wanted values to the fields' kinds once; text stays text for matching.
    struct Key {
        int field;
        bool textual;
        QVariant value;
        QString text;
    };
    std::vector<Key> keys;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TField* f = fields[i];
        Key k{f->Index(), false, QVariant(), QString()};
        const QVariant& w = wanted[int(i)];
        k.textual =
            f->DataType() == ftString || f->DataType() == ftMemo || f->DataType() == ftUnknown || partial;
        if (w.isNull()) {
            k.value = QVariant();
        } else if (k.textual) {
            k.text = TField::textOf(w);
            k.value = k.text;
        } else {
            try {
                k.value = f->convertForField(w);
            } catch (const EConvertError&) {
                return false; // a value the field cannot hold matches no row
            }
        }
        keys.push_back(k);
    }
    LocateRequest request;
    request.CaseInsensitive = caseless;
    request.Partial = partial;
    for (const Key& k : keys)
        request.Keys.append({k.field, k.textual, k.value});
    const RowMatcher matcher(request);
    // The rows held first, up to the first one not read yet.
    std::int64_t i = 0;
    for (; i < std::int64_t(rows_.size()) && !rows_[i].isNull(); ++i) {
        if (matcher.Matches(rows_[i])) {
            moveTo(i, i == 0, false);
            return true;
        }
    }
    if (inEngineOrder_ && (i < std::int64_t(rows_.size()) || !fetchedAll_)) {
        // The engine searches the rest on its cursor and sends the row found with the rows
        // after it; the rows passed stay unread until someone looks at them.
        request.FromRow = i;
        request.BlockRows = FetchBlockSize;
        LocateAnswer answer = engine().Locate(sessionId(), info_.Id, request);
        if (answer.Row < 0 || answer.Block.Rows.isEmpty())
            return false;
        refreshKeyIndex();
        const std::int64_t end = answer.Row + answer.Block.Rows.size();
        const bool atEnd = answer.Block.Eof && end >= std::int64_t(rows_.size());
        placeRows(answer.Row, answer.Block);
        fetchedFromEngine_ = std::max<std::int64_t>(fetchedFromEngine_, end);
        if (atEnd)
            fetchedAll_ = true;
        moveTo(answer.Row, answer.Row == 0, false);
        return true;
    }
    for (i = std::int64_t(rows_.size()); ensureRow(i); ++i) {
        if (matcher.Matches(rows_[i])) {
            moveTo(i, i == 0, false);
            return true;
        }
    }
    return false;
}

// ---- field values --------------------------------------------------------------------------

QVariant TDataSet::currentValue(int field) const {
    if (state_ == dsEdit || state_ == dsInsert)
        return field >= 0 && field < editBuffer_.size() ? editBuffer_[field] : QVariant();
    if (state_ == dsInactive || current_ < 0 || current_ >= std::int64_t(rows_.size()))
        return QVariant();
    return RowCodec::Value(rows_[current_], field);
}

QVariant TDataSet::RowValue(int row, int field) const {
    if (state_ == dsInactive || row < 0 || row >= int(rows_.size()) || field < 0 ||
        field >= int(fields_.size()))
        return QVariant();
    const_cast<TDataSet*>(this)->fillHole(row); // a row a Locate passed over is read now
    return RowCodec::Value(rows_[row], field);
}

QString TDataSet::RowText(int row, int field) const {
    if (state_ != dsInactive && row >= 0 && row < int(rows_.size()) && field >= 0 &&
        field < int(fields_.size())) {
        const_cast<TDataSet*>(this)->fillHole(row); // a row a Locate passed over is read now
        QString text;
        if (RowCodec::TextValue(rows_[row], field, text))
            return text;
    }
    return TField::textOf(RowValue(row, field));
}

void TDataSet::setEditValue(int field, const QVariant& value, TField* changed) {
    if (state_ != dsEdit && state_ != dsInsert)
        throw EDatabaseError(Name() + QStringLiteral(": Dataset not in edit or insert mode"));
    if (changed->ReadOnly())
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(changed->FieldName()));
    editBuffer_[field] = value;
    changed_[field] = true;
    modified_ = true;
    notify(TDataEvent::RecordChanged, changed);
    if (changed->OnChange)
        changed->OnChange(changed);
}

TField* TDataSet::Fields(int index) const {
    if (index < 0 || index >= int(fields_.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return fields_[index].get();
}

namespace {

bool isAscii(QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

/// Whether two field names are the same name as the index compares them (upper-cased).
bool sameFieldName(QStringView a, QStringView b) {
    if (isAscii(a) && isAscii(b))
        return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
    return a.toString().toUpper() == b.toString().toUpper();
}

} // namespace

TField* TDataSet::FindField(const QString& name) const {
    // A query's few fields (opened anew for each text, as a preview is) are looked through
    // without building the index first.
    if (!fieldIndexBuilt_ && fields_.size() <= 8) {
        const QStringView wanted = QStringView(name).trimmed();
        for (const auto& f : fields_)
            if (sameFieldName(f->FieldName(), wanted))
                return f.get();
        return nullptr;
    }
    if (!fieldIndexBuilt_) {
        // Built on the first look-up by name.
        for (int i = 0; i < int(fields_.size()); ++i) {
            const QString key = fields_[i]->FieldName().toUpper();
            if (!fieldIndex_.contains(key))
                fieldIndex_.insert(key, i);
        }
        fieldIndexBuilt_ = true;
    }
    // A name written as the index holds it (upper case, no blanks around it: the grid's
    // columns for a table's fields) is found without making an upper-cased copy.
    if (!name.isEmpty() && !name.front().isSpace() && !name.back().isSpace())
        if (auto exact = fieldIndex_.constFind(name); exact != fieldIndex_.constEnd())
            return fields_[exact.value()].get();
    auto it = fieldIndex_.constFind(name.trimmed().toUpper());
    return it == fieldIndex_.constEnd() ? nullptr : fields_[it.value()].get();
}

TField* TDataSet::FieldByName(const QString& name) const {
    TField* f = FindField(name);
    if (!f)
        throw EDatabaseError(Name() + QStringLiteral(": Field '%1' not found").arg(name));
    return f;
}

QStringList TDataSet::FieldNames() const {
    QStringList names;
    for (const auto& f : fields_)
        names.append(f->FieldName());
    return names;
}

// ---- editing -------------------------------------------------------------------------------

void TDataSet::runAction(const TDataSetErrorEvent& handler, const std::function<void()>& action) {
    for (;;) {
        try {
            action();
            return;
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            if (!handler)
                throw;
            TDataAction what = daFail;
            handler(this, e, what);
            if (what == daFail)
                throw;
            if (what == daAbort)
                Abort();
        }
    }
}

void TDataSet::releaseLock() {
    if (lockedKey_ == 0)
        return;
    const RowKey key = lockedKey_;
    lockedKey_ = 0;
    if (info_.Id == 0)
        return;
    try {
        engine().UnlockRow(sessionId(), info_.Id, key);
    } catch (const Exception&) {
        // Over a lost link the server has let the session's locks go already.
    }
}

void TDataSet::Edit() {
    checkActive();
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    checkModifiable(*this);
    if (rows_.empty()) {
        Insert();
        return;
    }
    beforeRowsChange();
    if (BeforeEdit)
        BeforeEdit(this);
    const RowKey key = keyOf(current_);
    runAction(OnEditError, [&] {
        engine().LockRow(sessionId(), info_.Id, key);
        lockedKey_ = key;
        const StoredRow fresh = engine().ReadRow(sessionId(), info_.Id, key);
        if (fresh.Key == 0) {
            releaseLock();
            throw EnxDatabaseError(QStringLiteral("The record has been deleted."),
                                   nxErrorCodes::RecordNotFound);
        }
        rows_[current_] = fresh.Row;
    });
    editBuffer_ = RowCodec::Decode(rows_[current_]);
    editBuffer_.resize(int(fields_.size()));
    changed_ = QVector<bool>(int(fields_.size()), false);
    modified_ = false;
    setState(dsEdit);
    notify(TDataEvent::RecordChanged, nullptr);
    if (AfterEdit)
        AfterEdit(this);
}

void TDataSet::Insert() {
    checkActive();
    CheckBrowseMode();
    checkModifiable(*this);
    beforeRowsChange();
    if (BeforeInsert)
        BeforeInsert(this);
    startNewRow(current_ < 0 ? 0 : current_);
}

void TDataSet::Append() {
    checkActive();
    CheckBrowseMode();
    checkModifiable(*this);
    beforeRowsChange();
    fetchAll();
    if (BeforeInsert)
        BeforeInsert(this);
    startNewRow(std::int64_t(rows_.size()));
}

void TDataSet::startNewRow(std::int64_t at) {
    insertAt_ = at;
    editBuffer_ = QVector<QVariant>(int(fields_.size()));
    changed_ = QVector<bool>(int(fields_.size()), false);
    modified_ = false;
    setState(dsInsert);
    if (OnNewRecord)
        OnNewRecord(this);
    notify(TDataEvent::DataSetChanged);
    if (AfterInsert)
        AfterInsert(this);
}

template <typename IsNull> void TDataSet::checkRequired(IsNull isNull) const {
    for (const auto& f : fields_)
        if (f->Required() && !f->ReadOnly() && isNull(f->Index()))
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->FieldName()));
}

QVector<FieldValue> TDataSet::changedValues() const {
    QVector<FieldValue> values;
    for (const auto& f : fields_) {
        const int i = f->Index();
        if (f->ReadOnly() || !changed_[i])
            continue;
        values.append({i, editBuffer_[i]});
    }
    return values;
}

void TDataSet::doPost() {
    const QVector<FieldValue> values = changedValues();
    if (state_ == dsInsert) {
        const StoredRow stored = engine().InsertRow(sessionId(), info_.Id, values);
        const std::int64_t at = std::clamp<std::int64_t>(insertAt_, 0, std::int64_t(rows_.size()));
        insertRow(at, stored.Row, stored.Key);
        if (at == std::int64_t(rows_.size()) - 1 && !keyIndexDirty_)
            keyIndex_.insert(stored.Key, int(at));
        else
            keyIndexDirty_ = true;
        current_ = at;
    } else {
        const StoredRow stored = engine().UpdateRow(sessionId(), info_.Id, keyOf(current_), values);
        rows_[current_] = stored.Row;
        releaseLock();
    }
}

void TDataSet::Post() {
    checkActive();
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    if (detached_)
        throw EnxDatabaseError::LostCommunication();
    notify(TDataEvent::UpdateData);
    if (BeforePost)
        BeforePost(this);
    checkRequired([this](int field) { return editBuffer_[field].isNull(); });
    runAction(OnPostError, [&] { doPost(); });
    editBuffer_.clear();
    changed_.clear();
    modified_ = false;
    bof_ = current_ <= 0;
    eof_ = false;
    setState(dsBrowse);
    notify(TDataEvent::DataSetChanged);
    if (AfterPost)
        AfterPost(this);
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    if (detached_) {
        // Without its cursor the data set has nothing to go back to: it closes, as its
        // session did.
        Close();
        return;
    }
    if (BeforeCancel)
        BeforeCancel(this);
    releaseLock();
    editBuffer_.clear();
    changed_.clear();
    modified_ = false;
    setState(dsBrowse);
    notify(TDataEvent::DataSetChanged);
    if (AfterCancel)
        AfterCancel(this);
}

void TDataSet::CheckBrowseMode() {
    checkActive();
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    notify(TDataEvent::UpdateData);
    if (modified_)
        Post();
    else
        Cancel();
}

void TDataSet::Delete() {
    checkActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    beforeRowsChange();
    if (state_ == dsEdit)
        Cancel();
    if (rows_.empty())
        throw EDatabaseError(Name() + QStringLiteral(": Cannot perform this operation on an empty dataset"));
    checkModifiable(*this);
    if (BeforeDelete)
        BeforeDelete(this);
    const RowKey key = keyOf(current_);
    runAction(OnDeleteError, [&] { engine().DeleteRow(sessionId(), info_.Id, key); });
    eraseRow(current_);
    keyIndex_.remove(key);
    keyIndexDirty_ = true;
    if (current_ >= std::int64_t(rows_.size()) && !ensureRow(current_))
        current_ = std::int64_t(rows_.size()) - 1;
    bof_ = current_ <= 0;
    eof_ = rows_.empty();
    notify(TDataEvent::DataSetChanged);
    if (AfterDelete)
        AfterDelete(this);
}

void TDataSet::Refresh() {
    checkActive();
    CheckBrowseMode();
    if (BeforeRefresh)
        BeforeRefresh(this);
    reopenKeepingPosition();
    if (AfterRefresh)
        AfterRefresh(this);
}

bool TDataSet::ReleaseCursor() {
    if (state_ != dsBrowse)
        return false;
    closeCursor();
    fetchedAll_ = true; // what it holds is all it shows until its rows are read again
    return true;
}

bool TDataSet::engineFillsValues() const {
    for (const auto& f : fields_)
        if (f->ReadOnly() || defs_[f->Index()].HasDefault)
            return true;
    return false;
}

QVector<FieldValue> TDataSet::valuesToAppend(const QVector<QVariant>& row, QVector<QVariant>* converted,
                                             bool sendNulls) const {
    if (row.size() > int(fields_.size()))
        throw EDatabaseError(Name() + QStringLiteral(": Too many values for the fields"));
    const int count = int(fields_.size());
    QVector<FieldValue> values;
    values.reserve(count);
    if (converted)
        *converted = QVector<QVariant>(count);
    QVarLengthArray<bool, 64> null(count);
    for (int i = 0; i < count; ++i) {
        null[i] = true;
        if (fields_[i]->ReadOnly())
            continue;
        QVariant value = i < row.size() ? fields_[i]->convertForField(row[i]) : QVariant();
        null[i] = value.isNull();
        if (converted)
            (*converted)[i] = value;
        if (sendNulls || !null[i])
            values.append({i, std::move(value)});
    }
    checkRequired([&null](int field) { return null[field]; });
    return values;
}

void TDataSet::AppendRecords(const QVector<QVector<QVariant>>& rows) {
    checkActive();
    CheckBrowseMode();
    checkModifiable(*this);
    beforeRowsChange();
    if (rows.isEmpty())
        return;
    fetchAll();
    QVector<QVector<FieldValue>> values;
    QVector<QVector<QVariant>> converted;
    values.reserve(rows.size());
    converted.reserve(rows.size());
    const bool engineFills = engineFillsValues();
    // Without defaults or fields the engine fills, a field left out and a NULL mean the same:
    // every row then names all fields, and the engine inserts the batch with one statement.
    for (const auto& row : rows) {
        QVector<QVariant> c;
        values.append(valuesToAppend(row, &c, !engineFills));
        converted.append(std::move(c));
    }
    const QVector<RowKey> keys = engine().InsertRows(sessionId(), info_.Id, values);
    for (int i = 0; i < keys.size(); ++i) {
        QByteArray packed;
        if (engineFills)
            packed = engine().ReadRow(sessionId(), info_.Id, keys[i]).Row;
        else
            packed = RowCodec::Encode(converted[i]);
        if (!keyIndexDirty_)
            keyIndex_.insert(keys[i], int(rows_.size()));
        appendRow(packed, keys[i]);
    }
    current_ = std::int64_t(rows_.size()) - 1;
    bof_ = current_ == 0;
    eof_ = false;
    notify(TDataEvent::DataSetChanged);
}

void TDataSet::AppendRecordsInBatches(const std::function<bool(QVector<QVariant>& row)>& next,
                                      int batchRows) {
    checkActive();
    CheckBrowseMode();
    checkModifiable(*this);
    beforeRowsChange();
    const bool sendNulls = !engineFillsValues();
    QVector<QVector<FieldValue>> batch;
    batch.reserve(std::max(1, batchRows));
    QVector<QVariant> row;
    bool inserted = false;
    auto send = [&] {
        engine().InsertRows(sessionId(), info_.Id, batch);
        batch.clear();
        inserted = true;
    };
    try {
        for (;;) {
            row.clear();
            if (!next(row))
                break;
            batch.append(valuesToAppend(row, nullptr, sendNulls));
            if (batch.size() >= batchRows)
                send();
        }
        if (!batch.isEmpty())
            send();
    } catch (...) {
        if (inserted)
            reopenKeepingPosition(); // the rows that went in are seen, as after any append
        throw;
    }
    if (inserted)
        reopenKeepingPosition();
}

void TDataSet::AppendTextRowsInBatches(const std::function<bool(TextRows& batch)>& next,
                                       qsizetype batchBytes) {
    checkActive();
    CheckBrowseMode();
    checkModifiable(*this);
    beforeRowsChange();
    QVector<int> fields;
    fields.reserve(int(fields_.size()));
    for (const auto& f : fields_) {
        if (f->ReadOnly())
            throw EDatabaseError(Name() +
                                 QStringLiteral(": Field '%1' cannot be written").arg(f->FieldName()));
        fields.append(f->Index());
    }
    TextRows batch(int(fields.size()));
    bool inserted = false;
    auto send = [&] {
        engine().InsertTextRows(sessionId(), info_.Id, fields, batch);
        batch.Clear();
        inserted = true;
    };
    try {
        // A batch is bounded by its texts and by the number of values, which cost room too.
        while (next(batch))
            if (batch.ByteSize() + batch.ValueCount() * qsizetype(sizeof(std::size_t)) >= batchBytes)
                send();
        if (batch.ValueCount() > 0)
            send();
    } catch (...) {
        if (inserted)
            reopenKeepingPosition();
        throw;
    }
    if (inserted)
        reopenKeepingPosition();
}

corvane::db::RowKey TDataSet::RowKeyOf(int row) const {
    return row >= 0 && row < int(rows_.size()) ? keyOf(row) : 0;
}

QVector<RowKey> TDataSet::WriteRows(const QVector<RowWrite>& rows) {
    checkActive();
    if (state_ != dsBrowse)
        throw EDatabaseError(Name() + QStringLiteral(": Not in browse mode"));
    checkModifiable(*this);
    if (rows.isEmpty())
        return {};
    return engine().WriteRows(sessionId(), info_.Id, rows);
}

// ---- filters -------------------------------------------------------------------------------

void TDataSet::SetFilter(const QString& filter) {
    if (filter == filter_)
        return;
    if (!Active() || !filtered_) {
        filter_ = filter;
        return;
    }
    CheckBrowseMode();
    const QString old = filter_;
    filter_ = filter;
    reopenFiltered([this, &old] { filter_ = old; });
}

void TDataSet::SetFiltered(bool filtered) {
    if (filtered == filtered_)
        return;
    if (!Active()) {
        filtered_ = filtered;
        return;
    }
    CheckBrowseMode();
    filtered_ = filtered;
    reopenFiltered([this, filtered] { filtered_ = !filtered; });
}

void TDataSet::reopenFiltered(const std::function<void()>& restore) {
    try {
        reopenKeepingPosition();
    } catch (...) {
        // A filter the engine refuses leaves the data set as it was.
        restore();
        if (!Active())
            openInternal(false, TBookmark());
        notify(TDataEvent::DataSetChanged);
        throw;
    }
}

// ---- controls and notifications ------------------------------------------------------------

void TDataSet::DisableControls() {
    ++disableCount_;
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0 && changedWhileDisabled_) {
        changedWhileDisabled_ = false;
        notify(TDataEvent::StateChanged);
        notify(TDataEvent::DataSetChanged);
    }
}

std::vector<TDataSource*> TDataSet::DataSources() const {
    std::vector<TDataSource*> out;
    for (const auto& s : sources_)
        if (s)
            out.push_back(s.data());
    return out;
}

void TDataSet::attachSource(TDataSource* source) {
    for (const auto& s : sources_)
        if (s == source)
            return;
    sources_.push_back(source);
}

void TDataSet::detachSource(TDataSource* source) {
    sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                  [&](const QPointer<TDataSource>& s) { return !s || s == source; }),
                   sources_.end());
}

namespace {
template <typename F> void forEachSource(const std::vector<QPointer<TDataSource>>& sources, F f) {
    const auto copy = sources; // a handler may attach or detach sources
    for (const auto& s : copy)
        if (s)
            f(s.data());
}
} // namespace

void TDataSet::notify(TDataEvent event, TField* field) {
    if (disableCount_ > 0) {
        if (event != TDataEvent::UpdateData)
            changedWhileDisabled_ = true;
        return;
    }
    forEachSource(sources_, [event, field](TDataSource* s) { s->dataEvent(event, field); });
}

void TDataSet::setState(TDataSetState state) {
    if (state_ == state)
        return;
    state_ = state;
    notify(TDataEvent::StateChanged);
}
