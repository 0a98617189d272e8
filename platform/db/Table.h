// A table of a database: rows in insertion order or a named index's order, written back by
// row key. Protected tables open only when the session holds their password.
#pragma once

#include "platform/db/DataSet.h"

class TnxTable : public TDataSet {
    Q_OBJECT

public:
    explicit TnxTable(QObject* owner = nullptr);
    ~TnxTable() override;

    /// The table's name (or "alias.Table"); set while closed.
    const QString& TableName() const { return tableName_; }
    void SetTableName(const QString& name);
    /// The index whose order the rows follow; empty for insertion order. Changing it while
    /// open reopens the table on the same row.
    const QString& IndexName() const { return indexName_; }
    void SetIndexName(const QString& name);
    /// Opened without writing back.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    /// Exclusive use (kept for the programs' settings; tables are always shared here).
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool exclusive) { exclusive_ = exclusive; }

    /// The table's indexes (read from the engine when first asked for).
    const QVector<corvane::db::IndexDef>& IndexDefs();
    /// Fields and indexes as the engine describes them.
    corvane::db::TableInfo Describe();

protected:
    corvane::db::CursorInfo openCursor(const QString& activeFilter) override;

private:
    QString tableName_;
    QString indexName_;
    bool readOnly_ = false;
    bool exclusive_ = false;
    bool indexDefsKnown_ = false;
    QVector<corvane::db::IndexDef> indexDefs_;
};
