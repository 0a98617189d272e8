// A database of a session: one alias of the installation, with its tables, queries and memory
// tables. SQL on it reaches another alias's tables as "alias.Table".
#pragma once

#include "platform/db/Engine.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <vector>

class TDataSet;
class TnxSession;
class TnxTable;
class TnxQuery;

class TnxDatabase : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    explicit TnxDatabase(QObject* owner = nullptr);
    ~TnxDatabase() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    int Tag() const;
    void SetTag(int tag);

    /// The session the database belongs to; set while closed.
    TnxSession* Session() const;
    void SetSession(TnxSession* session);
    /// The alias ("rlContact", "rlCommon", ...); set while closed (EDatabaseError otherwise).
    const QString& AliasName() const { return alias_; }
    void SetAliasName(const QString& alias);

    /// Opens the database (opening the session when needed); raises the engine's error.
    void Open();
    /// Closes the data sets of the database, then the database. Never raises.
    void Close();
    bool Active() const { return id_ != 0; }
    bool Connected() const { return Active(); }
    void SetActive(bool active) { active ? Open() : Close(); }

    /// Transactions; they do not nest.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction();

    /// Every data set of the database, in the order they were attached.
    std::vector<TDataSet*> DataSets() const;
    /// The tables (not memory tables) of the database, in order.
    std::vector<TnxTable*> Tables() const;
    /// The queries of the database, in order.
    std::vector<TnxQuery*> Queries() const;
    /// The names of the database's tables (opening it when needed).
    QStringList TableNames();

    /// The engine ids while open.
    corvane::db::DatabaseId databaseId() const { return id_; }

private:
    friend class TDataSet;
    friend class TnxSession;
    void attach(TDataSet* dataSet);
    void detach(TDataSet* dataSet);
    void sessionClosing();
    void checkOpen() const;

    QPointer<TnxSession> session_;
    QString alias_;
    corvane::db::DatabaseId id_ = 0;
    std::vector<QPointer<TDataSet>> dataSets_;
};
