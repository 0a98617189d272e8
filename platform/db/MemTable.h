// A memory table: a table of the session made from field definitions, reachable by its name
// from SQL of the same session on the same database (a TEMP table) and from nowhere else.
// Reopening with changed definitions rebuilds it (its rows go); freeing it drops it.
#pragma once

#include "platform/db/DataSet.h"

class TnxMemTable : public TDataSet {
    Q_OBJECT

public:
    explicit TnxMemTable(QObject* owner = nullptr);
    ~TnxMemTable() override;

    /// The name SQL reaches the table by; set while closed. Defaults to the component name.
    QString TableName() const;
    void SetTableName(const QString& name);

    /// The definitions the table is (re)made with.
    const QVector<corvane::db::FieldDef>& MemFieldDefs() const { return memDefs_; }
    /// Clears the definitions (while closed).
    void ClearFieldDefs();
    /// Adds a definition (while closed): kinds ftString (with size), ftSmallint, ftInteger,
    /// ftBoolean, ftFloat, ftMemo, ftBlob, ftDateTime.
    void AddFieldDef(const QString& name, TFieldType type, int size = 0, bool required = false);
    /// Fields the table is (re)made with an index on, so SQL finds a row by their value without
    /// a scan; names the definitions lack are skipped. Kept when the definitions are cleared.
    const QStringList& IndexedFields() const { return indexedFields_; }
    void SetIndexedFields(const QStringList& fields) { indexedFields_ = fields; }
    /// Removes every row (the table stays open when it was).
    void EmptyTable();

protected:
    corvane::db::CursorInfo openCursor(const QString& activeFilter) override;

private:
    void dropTable();

    QString tableName_;
    QVector<corvane::db::FieldDef> memDefs_;
    QVector<corvane::db::FieldDef> createdDefs_;
    QStringList indexedFields_;
    QStringList createdIndexed_;
    QString createdName_;
    QPointer<TnxDatabase> createdOn_;
    corvane::db::DatabaseId createdDbId_ = 0;
    bool created_ = false;
};
