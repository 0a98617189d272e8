/*
 * Supports database tests. Free functions run SQL on a query and read back a value, a column or
 * whole rows, and build engine factories and same-machine sessions on a folder. DbWorld owns a
 * numbered folder under the test home, an EngineFactory and one QObject owner, and every component
 * it makes is parented to that owner. The factory's SetUp runs once in the constructor, and
 * TearDown runs only after the owner and all its components are destroyed. Each session gets a new
 * engine from Make, so sessions of one world share no engine.
 */
#include "tests/support/DbTestSupport.h"

#include "Rosterly/content/InstallationContent.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/IniText.h"
#include "platform/os/TextFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace corvane::test {

void ExecOn(TnxQuery& query, const QString& sql) {
    // Closing first lets one query run statements in turn, whatever state an earlier call left it
    // in.
    query.Close();
    query.SetSQLText(sql);
    query.ExecSQL();
}

QVariant ScalarOf(TnxQuery& query, const QString& sql) {
    query.Close();
    query.SetSQLText(sql);
    query.Open();
    const QVariant value = query.Fields(0)->Value();
    query.Close();
    return value;
}

QStringList ColumnOf(TnxQuery& query, const QString& sql) {
    query.Close();
    query.SetSQLText(sql);
    query.Open();
    QStringList values;
    // The walk runs from First to Eof, so a SELECT with no rows gives an empty list.
    for (query.First(); !query.Eof(); query.Next())
        values << query.Fields(0)->AsString();
    query.Close();
    return values;
}

EngineFactory SameMachineEngine() {
    EngineFactory f;
    f.Name = QStringLiteral("S");
    // Each call makes a new transport and engine, both parented to `owner` and freed with it,
    // bound to the default server name.
    f.Make = [](QObject* owner, const QString& dataFolder) -> TnxBaseServerEngine* {
        auto* transport = new TnxSharedMemoryTransport(owner);
        transport->SetDataFolder(dataFolder);
        transport->SetServerName(TnxSharedMemoryTransport::DefaultServerName());
        transport->SetInstallationContent(corvane::content::InstallationContent::Shipped());
        auto* engine = new TnxRemoteServerEngine(owner);
        engine->SetTransport(transport);
        return engine;
    };
    return f;
}

dbengine::InstallationOptions WithShippedContent(dbengine::InstallationOptions options) {
    options.Content = corvane::content::InstallationContent::Shipped();
    return options;
}

FolderDatabase::FolderDatabase(const QString& dataFolder, const QString& alias) {
    // Members are built in declaration order, so each pointer set here refers to a member that
    // already exists; destruction runs in reverse, database first.
    transport.SetDataFolder(dataFolder);
    transport.SetInstallationContent(corvane::content::InstallationContent::Shipped());
    engine.SetTransport(&transport);
    session.SetServerEngine(&engine);
    database.SetSession(&session);
    database.SetAliasName(alias);
}

QStringList RowsInFolder(const QString& dataFolder, const QString& alias, const QString& sql) {
    FolderDatabase folder(dataFolder, alias);
    TnxQuery query;
    query.SetDatabase(&folder.database);
    query.SetSQLText(sql);
    query.Open();
    QStringList rows;
    // The guard stops after 10,000 rows even if Eof never turns true; a 12,000-row table gives its
    // first 10,000. Each row looks like "1|Ann|Smith".
    for (int guard = 0; !query.Eof() && guard < 10000; ++guard, query.Next()) {
        QStringList values;
        for (int i = 0; i < query.FieldCount(); ++i)
            values << query.Fields(i)->AsString();
        rows << values.join(u'|');
    }
    query.Close();
    // The database, then the session, are closed explicitly before the members are destroyed.
    folder.database.Close();
    folder.session.Close();
    return rows;
}

QString DeploymentDataFolder(const QString& home) {
    const IniText deployment =
        IniText::Parse(DecodeFileText(readFile(home + QStringLiteral("/config/corvane/deployment.ini"))));
    // A value a person wrote comes before the one a first start made.
    if (deployment.HasKey(QStringLiteral("Deployment"), QStringLiteral("DataFolder")))
        return deployment.ReadString(QStringLiteral("Deployment"), QStringLiteral("DataFolder"));
    // The Generated section is read only when no DataFolder was written under Deployment.
    return deployment.ReadString(QStringLiteral("Generated"), QStringLiteral("DataFolder"));
}

DbWorld::DbWorld(EngineFactory factory) : factory_(std::move(factory)), owner_(std::make_unique<QObject>()) {
    // Worlds are numbered within the process (world-1, world-2, ...), so each world gets its own
    // folder.
    static int worlds = 0;
    folder_ = homeDir() + QStringLiteral("/world-%1").arg(++worlds);
    QDir().mkpath(folder_);
    // The machine has its deployment settings, as a desktop does after its first start: a
    // server or transport given the world's folder only reads them.
    DeploymentSettings::Load();
    // SetUp gets the folder once it exists and the settings are loaded, before any engine is made.
    if (factory_.SetUp)
        factory_.SetUp(folder_);
}

DbWorld::~DbWorld() {
    // The owner is reset first so all components are destroyed while whatever SetUp started, such
    // as a server, still runs.
    owner_.reset();
    if (factory_.TearDown)
        factory_.TearDown();
}

QString DbWorld::ProtectedTablePassword() const {
    return DeploymentSettings::Load().ProtectedTablePassword;
}

TnxSession* DbWorld::NewSession(const QString& name) {
    auto* session = new TnxSession(owner_.get());
    session->SetName(name);
    session->SetServerEngine(factory_.Make(owner_.get(), folder_));
    return session;
}

TnxDatabase* DbWorld::NewDatabase(TnxSession* session, const QString& alias) {
    auto* db = new TnxDatabase(owner_.get());
    // made_ is shared by databases, tables and queries, so component names stay unique: db1, then
    // tbl2, then qry3.
    db->SetName(QStringLiteral("db%1").arg(++made_));
    db->SetSession(session);
    db->SetAliasName(alias);
    return db;
}

TnxTable* DbWorld::NewTable(TnxDatabase* database, const QString& table) {
    auto* t = new TnxTable(owner_.get());
    t->SetName(QStringLiteral("tbl%1").arg(++made_));
    t->SetDatabase(database);
    t->SetTableName(table);
    return t;
}

TnxQuery* DbWorld::NewQuery(TnxDatabase* database, const QString& sql) {
    auto* q = new TnxQuery(owner_.get());
    q->SetName(QStringLiteral("qry%1").arg(++made_));
    q->SetDatabase(database);
    q->SetSQLText(sql);
    return q;
}

void DbWorld::Exec(TnxDatabase* database, const QString& sql) {
    // The query lives on the stack and ends with the call; the world never owns it.
    TnxQuery q;
    q.SetDatabase(database);
    ExecOn(q, sql);
}

QVariant DbWorld::Scalar(TnxDatabase* database, const QString& sql) {
    TnxQuery q;
    q.SetDatabase(database);
    return ScalarOf(q, sql);
}

DbWorld::NamesTable DbWorld::NewNamesTable(TDataLink& link, const QVector<QVariant>& names) {
    auto* table = new TnxMemTable(owner_.get());
    table->SetName(QStringLiteral("People"));
    // The memory table's database belongs to a new session, which means one more engine from the
    // factory.
    table->SetDatabase(NewDatabase(NewSession()));
    table->AddFieldDef(QStringLiteral("Name"), ftString, 30);
    auto* source = new TDataSource(owner_.get());
    source->SetDataSet(table);
    link.SetDataSource(source);
    table->Open();
    QVector<QVector<QVariant>> rows;
    for (const QVariant& name : names)
        rows.push_back({name});
    table->AppendRecords(rows);
    // Moves to the first record so `link` sees the first name.
    table->First();
    return {table, source};
}

void DbWorld::AddContacts(TnxDatabase* database, const QVector<QStringList>& contacts) {
    TnxTable t;
    t.SetDatabase(database);
    t.SetTableName(QStringLiteral("CONTACT"));
    t.Open();
    const int ident = t.FieldByName(QStringLiteral("Ident"))->Index();
    const int first = t.FieldByName(QStringLiteral("FIRSTNAME"))->Index();
    const int surname = t.FieldByName(QStringLiteral("SURNAME"))->Index();
    const int company = t.FieldByName(QStringLiteral("COMPANY"))->Index();
    QVector<QVector<QVariant>> rows;
    // Idents continue from the current record count: with 3 rows already stored, two new contacts
    // get 4 and 5.
    int n = t.RecordCount();
    for (const QStringList& c : contacts) {
        // The row is sized to every field; the other fields stay null QVariants.
        // QStringList::value gives an empty string for missing entries, so a one-item list stores
        // only a first name.
        QVector<QVariant> row(t.FieldCount());
        row[ident] = ++n;
        row[first] = c.value(0);
        row[surname] = c.value(1);
        row[company] = c.value(2);
        rows.append(row);
    }
    t.AppendRecords(rows);
}

} // namespace corvane::test
