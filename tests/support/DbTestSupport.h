// A database world for tests: an installation in a fresh data folder and sessions on it through
// a chosen kind of server engine. Data-set behaviour tests are written against this, so the
// same tests run over every transport (the same-machine one here; the network ones add their
// own factories).
#pragma once

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transport.h"
#include "platform/dbengine/Installation.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>

namespace corvane::test {

/// Runs the statement `sql` on `query` (closed first).
void ExecOn(TnxQuery& query, const QString& sql);
/// The first column of the first row of the SELECT `sql` run on `query`, which is closed again.
QVariant ScalarOf(TnxQuery& query, const QString& sql);
/// The first column of every row of the SELECT `sql` run on `query` as text, in order; the query
/// is closed again.
QStringList ColumnOf(TnxQuery& query, const QString& sql);

/// Makes the server engine a session talks through, for one kind of transport.
struct EngineFactory {
    QString Name; ///< "S", "W", ... (used in test names)
    /// A server engine owned by `owner` that reaches the installation in `dataFolder`.
    std::function<TnxBaseServerEngine*(QObject* owner, const QString& dataFolder)> Make;
    /// Called once before the first engine is made (start a server, ...); may be empty.
    std::function<void(const QString& dataFolder)> SetUp;
    /// Called when the world goes (stop the server, ...); may be empty.
    std::function<void()> TearDown;
};

inline void PrintTo(const EngineFactory& factory, std::ostream* os) {
    *os << factory.Name.toStdString();
}

/// The same-machine transport bound to a remote server engine.
EngineFactory SameMachineEngine();

/// `options` with the content the suite ships, for a test that makes an installation through
/// the engine itself.
dbengine::InstallationOptions WithShippedContent(dbengine::InstallationOptions options = {});

/// A session of this process of its own on database `alias` of the installation in
/// `dataFolder`, through the same-machine transport (an empty folder is this desktop's own
/// installation); the database is not opened yet.
struct FolderDatabase {
    FolderDatabase(const QString& dataFolder, const QString& alias);
    TnxSharedMemoryTransport transport;
    TnxRemoteServerEngine engine;
    TnxSession session;
    TnxDatabase database;
};

/// The rows of `sql` on database `alias` of the installation in `dataFolder`, read through a
/// session of its own on the same-machine transport (an empty folder is this desktop's own
/// installation), each row its values as text joined by "|"; at most 10,000 rows.
QStringList RowsInFolder(const QString& dataFolder, const QString& alias, const QString& sql);
/// The data folder the deployment settings under a program run's private `home` name.
QString DeploymentDataFolder(const QString& home);

/// An installation and the components made on it; everything is freed with the world.
class DbWorld {
public:
    explicit DbWorld(EngineFactory factory);
    ~DbWorld();
    DbWorld(const DbWorld&) = delete;
    DbWorld& operator=(const DbWorld&) = delete;

    const QString& DataFolder() const { return folder_; }
    /// The password of the protected table (a deployment setting).
    QString ProtectedTablePassword() const;
    QObject* Owner() const { return owner_.get(); }

    /// A new session with its own server engine.
    TnxSession* NewSession(const QString& name = QStringLiteral("Session"));
    /// A database of a session on an alias (not opened).
    TnxDatabase* NewDatabase(TnxSession* session, const QString& alias = QStringLiteral("rlContact"));
    /// A table of a database (not opened).
    TnxTable* NewTable(TnxDatabase* database, const QString& table);
    /// A query of a database with its text (not opened).
    TnxQuery* NewQuery(TnxDatabase* database, const QString& sql);
    /// Runs a statement on a database.
    void Exec(TnxDatabase* database, const QString& sql);
    /// The single value of a one-row, one-column SELECT.
    QVariant Scalar(TnxDatabase* database, const QString& sql);
    /// Stores contacts (first name, surname, company) in CONTACT, Ident counting from 1.
    void AddContacts(TnxDatabase* database, const QVector<QStringList>& contacts);
    /// A memory table "People" of one text field, Name, on a database of a new session, with a
    /// data source on it that `link` is attached to; then the table is opened with `names` and
    /// is on the first of them.
    struct NamesTable {
        TnxMemTable* Table;
        TDataSource* Source;
    };
    NamesTable NewNamesTable(TDataLink& link, const QVector<QVariant>& names);

private:
    EngineFactory factory_;
    QString folder_;
    std::unique_ptr<QObject> owner_;
    int made_ = 0;
};

} // namespace corvane::test
