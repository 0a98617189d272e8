// The contact rows the data-set and grid benchmarks measure with: every field filled, the
// surnames unique, the companies and cities repeating as in a real address book.
#pragma once

#include "Rosterly/content/InstallationContent.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Transport.h"
#include "platform/dbengine/Schema.h"
#include "platform/dbengine/SqlFunctions.h"
#include "platform/dbengine/TextCollationStamp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <memory>
#include <string>

namespace bench {

/// Adds `contacts` rows (Ident 1 to `contacts`) to the Contact table of `db`.
inline void FillContacts(TnxDatabase& db, int contacts) {
    TnxQuery q;
    q.SetDatabase(&db);
    q.SetSQLText(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO Contact (Ident, FIRSTNAME, SURNAME, COMPANY, PHONE, MOBILE, EMAIL, ADDRESS, CITY, "
            "POSTCODE, COUNTRY, NOTES) "
            "SELECT i, 'First' || (i % 977), 'Surname' || i, 'Company ' || (i % 1301) || ' Pty Ltd', "
            "'02 9' || (1000000 + i), '04' || (10000000 + i), 'person' || i || '@example.com', "
            "i || ' Long Street', 'City' || (i % 211), '' || (2000 + i % 800), 'Australia', "
            "'Met at the conference; follow up in spring.' FROM n")
            .arg(contacts));
    q.ExecSQL();
}

/// A new file at `path` (an earlier one and its WAL removed) opened by plain SQLite with the
/// contact database's schema, its indexes in the engine's text collation as the engine builds
/// them, in WAL mode with synchronous `synchronous` ("NORMAL" or "FULL"); nullptr with `error`
/// set when the schema does not build.
inline sqlite3* OpenPlainContactFile(const QString& path, const char* synchronous, std::string& error) {
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + suffix);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    corvane::dbengine::RegisterSqlFunctions(db);
    corvane::dbengine::TextCollationStamp::UseStoredCollation(db);
    const QByteArray pragmas = QByteArray("PRAGMA journal_mode = WAL; PRAGMA synchronous = ") + synchronous +
                               "; PRAGMA temp_store = MEMORY";
    sqlite3_exec(db, pragmas.constData(), nullptr, nullptr, nullptr);
    const QByteArray schema =
        (corvane::content::InstallationContent().ContactDatabase(QStringLiteral("AdminIni"), false).Schema +
         corvane::dbengine::Schema::SortIndexesSql())
            .toUtf8();
    char* message = nullptr;
    if (sqlite3_exec(db, schema.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? message : "the contact schema did not build";
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

/// A contact database of `contacts` filled rows (FillContacts) in a scratch data folder, reached
/// through the same-machine transport as Rosterly reaches it, and the same file opened read-only
/// by plain SQLite, with the engine's LIKE, for the benchmarks that measure against it.
class ContactDatabase {
public:
    explicit ContactDatabase(int contacts)
        : dir_(QDir::tempPath() + "/corvane-bench-XXXXXX"), folder_(dir_.path() + "/data") {
        transport_.SetDataFolder(folder_);
        transport_.SetInstallationContent(corvane::content::InstallationContent::Shipped());
        engine_.SetTransport(&transport_);
        session_.SetServerEngine(&engine_);
        database_.SetSession(&session_);
        database_.SetAliasName("rlContact");
        FillContacts(database_, contacts);
        sqlite3_open_v2(QFile::encodeName(folder_ + "/rlContact.db").constData(), &plain_,
                        SQLITE_OPEN_READONLY, nullptr);
        // LIKE as the engine gives it (letter case counts), so both sides run the same query
        // plan for the same text.
        sqlite3_exec(plain_, "PRAGMA case_sensitive_like = 1", nullptr, nullptr, nullptr);
    }
    ~ContactDatabase() {
        sqlite3_close(plain_);
        database_.Close();
    }
    ContactDatabase(const ContactDatabase&) = delete;
    ContactDatabase& operator=(const ContactDatabase&) = delete;

    /// The contact database, open on alias "rlContact".
    TnxDatabase& Database() { return database_; }
    /// The same file through plain SQLite, read-only.
    sqlite3* Plain() const { return plain_; }

private:
    QTemporaryDir dir_;
    QString folder_;
    TnxSharedMemoryTransport transport_;
    TnxRemoteServerEngine engine_;
    TnxSession session_;
    TnxDatabase database_;
    sqlite3* plain_ = nullptr;
};

} // namespace bench
