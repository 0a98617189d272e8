#include "platform/db/Table.h"

#include "platform/db/Database.h"
#include "platform/os/Exceptions.h"

using namespace corvane::db;

TnxTable::TnxTable(QObject* owner) : TDataSet(owner) {}

TnxTable::~TnxTable() {
    Close();
}

void TnxTable::SetTableName(const QString& name) {
    if (name == tableName_)
        return;
    checkInactive("the table name");
    tableName_ = name;
    indexDefsKnown_ = false;
    indexDefs_.clear();
}

void TnxTable::SetIndexName(const QString& name) {
    if (name == indexName_)
        return;
    if (!Active()) {
        indexName_ = name;
        return;
    }
    CheckBrowseMode();
    const QString old = indexName_;
    indexName_ = name;
    try {
        reopenKeepingPosition();
    } catch (...) {
        indexName_ = old;
        if (!Active())
            Open();
        throw;
    }
}

void TnxTable::SetReadOnly(bool readOnly) {
    if (readOnly == readOnly_)
        return;
    checkInactive("read-only");
    readOnly_ = readOnly;
}

TableInfo TnxTable::Describe() {
    if (tableName_.trimmed().isEmpty())
        throw EDatabaseError(Name() + QStringLiteral(": Missing table name"));
    ensureDatabaseOpen();
    return engine().DescribeTable(sessionId(), databaseId(), tableName_);
}

const QVector<IndexDef>& TnxTable::IndexDefs() {
    if (!indexDefsKnown_) {
        indexDefs_ = Describe().Indexes;
        indexDefsKnown_ = true;
    }
    return indexDefs_;
}

CursorInfo TnxTable::openCursor(const QString& activeFilter) {
    if (tableName_.trimmed().isEmpty())
        throw EDatabaseError(Name() + QStringLiteral(": Missing table name"));
    TableRequest request;
    request.TableName = tableName_;
    request.IndexName = indexName_;
    request.Filter = activeFilter;
    request.ReadOnly = readOnly_;
    return engine().OpenTable(sessionId(), databaseId(), request);
}
