#include "platform/db/MemTable.h"

#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/os/Exceptions.h"

using namespace corvane::db;

namespace {
FieldKind kindOf(TFieldType type) {
    switch (type) {
    case ftString:
        return FieldKind::String;
    case ftSmallint:
        return FieldKind::SmallInt;
    case ftInteger:
        return FieldKind::Integer;
    case ftBoolean:
        return FieldKind::Boolean;
    case ftFloat:
        return FieldKind::Float;
    case ftMemo:
        return FieldKind::Memo;
    case ftBlob:
        return FieldKind::Blob;
    case ftDateTime:
        return FieldKind::DateTime;
    default:
        return FieldKind::Unknown;
    }
}
} // namespace

TnxMemTable::TnxMemTable(QObject* owner) : TDataSet(owner) {}

TnxMemTable::~TnxMemTable() {
    Close();
    dropTable();
}

QString TnxMemTable::TableName() const {
    return tableName_.isEmpty() ? Name() : tableName_;
}

void TnxMemTable::SetTableName(const QString& name) {
    if (name == tableName_)
        return;
    checkInactive("the table name");
    tableName_ = name;
}

void TnxMemTable::ClearFieldDefs() {
    checkInactive("the field definitions");
    memDefs_.clear();
}

void TnxMemTable::AddFieldDef(const QString& name, TFieldType type, int size, bool required) {
    checkInactive("the field definitions");
    const FieldKind kind = kindOf(type);
    if (kind == FieldKind::Unknown)
        throw EDatabaseError(Name() +
                             QStringLiteral(": Field '%1' has a kind a memory table cannot hold").arg(name));
    if (name.trimmed().isEmpty())
        throw EDatabaseError(Name() + QStringLiteral(": A field needs a name"));
    for (const FieldDef& d : memDefs_)
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
            throw EDatabaseError(Name() + QStringLiteral(": Duplicate field name '%1'").arg(name));
    FieldDef d;
    d.Name = name;
    d.Kind = kind;
    d.Size = kind == FieldKind::String ? size : 0;
    d.Required = required;
    memDefs_.append(d);
}

void TnxMemTable::dropTable() {
    if (!created_)
        return;
    created_ = false;
    TnxDatabase* db = createdOn_.data();
    if (!db || !db->Active() || db->databaseId() != createdDbId_ || !db->Session() ||
        !db->Session()->Active())
        return; // the database or session went, and the table with it
    try {
        db->Session()->engine().DropMemTable(db->Session()->sessionId(), createdDbId_, createdName_);
    } catch (const Exception&) {
        // Over a lost link the table went with the session.
    }
}

CursorInfo TnxMemTable::openCursor(const QString& activeFilter) {
    const QString name = TableName();
    if (name.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("A memory table needs a name"));
    const bool sameTable = created_ && createdOn_ == Database() && createdDbId_ == databaseId() &&
                           createdName_.compare(name, Qt::CaseInsensitive) == 0 && createdDefs_ == memDefs_ &&
                           createdIndexed_ == indexedFields_;
    if (!sameTable) {
        if (memDefs_.isEmpty())
            throw EDatabaseError(Name() + QStringLiteral(": No fields defined"));
        dropTable();
        engine().CreateMemTable(sessionId(), databaseId(), MemTableDef{name, memDefs_, indexedFields_});
        created_ = true;
        createdOn_ = Database();
        createdDbId_ = databaseId();
        createdName_ = name;
        createdDefs_ = memDefs_;
        createdIndexed_ = indexedFields_;
    }
    TableRequest request;
    request.TableName = name;
    request.Filter = activeFilter;
    return engine().OpenTable(sessionId(), databaseId(), request);
}

void TnxMemTable::EmptyTable() {
    const bool wasActive = Active();
    if (wasActive)
        Close();
    dropTable();
    if (wasActive)
        Open();
}
