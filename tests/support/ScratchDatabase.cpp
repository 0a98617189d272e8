#include "tests/support/ScratchDatabase.h"

#include "Rosterly/content/InstallationContent.h"
#include "platform/os/Exceptions.h"

#include <gtest/gtest.h>

namespace corvane::test {

ScratchDatabase::ScratchDatabase(const QString& alias) {
    transport_.SetDataFolder(folder_.path());
    transport_.SetInstallationContent(corvane::content::InstallationContent::Shipped());
    engine_.SetTransport(&transport_);
    session_.SetServerEngine(&engine_);
    database_.SetSession(&session_);
    database_.SetAliasName(alias);
    database_.Open();
}

ScratchDatabase::~ScratchDatabase() {
    database_.Close();
    session_.Close();
}

void ScratchDatabase::Exec(const QString& sql) {
    TnxQuery query;
    query.SetDatabase(&database_);
    query.SetScriptMode(true);
    query.SetSQLText(sql);
    try {
        query.ExecSQL();
    } catch (const Exception& e) {
        ADD_FAILURE() << "SQL failed: " << e.Message().toStdString() << "\n" << sql.toStdString();
    }
}

std::unique_ptr<TnxTable> ScratchDatabase::Table(const QString& name) {
    auto table = std::make_unique<TnxTable>();
    table->SetDatabase(&database_);
    table->SetTableName(name);
    return table;
}

std::unique_ptr<TnxQuery> ScratchDatabase::Query(const QString& sql) {
    auto query = std::make_unique<TnxQuery>();
    query->SetDatabase(&database_);
    query->SetSQLText(sql);
    return query;
}

} // namespace corvane::test
